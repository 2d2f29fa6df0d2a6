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
    static inline Runtime::Command<Level> StartNewLevel{"BoardControls.StartNewLevel"};
    static inline Runtime::Command<std::string, int32_t> SetBoardPosition{"BoardControls.SetBoardPosition"};
    // The displayed board (a pointer: the manager owns it for its whole life).
    static inline Runtime::Query<Board*()> GetBoard{"BoardControls.GetBoard"};
    // Provided by the level flow.
    static inline Runtime::Command<> Undo{"BoardControls.Undo"};
    static inline Runtime::Command<> Restart{"BoardControls.Restart"};
    // Provided by the match recorder.
    static inline Runtime::Query<std::optional<BoardRecord>()> GetPreviousPosition{
        "BoardControls.GetPreviousPosition"};
    static inline Runtime::Query<std::optional<BoardRecord>()> GetLastPosition{
        "BoardControls.GetLastPosition"};
    static inline Runtime::Query<int32_t()> GetMoveCount{"BoardControls.GetMoveCount"};
    // Both sides' moves from the level's position to the position now, in long algebraic
    // notation ("e2e4", "e7e8q"): what was played, after undos.
    static inline Runtime::Query<std::vector<std::string>()> GetMovesPlayed{"BoardControls.GetMovesPlayed"};
};

}  // namespace Chess::Game
