#pragma once
#include "runtime/Object.h"
#include "runtime/Ui.h"

namespace Chess::Game {

// "Lvl {0}" of the level that started.
class LevelDisplay : public Runtime::Component {
public:
    explicit LevelDisplay(Runtime::Text* text) : _text(text) {}

protected:
    void Awake() override;

private:
    Runtime::Ref<Runtime::Text> _text;
};

}  // namespace Chess::Game
