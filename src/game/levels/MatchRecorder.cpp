#include "game/levels/MatchRecorder.h"

#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/Log.h"
#include "game/match/BoardEvents.h"

namespace Chess::Game {

void MatchRecorder::Awake() {
    _onMatchStart = BoardEvents::OnMatchStart.Add([this](const Level& level) { RestartRecords(level); });
    _onMoveMade = BoardEvents::OnMoveMade.Add(
        [this](int32_t count, int32_t limit) { RecordNewPosition(count, limit); });
    _onMoveUnmade = BoardEvents::OnMoveUnmade.Add([this] { RemoveLastRecords(); });
    BoardControls::GetLastPosition.Assign([this] { return GetLastPosition(); });
    BoardControls::GetPreviousPosition.Assign([this] { return GetPreviousPosition(); });
    BoardControls::GetMoveCount.Assign([this] { return GetMoveCount(); });
}

void MatchRecorder::OnDestroy() {
    BoardEvents::OnMatchStart.Remove(_onMatchStart);
    BoardEvents::OnMoveMade.Remove(_onMoveMade);
    BoardEvents::OnMoveUnmade.Remove(_onMoveUnmade);
    BoardControls::GetLastPosition.Clear();
    BoardControls::GetPreviousPosition.Clear();
    BoardControls::GetMoveCount.Clear();
}

std::optional<BoardRecord> MatchRecorder::GetLastPosition() const {
    if (_positions.empty()) return std::nullopt;
    return _positions.back();
}

std::optional<BoardRecord> MatchRecorder::GetPreviousPosition() const {
    const size_t count = _positions.size();
    if (count < 2) return std::nullopt;
    if (count == 2) return _positions.front();
    return _positions[count - 3];
}

void MatchRecorder::RestartRecords(const Level&) {
    Chess::Log(std::string("Record 1 ") + (_currentBoard != nullptr ? "True" : "False"));
    _positions.clear();
    _currentBoard = BoardControls::GetBoard.AskOr(nullptr);
}

void MatchRecorder::RecordNewPosition(int32_t count, int32_t) {
    if (!_currentBoard) _currentBoard = BoardControls::GetBoard.AskOr(nullptr);
    if (!_currentBoard) {
        Chess::Log("Record skipped: no board");
        return;
    }
    _positions.push_back(BoardRecord{FenUtility::CurrentFen(*_currentBoard), count});
}

void MatchRecorder::RemoveLastRecords() {
    if (!_positions.empty()) _positions.pop_back();
    if (_positions.size() > 1) _positions.pop_back();
}

}  // namespace Chess::Game
