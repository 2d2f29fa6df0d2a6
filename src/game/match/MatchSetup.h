#pragma once
// Builds the match's scene objects from the scene values, for the app's scene wiring: the board
// view, the game manager and the promotion popup (on a canvas, hidden until a pawn promotes).
#include "game/match/BoardUI.h"
#include "game/match/GameManager.h"
#include "game/match/MatchSettings.h"
#include "game/match/PiecePromotionPopup.h"
#include "runtime/Object.h"

namespace Runtime {
class Scene;
}

namespace Chess::Game {

struct MatchObjects {
    BoardUI* boardUI = nullptr;
    GameManager* gameManager = nullptr;
    PiecePromotionPopup* promotionPopup = nullptr;  // null without a canvas
};

// `boardParent`: where the board goes (null: a root object at the origin). `canvas`: the
// object of a screen canvas for the popup (null: no popup; promotions then take the queen).
MatchObjects CreateMatch(Runtime::Scene& scene, const MatchSettings& settings,
                         Runtime::GameObject* boardParent = nullptr, Runtime::GameObject* canvas = nullptr);

// The popup: a dimmed backdrop over the whole canvas and a panel with a queen and a knight
// button. Created hidden.
PiecePromotionPopup* CreatePromotionPopup(Runtime::Scene& scene, Runtime::GameObject* canvas);

}  // namespace Chess::Game
