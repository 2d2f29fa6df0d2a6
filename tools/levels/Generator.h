#pragma once
// Level generation: positions from self-play games are searched for forced mates of one to four
// moves and analysed (keys, main line, themes, features); those that make good puzzles (one key,
// the same under plain chess, black not bare, white not absurdly ahead) are played by simulated
// solvers of rising strength, the rating model is fitted to the strength that wins, and levels
// are picked for variety (ratings spread evenly over bins in which no mate length is the great
// majority, rare themes first, at most a few from one game, no near-copies) and put in ramp
// order. The same settings always give the same pack, whatever the thread count.
#include "tools/levels/LevelPack.h"
#include "tools/levels/Puzzle.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Levels {

struct Candidate {
    Puzzle puzzle;
    int game = 0;  // source game number, -1 for a position from a file
    int ply = 0;   // ply of the game at which the position arose (or the line of the file)
    int solverStrength = 0;  // the solver strength that wins it (SolverStrength)
    int rating = 0;
};

struct GenerateOptions {
    PackSettings settings;
    int threads = 4;
    std::vector<std::string> extraPositions;  // FENs from a file, searched as well
    int keepPerGame = 4;  // candidates of one game analysed to the end (the rest are near it)
};

struct GenerateResult {
    LevelPack pack;
    std::vector<Candidate> levels;      // the pack's levels, in play order
    std::vector<Candidate> candidates;  // every measured candidate, in source order
    int gamesPlayed = 0;
    int positionsSearched = 0;
    int positionsOverBudget = 0;
    std::array<int, 5> matesFound = {};   // per mate length, before the quality rules
    std::map<std::string, int> rejected;  // quality rule -> candidates it turned away
    int leftOutByRamp = 0;
    std::array<int, 5> leftOutPerLength = {};
};

// The quality rules; "" when the puzzle may become a level.
std::string RejectReason(const Puzzle& puzzle, const RampRules& rules);

// Searches, analyses, measures, fits, selects and orders.
GenerateResult Generate(const GenerateOptions& options, const std::function<void(const std::string&)>& progress = {});

// Fits the rating model to the candidates' solver strength, rates them, picks the levels and
// puts them in ramp order (the part of Generate after the search).
void SelectLevels(std::vector<Candidate> candidates, const PackSettings& settings, GenerateResult& result);

// Measured candidates as lines of "game<TAB>ply<TAB>solver strength<TAB>mate in<TAB>FEN", so a
// selection can be redone without searching or measuring again; reading analyses each anew.
std::string FormatCandidates(const std::vector<Candidate>& candidates);
std::string ParseCandidates(const std::string& text, int threads, std::vector<Candidate>& out);

// Markdown: counts per mate length and theme, the calibration, and a table of every level.
std::string FormatLevelTable(const GenerateResult& result);

}  // namespace Levels
