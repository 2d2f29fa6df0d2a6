/*
 * Switches the button on or off from the number of recorded positions, which it asks for again at
 * each match start, human turn and undo. The end of the human's turn switches it off without
 * counting, and certain game results switch it back on, so the latest event decides.
 */
#include "game/levels/UndoButton.h"

#include <string>

#include "chess/rules/Log.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "runtime/Log.h"
#include "runtime/Ui.h"

namespace Chess::Game {

void UndoButton::Awake() {
    _button = Object().GetComponent<Runtime::Button>();
    if (!_button) {
        Runtime::LogError("UndoButton: no button on \"" + Object().Name() + "\"");
        return;
    }
    Listen(_button->onClick, [] { BoardControls::Undo(); });
    Listen(BoardEvents::OnPlayerTurnStart, [this] { Check(); });
    Listen(BoardEvents::OnMoveUnmade, [this] { Check(); });
    Listen(BoardEvents::OnMatchStart, [this](const Level&) { Check(); });
    Listen(BoardEvents::OnPlayerTurnEnd, [this] { Disable(); });
    Listen(BoardEvents::OnGameStateChange, [this](GameResult result) { OnResult(result); });
    // Sets the first state at once instead of waiting for an event.
    Check();
}

void UndoButton::SetInteractable(bool on) {
    if (_button) _button->SetInteractable(on);
}

void UndoButton::Check() {
    const int32_t records =
        BoardControls::GetMoveCount.IsAssigned() ? BoardControls::GetMoveCount.AskOr(0) : 0;
    Chess::Log("Undo check: " + std::to_string(records) + " records");
    // One record is just the start position; the second is the first move. With no recorder
    // answering, the count is 0 and the button stays off.
    SetInteractable(records > 1);
}

void UndoButton::Disable() {
    // The engine's turn has begun.
    SetInteractable(false);
}

void UndoButton::OnResult(GameResult result) {
    switch (result) {
        // Switched on without a count, because the end of the human's turn may have switched it
        // off.
        case GameResult::WhiteIsMated:
        case GameResult::Stalemate:
        case GameResult::OutOfMoves:
        case GameResult::InsufficientMaterial:
            SetInteractable(true);
            return;
        default:
            // After a repetition or the fifty-move rule only restart remains.
            return;
    }
}

}  // namespace Chess::Game
