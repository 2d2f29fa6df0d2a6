#pragma once
// The in-game undo button: clicks go to BoardControls.Undo; it is interactable on the
// human's turn once there is a move to take back, and after a loss that undo can leave
// (mate, stalemate, out of moves, insufficient material). Placed on an object with a button.
// A scene component; main thread only.
#include "game/match/GameResult.h"
#include "runtime/Object.h"

namespace Runtime {
class Button;
}

namespace Chess::Game {

class UndoButton : public Runtime::Component {
public:
    Runtime::Button* GetButton() const { return _button; }

protected:
    void Awake() override;

private:
    void Check();
    void Disable();
    void OnResult(GameResult result);
    void SetInteractable(bool on);

    Runtime::Button* _button = nullptr;
};

}  // namespace Chess::Game
