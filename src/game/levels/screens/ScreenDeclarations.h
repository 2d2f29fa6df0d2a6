#pragma once
// What the level screens' headers name: the screen base, the runtime's objects, the kit's
// builder and the screen values that each screen's Build function takes.
#include "runtime/Object.h"
#include "screens/GameScreen.h"

namespace Torvan::Screens::Kit {
class Builder;
}  // namespace Torvan::Screens::Kit

namespace Chess::Game {

struct ScreenValues;

using Torvan::Screens::GameScreen;

}  // namespace Chess::Game
