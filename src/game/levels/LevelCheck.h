#pragma once
// Whether a level from the backend can be played. Only the rules are needed, so anything that
// reads level lists (the level service, the tools, the fuzz target) asks the same question.
#include <string>

#include "chess/rules/Board.h"
#include "chess/rules/MoveGenerator.h"
#include "game/match/Level.h"

namespace Chess::Game {

// Why the level cannot be played: its move limit allows no move, its position does not load,
// or the position is decided before the first move. Empty when playable.
inline std::string WhyNotPlayable(const Level& level) {
    if (level.MoveLimit < 1) return "move limit " + std::to_string(level.MoveLimit) + " allows no move";
    Board probe;
    const std::string error = probe.TryLoadPosition(level.Fen);
    if (!error.empty()) return "bad FEN \"" + level.Fen + "\": " + error;
    // A start position without a move is decided before the player touches a piece.
    MoveGenerator generator;
    if (generator.GenerateMoves(probe, true).empty())
        return std::string(probe.WhiteToMove ? "white" : "black") + " is already " +
               (generator.inCheck ? "mated" : "stalemated") + " in \"" + level.Fen + "\"";
    return {};
}

}  // namespace Chess::Game
