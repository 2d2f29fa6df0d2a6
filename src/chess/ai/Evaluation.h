#pragma once
// Static evaluation of a quiet position, in centipawns from the side to move's point of
// view: material, piece-square values (the king's middle-game table fading out as the
// opponent's material shrinks) and a mop-up term that helps a clearly winning side drive
// the enemy king to the edge. Reads only the piece lists, allocates nothing.
#include "chess/ai/PieceSquareTable.h"
#include "chess/rules/Board.h"

namespace Chess {

class Evaluation {
public:
    static constexpr int pawnValue = 100;
    static constexpr int knightValue = 300;
    static constexpr int bishopValue = 320;
    static constexpr int rookValue = 500;
    static constexpr int queenValue = 900;
    static constexpr float endgameMaterialStart = rookValue * 2 + bishopValue + knightValue;

    int Evaluate(const Board& board);

    int CountMaterial(int colourIndex) const;
    static float EndgamePhaseWeight(int materialCountWithoutPawns);
    int MopUpEval(int friendlyIndex, int opponentIndex, int myMaterial, int opponentMaterial,
                  float endgameWeight) const;
    int EvaluatePieceSquareTables(int colourIndex, float endgamePhaseWeight) const;
    static int EvaluatePieceSquareTable(const PieceSquareTable::Table& table, const PieceList& pieceList,
                                        bool isWhite);

private:
    const Board* board = nullptr;
};

}  // namespace Chess
