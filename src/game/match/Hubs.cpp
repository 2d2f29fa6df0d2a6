// The process-wide match hubs and the result names.
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "game/match/GameResult.h"

namespace Chess::Game {

std::string ResultName(GameResult result) {
    switch (result) {
        case GameResult::NotStarted:
            return "NotStarted";
        case GameResult::Playing:
            return "Playing";
        case GameResult::WhiteIsMated:
            return "WhiteIsMated";
        case GameResult::BlackIsMated:
            return "BlackIsMated";
        case GameResult::Stalemate:
            return "Stalemate";
        case GameResult::OutOfMoves:
            return "OutOfMoves";
        case GameResult::Repetition:
            return "Repetition";
        case GameResult::FiftyMoveRule:
            return "FiftyMoveRule";
        case GameResult::InsufficientMaterial:
            return "InsufficientMaterial";
    }
    return std::to_string(static_cast<int32_t>(result));
}

namespace {
template <typename... Args>
void ResetSignal(Runtime::Signal<Args...>& signal) {
    signal.Clear();
    signal.Add([](Args...) {});
}
}  // namespace

void BoardEvents::Reset() {
    ResetSignal(OnPlayerTurnStart);
    ResetSignal(OnPlayerTurnEnd);
    ResetSignal(OnGameStateChange);
    ResetSignal(OnMatchStart);
    ResetSignal(OnMoveMade);
    ResetSignal(OnMoveUnmade);
    ResetSignal(OnBoardPositionChanged);
}

void BoardControls::Reset() {
    StartNewLevel.Clear();
    SetBoardPosition.Clear();
    GetBoard.Clear();
    Undo.Clear();
    Restart.Clear();
    GetPreviousPosition.Clear();
    GetLastPosition.Clear();
    GetMoveCount.Clear();
}

}  // namespace Chess::Game
