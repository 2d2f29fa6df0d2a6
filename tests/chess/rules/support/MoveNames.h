#pragma once
// Moves by their names in the tests ("e2e4", "a7b8q"), shared by the rules' test files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chess/rules/Board.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"

namespace Chess::TestSupport {

// The legal move of that name in the position (an invalid move, and a failed check, when none).
inline Move Named(Board& board, const std::string& name) {
    Move move = PerftUtility::MoveFromName(board, name);
    EXPECT_FALSE(move.IsInvalid()) << name << " is not legal";
    return move;
}

inline std::vector<std::string> Names(const MoveList& moves) {
    std::vector<std::string> names;
    for (Move move : moves) names.push_back(PerftUtility::MoveName(move));
    return names;
}

inline std::vector<std::string> SortedNames(const MoveList& moves) {
    std::vector<std::string> names = Names(moves);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace Chess::TestSupport
