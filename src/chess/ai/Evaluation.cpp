/*
 * Scores a position by adding up material, piece-square values and a mop-up bonus for each side,
 * then signs the difference for the side to move. Evaluate stores the board's address first, and
 * the non-static helpers read the pieces through it, so they work only after that and while the
 * board lives. Material is counted before the rest because the endgame weights and the mop-up test
 * are derived from it.
 */
#include "chess/ai/Evaluation.h"

#include <algorithm>

#include "chess/rules/PrecomputedMoveData.h"

namespace Chess {

int Evaluation::Evaluate(const Board& b) {
    board = &b;
    const int whiteMaterial = CountMaterial(0);
    const int blackMaterial = CountMaterial(1);

    // Pawns are taken out so that a side with many pawns but few pieces still counts as near the
    // endgame: of a rook and five pawns, 1000 in all, 500 goes into the weight.
    const int whiteMaterialWithoutPawns = whiteMaterial - b.pawns[0].Count() * pawnValue;
    const int blackMaterialWithoutPawns = blackMaterial - b.pawns[1].Count() * pawnValue;
    const float whiteEndgamePhaseWeight = EndgamePhaseWeight(whiteMaterialWithoutPawns);
    const float blackEndgamePhaseWeight = EndgamePhaseWeight(blackMaterialWithoutPawns);

    // Each side's mop-up and king terms use the weight of the opponent's material.
    int whiteEval = whiteMaterial;
    whiteEval += MopUpEval(0, 1, whiteMaterial, blackMaterial, blackEndgamePhaseWeight);
    whiteEval += EvaluatePieceSquareTables(0, blackEndgamePhaseWeight);
    int blackEval = blackMaterial;
    blackEval += MopUpEval(1, 0, blackMaterial, whiteMaterial, whiteEndgamePhaseWeight);
    blackEval += EvaluatePieceSquareTables(1, whiteEndgamePhaseWeight);

    const int perspective = b.WhiteToMove ? 1 : -1;
    return (whiteEval - blackEval) * perspective;
}

int Evaluation::CountMaterial(int colourIndex) const {
    int material = 0;
    material += board->pawns[colourIndex].Count() * pawnValue;
    material += board->knights[colourIndex].Count() * knightValue;
    material += board->bishops[colourIndex].Count() * bishopValue;
    material += board->rooks[colourIndex].Count() * rookValue;
    material += board->queens[colourIndex].Count() * queenValue;
    return material;
}

// Falls in a straight line from 1 with no pieces to 0 at endgameMaterialStart, which is 1620; a
// rook and a knight, 800, give about 0.51. The cap keeps a full set of 3140 at 0 instead of a
// negative weight.
float Evaluation::EndgamePhaseWeight(int materialCountWithoutPawns) {
    const float multiplier = 1.0f / endgameMaterialStart;
    return 1.0f - std::min(1.0f, static_cast<float>(materialCountWithoutPawns) * multiplier);
}

int Evaluation::MopUpEval(int friendlyIndex, int opponentIndex, int myMaterial, int opponentMaterial,
                          float endgameWeight) const {
    // The lead must be more than two pawns, so 200 is not enough and 201 is.
    if (myMaterial > opponentMaterial + pawnValue * 2 && endgameWeight > 0) {
        const int friendlyKingSquare = board->KingSquare[friendlyIndex];
        const int opponentKingSquare = board->KingSquare[opponentIndex];
        int mopUpScore = 0;
        // Push the opponent king toward the edge, and bring our king closer to it.
        mopUpScore += PrecomputedMoveData::centreManhattanDistance[opponentKingSquare] * 10;
        mopUpScore +=
            (14 - PrecomputedMoveData::NumRookMovesToReachSquare(friendlyKingSquare, opponentKingSquare)) * 4;
        return static_cast<int>(static_cast<float>(mopUpScore) * endgameWeight);
    }
    return 0;
}

int Evaluation::EvaluatePieceSquareTables(int colourIndex, float endgamePhaseWeight) const {
    const bool isWhite = colourIndex == Board::WhiteIndex;
    int value = 0;
    value += EvaluatePieceSquareTable(PieceSquareTable::pawns, board->pawns[colourIndex], isWhite);
    value += EvaluatePieceSquareTable(PieceSquareTable::rooks, board->rooks[colourIndex], isWhite);
    value += EvaluatePieceSquareTable(PieceSquareTable::knights, board->knights[colourIndex], isWhite);
    value += EvaluatePieceSquareTable(PieceSquareTable::bishops, board->bishops[colourIndex], isWhite);
    value += EvaluatePieceSquareTable(PieceSquareTable::queens, board->queens[colourIndex], isWhite);
    // The king's value fades with the weight: -30 from the table at weight 0.5 adds -15. The cast
    // drops any fraction toward zero.
    const int kingEarlyPhase =
        PieceSquareTable::Read(PieceSquareTable::kingMiddle, board->KingSquare[colourIndex], isWhite);
    value += static_cast<int>(static_cast<float>(kingEarlyPhase) * (1.0f - endgamePhaseWeight));
    return value;
}

int Evaluation::EvaluatePieceSquareTable(const PieceSquareTable::Table& table, const PieceList& pieceList,
                                         bool isWhite) {
    int value = 0;
    for (int i = 0; i < pieceList.Count(); i++) {
        value += PieceSquareTable::Read(table, pieceList[i], isWhite);
    }
    return value;
}

}  // namespace Chess
