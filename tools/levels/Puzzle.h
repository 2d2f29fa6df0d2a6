#pragma once
// What the pack tools know about one puzzle position: its forced mate under the game's rules
// and under plain chess, the first moves that keep it (the keys), a main line, the themes read
// from the position and that line, and the measurable features its rating is computed from.
// Everything here follows from the position alone, so the generator and the verifier compute
// the same facts.
#include "chess/ai/MateProver.h"
#include "chess/rules/Board.h"
#include "chess/rules/Move.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Levels {

// Features a rating is computed from (see Rating.h), all measured on the position.
struct PuzzleFeatures {
    int mateIn = 0;
    int legalMoves = 0;     // white's first moves (queen and knight promotions only)
    int forcingMoves = 0;   // of those, checks, captures and promotions
    int decoys = 0;         // forcing first moves that are not keys
    int replies = 0;        // black's replies to the key
    int pieces = 0;         // men on the board, kings included
    bool checkKey = false;  // the key gives check
    bool captureKey = false;
    bool quietKey = false;  // no check, no capture, no promotion
    bool kingKey = false;   // the key moves the white king
    bool sacrifice = false;          // the main line offers material (see Themes)
    bool knightPromotion = false;    // the main line promotes to a knight
    uint64_t proverNodes = 0;        // a checks-first solver's effort to find and prove the mate
    int engineShallow = 0;           // of the engine's iterations 1..3, how many prefer the key
};

struct Puzzle {
    std::string fen;
    int mateIn = 0;                       // shortest forced mate under the game's rules; 0: none
    std::vector<std::string> keys;        // first moves keeping that mate, long algebraic, generation order
    int chessMateIn = 0;                  // the same under plain chess
    std::vector<std::string> chessKeys;
    std::vector<std::string> line;        // key, longest defence, quickest mate, ... to the mate
    std::vector<std::string> themes;      // in the order of ThemeNames()
    PuzzleFeatures features;
};

// Analyses a white-to-move position for mates of up to `longest` moves. False (and the reason
// in `error`) when the position does not load, has black to move, or has no mate that short.
// `game` and `chess` are provers of the two rule sets (their tables are reused; results do not
// depend on what they held before).
bool AnalysePuzzle(const std::string& fen, int longest, MateProver& game, MateProver& chess, Puzzle& out,
                   std::string* error = nullptr);

// A convenience for tests and tools: the same with provers of its own.
bool AnalysePuzzle(const std::string& fen, int longest, Puzzle& out, std::string* error = nullptr);

// How strong a solver must be to win the level in play against the game's engine: the
// smallest k (0..maxLog2, or maxLog2 + 1 when none) such that a solver that calculates mates
// checks first (safe checks before sacrifices, then captures, then quiet moves) within 2^k
// nodes per move, and otherwise plays the move the engine's one-ply search likes, mates black
// within the move limit. Black answers as the game's engine does, with a budget of
// `defenderNodes` nodes instead of the game's half second, so the measure repeats exactly.
int SolverStrength(const std::string& fen, int mateIn, int maxLog2, uint64_t defenderNodes);

// Piece values in pawns: pawn 1, knight and bishop 3, rook 5, queen 9, king 0.
int PieceValue(int pieceType);

// Squares of the pieces of `attackerColour` (Chess::Piece::White or Black) that attack `square`.
std::vector<int> Attackers(const Chess::Board& board, int square, int attackerColour);

}  // namespace Levels
