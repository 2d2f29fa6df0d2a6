#pragma once
// Orders a node's moves so that the stored best move, good captures and promotions are
// searched first. The sort is stable: equal scores keep the generator's order.
#include <array>

#include "chess/ai/TranspositionTable.h"
#include "chess/rules/Board.h"
#include "chess/rules/Move.h"
#include "chess/rules/MoveGenerator.h"

namespace Chess {

class MoveOrdering {
public:
    static constexpr int maxMoveCount = 218;
    static constexpr int squareControlledByOpponentPawnPenalty = 350;
    static constexpr int capturedPieceValueMultiplier = 10;

    MoveOrdering(const MoveGenerator& moveGenerator, const TranspositionTable& transpositionTable)
        : moveGenerator(&moveGenerator), transpositionTable(&transpositionTable) {}

    // Scores and reorders moves[0..count) in place; count is at most maxMoveCount.
    void OrderMoves(const Board& board, Move* moves, int count, bool useTT);

    template <typename List>
    void OrderMoves(const Board& board, List& moves, bool useTT) {
        OrderMoves(board, moves.begin(), static_cast<int>(moves.size()), useTT);
    }

    // The score the last OrderMoves gave to the move now at index i.
    int Score(int i) const { return moveScores[i]; }

    static int GetPieceValue(int pieceType);

private:
    void Sort(Move* moves, int count);

    std::array<int, maxMoveCount> moveScores{};
    const MoveGenerator* moveGenerator;
    const TranspositionTable* transpositionTable;
};

}  // namespace Chess
