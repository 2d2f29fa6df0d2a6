/*
 * Gives each move a rough worth and sorts the list by it, best first. OrderMoves fills moveScores
 * in step with the moves, and Sort then swaps both arrays together, so Score matches the move at
 * the same index until the next call. The board must stand as it was before these moves, and the
 * generator's pawn attack map must belong to that same position.
 */
#include "chess/ai/MoveOrdering.h"

#include "chess/ai/Evaluation.h"
#include "chess/rules/BitBoardUtility.h"
#include "chess/rules/Piece.h"

namespace Chess {

void MoveOrdering::OrderMoves(const Board& board, Move* moves, int count, bool useTT) {
    // Without useTT the invalid move takes its place, so the bonus test below needs no second
    // condition.
    const Move hashMove = useTT ? transpositionTable->GetStoredMove() : Move::InvalidMove();
    for (int i = 0; i < count; i++) {
        const Move move = moves[i];
        int score = 0;
        const int movePieceType = Piece::PieceType(board.Square[move.StartSquare()]);
        const int capturePieceType = Piece::PieceType(board.Square[move.TargetSquare()]);
        const int flag = move.MoveFlag();

        // A pawn taking a queen scores 10 * 900 - 100 = 8900, a queen taking a pawn 10 * 100 - 900
        // = 100.
        if (capturePieceType != Piece::None) {
            // Most valuable victim first, least valuable attacker first among equals.
            score =
                capturedPieceValueMultiplier * GetPieceValue(capturePieceType) - GetPieceValue(movePieceType);
        }

        if (movePieceType == Piece::Pawn) {
            if (flag == Move::Flag::PromoteToQueen) {
                score += Evaluation::queenValue;
            } else if (flag == Move::Flag::PromoteToKnight) {
                score += Evaluation::knightValue;
            } else if (flag == Move::Flag::PromoteToRook) {
                score += Evaluation::rookValue;
            } else if (flag == Move::Flag::PromoteToBishop) {
                score += Evaluation::bishopValue;
            }
        } else {
            // A piece stepping onto a square an enemy pawn attacks is likely lost.
            if (BitBoardUtility::ContainsSquare(moveGenerator->opponentPawnAttackMap, move.TargetSquare())) {
                score -= squareControlledByOpponentPawnPenalty;
            }
        }

        if (Move::SameMove(move, hashMove)) score += 10000;
        moveScores[i] = score;
    }
    Sort(moves, count);
}

void MoveOrdering::Sort(Move* moves, int count) {
    // Insertion-type sort by descending score; scores travel with their moves and equal
    // scores never swap, so ties stay in generation order.
    for (int i = 0; i < count - 1; i++) {
        // Scores 0 to i are already in order, and the one at i + 1 moves forward past smaller
        // ones: 5 3 4 becomes 5 4 3.
        for (int k = i; k >= 0; k--) {
            if (moveScores[k] < moveScores[k + 1]) {
                std::swap(moves[k], moves[k + 1]);
                std::swap(moveScores[k], moveScores[k + 1]);
            }
        }
    }
}

int MoveOrdering::GetPieceValue(int pieceType) {
    switch (pieceType) {
        case Piece::Queen:
            return Evaluation::queenValue;
        case Piece::Rook:
            return Evaluation::rookValue;
        case Piece::Knight:
            return Evaluation::knightValue;
        case Piece::Bishop:
            return Evaluation::bishopValue;
        case Piece::Pawn:
            return Evaluation::pawnValue;
        default:
            // The king ends up here, so its captures have no attacker value subtracted.
            return 0;
    }
}

}  // namespace Chess
