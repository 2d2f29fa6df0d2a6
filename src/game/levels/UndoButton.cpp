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
    _onClick = _button->onClick.Add([] { BoardControls::Undo(); });
    _onTurnStart = BoardEvents::OnPlayerTurnStart.Add([this] { Check(); });
    _onMoveUnmade = BoardEvents::OnMoveUnmade.Add([this] { Check(); });
    _onMatchStart = BoardEvents::OnMatchStart.Add([this](const Level&) { Check(); });
    _onTurnEnd = BoardEvents::OnPlayerTurnEnd.Add([this] { Disable(); });
    _onResult = BoardEvents::OnGameStateChange.Add([this](GameResult result) { OnResult(result); });
    Check();
}

void UndoButton::OnDestroy() {
    if (!_button) return;
    if (!_button->IsDestroyed()) _button->onClick.Remove(_onClick);
    BoardEvents::OnPlayerTurnStart.Remove(_onTurnStart);
    BoardEvents::OnMoveUnmade.Remove(_onMoveUnmade);
    BoardEvents::OnMatchStart.Remove(_onMatchStart);
    BoardEvents::OnPlayerTurnEnd.Remove(_onTurnEnd);
    BoardEvents::OnGameStateChange.Remove(_onResult);
}

void UndoButton::SetInteractable(bool on) {
    if (_button) _button->SetInteractable(on);
}

void UndoButton::Check() {
    const int32_t records =
        BoardControls::GetMoveCount.IsAssigned() ? BoardControls::GetMoveCount.AskOr(0) : 0;
    Chess::Log("Undo check: " + std::to_string(records) + " records");
    SetInteractable(records > 1);
}

void UndoButton::Disable() {
    // The engine's turn has begun.
    SetInteractable(false);
}

void UndoButton::OnResult(GameResult result) {
    switch (result) {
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
