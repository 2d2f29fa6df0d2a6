#include "game/levels/MatchRecorder.h"

#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/Log.h"
#include "game/match/BoardEvents.h"

namespace Chess::Game {

void MatchRecorder::Awake() {
    Listen(BoardEvents::OnMatchStart, [this](const Level& level) { RestartRecords(level); });
    Listen(BoardEvents::OnMoveMade,
           [this](int32_t count, int32_t limit) { RecordNewPosition(count, limit); });
    Listen(BoardEvents::OnMoveUnmade, [this] { RemoveLastRecords(); });
    Listen(BoardControls::GetLastPosition, [this] { return GetLastPosition(); });
    Listen(BoardControls::GetPreviousPosition, [this] { return GetPreviousPosition(); });
    Listen(BoardControls::GetMoveCount, [this] { return GetMoveCount(); });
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
