#pragma once
// Keeps the positions of the running level so that undo can go back one full move: the start
// position, then one record after every move of either side. Provides the record queries of
// BoardControls. A scene component; main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/match/BoardControls.h"
#include "runtime/Hub.h"
#include "runtime/Object.h"

namespace Chess {
class Board;
}

namespace Chess::Game {

class MatchRecorder : public Runtime::Component {
public:
    const std::vector<BoardRecord>& Positions() const { return _positions; }

    // The number of records (1 right after a start, 3 after one full move).
    int32_t GetMoveCount() const { return static_cast<int32_t>(_positions.size()); }
    // The last record, or none when the list is empty.
    std::optional<BoardRecord> GetLastPosition() const;
    // One full move back with the human to move: with exactly 2 records the first, with fewer
    // none, otherwise the record at position count - 3.
    std::optional<BoardRecord> GetPreviousPosition() const;

    void RestartRecords(const Level& level);
    void RecordNewPosition(int32_t count, int32_t limit);
    // After an undo: drops the last record and, while more than one remains, the one before,
    // so the list ends with the restored position.
    void RemoveLastRecords();
    // The moves between the records, in long algebraic notation ("e2e4", "e7e8q"): each is the
    // legal move that turns one recorded position into the next. Stops at a pair that no legal
    // move joins (which the game never records).
    std::vector<std::string> MovesPlayed() const;

protected:
    void Awake() override;

private:
    std::vector<BoardRecord> _positions;
    Board* _currentBoard = nullptr;
};

}  // namespace Chess::Game
