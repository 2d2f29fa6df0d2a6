#pragma once
// The in-game undo button: clicks go to BoardControls.Undo; it is interactable on the
// human's turn once there is a move to take back, and after a loss that undo can leave
// (mate, stalemate, out of moves, insufficient material). Placed on an object with a button.
// A scene component; main thread only.
#include "game/match/GameResult.h"
#include "runtime/Hub.h"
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
    void OnDestroy() override;

private:
    void Check();
    void Disable();
    void OnResult(GameResult result);
    void SetInteractable(bool on);

    Runtime::Button* _button = nullptr;
    Runtime::HandlerId _onClick = 0;
    Runtime::HandlerId _onTurnStart = 0;
    Runtime::HandlerId _onMoveUnmade = 0;
    Runtime::HandlerId _onMatchStart = 0;
    Runtime::HandlerId _onTurnEnd = 0;
    Runtime::HandlerId _onResult = 0;
};

}  // namespace Chess::Game
