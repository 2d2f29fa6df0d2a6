#pragma once
// Themes of a mate puzzle, read by code from its start position and main line (key, longest
// defence, quickest mate ... to the mate on the board):
//
//   mate patterns of the final position: backRankMate, smotheredMate, arabianMate,
//     anastasiaMate, bodenMate, dovetailMate, hookMate;
//   motifs of the line: sacrifice, attraction, quietMove, zugzwang, doubleCheck,
//     discoveredCheck, pin, promotion, underPromotion, enPassant, castling.
//
// The exact rules are in Themes.cpp beside each test.
#include "chess/ai/MateProver.h"

#include <string>
#include <vector>

namespace Levels {

// Every theme, in the order a record lists them.
const std::vector<std::string>& ThemeNames();

// The themes of the puzzle at `fen` (white to move) whose main line is `line` (long algebraic,
// ending in mate). `prover` plays by the game's rules; it answers the zugzwang question.
std::vector<std::string> TagThemes(const std::string& fen, const std::vector<std::string>& line, MateProver& prover);

}  // namespace Levels
