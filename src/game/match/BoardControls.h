#pragma once
// The commands and queries through which the level flow, the screens and the buttons drive a
// match without holding a reference to the game manager. Each is empty until its provider
// assigns it. Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/match/Level.h"
#include "runtime/Hub.h"

namespace Chess {
class Board;
}

namespace Chess::Game {

// One recorded position of the running level: the FEN after a move and the human's move
// count at that moment.
struct BoardRecord {
    std::string Fen;
    int32_t Moves = 0;
};

struct BoardControls {
    // Provided by the game manager.
    static Runtime::Command<Level> StartNewLevel;
    static Runtime::Command<std::string, int32_t> SetBoardPosition;
    // The displayed board (a pointer: the manager owns it for its whole life).
    static Runtime::Query<Board*()> GetBoard;
    // Provided by the level flow.
    static Runtime::Command<> Undo;
    static Runtime::Command<> Restart;
    // Provided by the match recorder.
    static Runtime::Query<std::optional<BoardRecord>()> GetPreviousPosition;
    static Runtime::Query<std::optional<BoardRecord>()> GetLastPosition;
    static Runtime::Query<int32_t()> GetMoveCount;
    // Both sides' moves from the level's position to the position now, in long algebraic
    // notation ("e2e4", "e7e8q"): what was played, after undos.
    static Runtime::Query<std::vector<std::string>()> GetMovesPlayed;
};

}  // namespace Chess::Game
