#pragma once
// Level generation: positions from self-play games are searched for forced mates of
// one to four moves, described (key moves, what kind of move the solution starts
// with, material, king placement), filtered for quality, picked for variety and graded.
// The same options always give the same pack.
#include "tools/levels/LevelPack.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Levels {

struct Candidate {
    std::string fen;
    int mateIn = 0;
    int game = 0;  // source game number, -1 for a position from a file
    int ply = 0;   // ply of the game at which the position arose
    std::vector<std::string> keys;  // first moves that keep the mate, long algebraic
    bool keyCheck = false;          // the (first) key move gives check
    bool keyCapture = false;
    bool keyPromotion = false;
    bool keyCastling = false;
    bool keyEnPassant = false;
    bool keySacrifice = false;  // the key piece can be taken and is worth more than it took
    int replies = 0;            // black replies to the key move
    int decoyChecks = 0;        // checking first moves that do not keep the mate
    int pieces = 0;             // all men on the board, kings included
    bool endgame = false;       // little material beyond pawns
    std::string blackKing;      // "castled", "uncastled" or "moved"
    double difficulty = 0;
};

struct GenerateOptions {
    uint64_t seed = 1;
    int games = 300;
    int maxPlies = 240;  // length cap of a self-play game
    int threads = 4;
    // Levels wanted per mate length (index 1..4).
    std::array<int, 5> quota = {0, 100, 110, 70, 30};
    // Mate search budget per position; positions that need more are left out.
    uint64_t nodeLimit = 3000000;
    int maxKeys = 3;       // more first moves that work make a poor puzzle
    int maxPerGame = 2;    // levels taken from one game
    std::vector<std::string> extraPositions;  // FENs from a file, searched as well
};

struct GenerateResult {
    std::vector<Candidate> levels;      // in play order
    std::vector<Candidate> candidates;  // everything found, in source order
    int gamesPlayed = 0;
    int positionsSearched = 0;
    int positionsOverBudget = 0;
    std::array<int, 5> candidatesPerLength = {};
};

// Describes a position with a known shortest mate; false when it cannot be loaded.
bool DescribeCandidate(const std::string& fen, int mateIn, Candidate& out);

// The grading measure (higher is harder); see assets/levels.md.
double Difficulty(const Candidate& candidate);

// Quality rules applied before selection; "" when the candidate may become a level.
std::string RejectReason(const Candidate& candidate, const GenerateOptions& options);

// Picks up to the quota per length from the candidates (in the order given, which is
// the order they were found), spread over kinds of key move and material, then sorts
// each length by difficulty.
std::vector<Candidate> SelectLevels(const std::vector<Candidate>& candidates, const GenerateOptions& options);

// `progress` (optional) is called with a short status line now and then.
GenerateResult Generate(const GenerateOptions& options, const std::function<void(const std::string&)>& progress = {});

// Candidates as lines of "mateIn<TAB>game<TAB>ply<TAB>FEN", so a selection can be redone
// without searching again; reading describes each position anew.
std::string FormatCandidates(const std::vector<Candidate>& candidates);
std::string ParseCandidates(const std::string& text, std::vector<Candidate>& out);

std::vector<LevelEntry> ToLevelEntries(const std::vector<Candidate>& levels);

// A Markdown table of the levels: number, moves, difficulty, key, features, FEN.
std::string FormatLevelTable(const std::vector<Candidate>& levels);

}  // namespace Levels
