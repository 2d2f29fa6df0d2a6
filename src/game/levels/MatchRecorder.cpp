/*
 * Keeps a list of FEN snapshots driven by board events and answers the record queries from it.
 * OnMatchStart only empties the list, so the start position must also be appended through
 * RecordNewPosition, after that event. GetPreviousPosition names the position an undo goes back
 * to, and once OnMoveUnmade has trimmed the list that same record is the last one.
 */
#include "game/levels/MatchRecorder.h"

#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/Log.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"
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
    Listen(BoardControls::GetMovesPlayed, [this] { return MovesPlayed(); });
}

std::optional<BoardRecord> MatchRecorder::GetLastPosition() const {
    if (_positions.empty()) return std::nullopt;
    return _positions.back();
}

std::optional<BoardRecord> MatchRecorder::GetPreviousPosition() const {
    const size_t count = _positions.size();
    // A single record has nothing before it. Two records mean only one side has moved, so the
    // first is the answer; 3 records give index 0 and 5 give index 2, two half-moves before the
    // last.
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
    // Covers a start at which no board was provided yet; the pointer found here is kept until the
    // next restart.
    if (!_currentBoard) _currentBoard = BoardControls::GetBoard.AskOr(nullptr);
    if (!_currentBoard) {
        Chess::Log("Record skipped: no board");
        return;
    }
    _positions.push_back(BoardRecord{FenUtility::CurrentFen(*_currentBoard), count});
}

namespace {

// A FEN without its move counters: two records of one position compare equal.
std::string PositionPart(const std::string& fen) {
    size_t end = std::string::npos;
    for (int field = 0; field < 4; ++field) {
        // Looks for the fourth space, so "8/8/8/8/8/8/8/K1k5 w - - 12 40" loses "12 40". Text with
        // fewer spaces comes back whole.
        end = fen.find(' ', field == 0 ? 0 : end + 1);
        if (end == std::string::npos) return fen;
    }
    return fen.substr(0, end);
}

}  // namespace

std::vector<std::string> MatchRecorder::MovesPlayed() const {
    std::vector<std::string> moves;
    MoveGenerator generator;
    // Adding to i rather than subtracting from the unsigned size keeps an empty list from wrapping
    // round.
    for (size_t i = 0; i + 1 < _positions.size(); ++i) {
        Board board;
        if (!board.TryLoadPosition(_positions[i].Fen).empty()) break;
        const std::string next = PositionPart(_positions[i + 1].Fen);
        std::string found;
        for (Move move : generator.GenerateMoves(board)) {
            board.MakeMove(move);
            const bool same = PositionPart(FenUtility::CurrentFen(board)) == next;
            // Taken back before the next candidate, since all of them were generated for the
            // recorded position.
            board.UnmakeMove(move);
            if (same) {
                found = PerftUtility::MoveName(move);
                break;
            }
        }
        if (found.empty()) break;
        moves.push_back(std::move(found));
    }
    return moves;
}

void MatchRecorder::RemoveLastRecords() {
    // Both 3 records and 2 records shrink to 1; a single record leaves the list empty.
    if (!_positions.empty()) _positions.pop_back();
    if (_positions.size() > 1) _positions.pop_back();
}

}  // namespace Chess::Game
