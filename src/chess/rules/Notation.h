#pragma once
// Move notation: standard algebraic notation out (PGNCreator) and in (PGNLoader), and
// the plain long-algebraic names of test tools (PerftUtility).
#include "chess/rules/Board.h"
#include "chess/rules/Move.h"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Chess {

struct PGNCreator {
    // "K", "N", "B", "R", "Q"; "" for pawns and empty squares.
    static std::string GetSymbolFromPieceType(int pieceType);

    // Algebraic notation of a legal move in the FEN's position (loaded into a fresh
    // board). Throws FenError for a FEN that cannot be loaded.
    static std::string NotationFromMove(std::string_view currentFen, Move move);

    // The same on a board; the move is made and unmade in search mode, so the board is
    // left as before.
    static std::string NotationFromMove(Board& board, Move move);

    // Move text of a game played from the start position: "1. e4 e5 2. Nf3 " (ends with
    // a space).
    static std::string CreatePGN(const std::vector<Move>& moves);
};

struct PGNLoader {
    // Accepts only B, K, N, Q, R; any other character gives Piece::None.
    static int GetPieceTypeFromSymbol(char symbol);

    // The moves of a game from the start position, at most maxPlyCount of them. At the
    // first text that names no legal move it logs the problem and returns the moves read
    // so far.
    static std::vector<Move> MovesFromPGN(std::string_view pgn, int maxPlyCount = INT_MAX);

    // The legal move of the board that the algebraic text names, or Move::InvalidMove().
    static Move MoveFromAlgebraic(Board& board, std::string_view algebraicMove);
};

struct PerftUtility {
    // Start and target square names plus a promotion letter: "e2e4", "e7e8q".
    static std::string MoveName(Move move);

    // The legal move of the board with that long-algebraic name ("e2e4", "e7e8q"), or
    // Move::InvalidMove().
    static Move MoveFromName(Board& board, std::string_view name);

    // Leaf nodes of the legal move tree to `depth` plies. With bulkCount the last ply is
    // counted from the size of the move list instead of being played.
    static uint64_t Perft(Board& board, int depth, bool bulkCount = true);
};

}  // namespace Chess
