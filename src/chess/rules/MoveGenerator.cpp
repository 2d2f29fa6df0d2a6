#include "chess/rules/MoveGenerator.h"

#include "chess/rules/BitBoardUtility.h"
#include "chess/rules/BoardRepresentation.h"
#include "chess/rules/PrecomputedMoveData.h"

namespace Chess {
namespace {
using Data = PrecomputedMoveData;

constexpr uint64_t Bit(int square) { return uint64_t{1} << square; }
}  // namespace

MoveList MoveGenerator::GenerateMoves(Board& board, bool includeQuietMoves) {
    MoveList list;
    GenerateMoves(board, list, includeQuietMoves);
    return list;
}

void MoveGenerator::GenerateMoves(Board& board, MoveList& list, bool includeQuietMoves) {
    this->board = &board;
    genQuiets = includeQuietMoves;
    moves = &list;
    Init();
    CalculateAttackData();
    GenerateKingMoves();
    // With two checkers only the king can move.
    if (!inDoubleCheck) {
        GenerateSlidingMoves();
        GenerateKnightMoves();
        GeneratePawnMoves();
    }
    moves = nullptr;
}

void MoveGenerator::Init() {
    moves->clear();
    inCheck = false;
    inDoubleCheck = false;
    pinsExistInPosition = false;
    checkRayBitmask = 0;
    pinRayBitmask = 0;

    isWhiteToMove = board->ColourToMove == Piece::White;
    friendlyColour = board->ColourToMove;
    opponentColour = board->OpponentColour;
    friendlyKingSquare = board->KingSquare[board->ColourToMoveIndex];
    friendlyColourIndex = board->WhiteToMove ? Board::WhiteIndex : Board::BlackIndex;
    opponentColourIndex = 1 - friendlyColourIndex;
}

void MoveGenerator::GenerateKingMoves() {
    const SquareList& targets = Data::kingMoves[friendlyKingSquare];
    for (int i = 0; i < targets.size(); i++) {
        int targetSquare = targets[i];
        int pieceOnTarget = board->Square[targetSquare];

        if (Piece::IsColour(pieceOnTarget, friendlyColour)) continue;

        bool isCapture = Piece::IsColour(pieceOnTarget, opponentColour);
        if (!isCapture) {
            // A quiet step can never answer a check by landing on the check ray.
            if (!genQuiets || SquareIsInCheckRay(targetSquare)) continue;
        }

        if (SquareIsAttacked(targetSquare)) continue;

        moves->push_back(Move(friendlyKingSquare, targetSquare));

        // Castling only follows a legal quiet step onto the square the king passes.
        if (!inCheck && !isCapture) {
            if ((targetSquare == BoardRepresentation::f1 || targetSquare == BoardRepresentation::f8) &&
                HasKingsideCastleRight()) {
                int castleKingsideSquare = targetSquare + 1;
                if (board->Square[castleKingsideSquare] == Piece::None &&
                    !SquareIsAttacked(castleKingsideSquare)) {
                    moves->push_back(Move(friendlyKingSquare, castleKingsideSquare, Move::Flag::Castling));
                }
            } else if ((targetSquare == BoardRepresentation::d1 || targetSquare == BoardRepresentation::d8) &&
                       HasQueensideCastleRight()) {
                int castleQueensideSquare = targetSquare - 1;
                if (board->Square[castleQueensideSquare] == Piece::None &&
                    board->Square[castleQueensideSquare - 1] == Piece::None &&
                    !SquareIsAttacked(castleQueensideSquare)) {
                    moves->push_back(Move(friendlyKingSquare, castleQueensideSquare, Move::Flag::Castling));
                }
            }
        }
    }
}

void MoveGenerator::GenerateSlidingMoves() {
    const PieceList& rooks = board->rooks[friendlyColourIndex];
    for (int i = 0; i < rooks.Count(); i++) GenerateSlidingPieceMoves(rooks[i], 0, 4);

    const PieceList& bishops = board->bishops[friendlyColourIndex];
    for (int i = 0; i < bishops.Count(); i++) GenerateSlidingPieceMoves(bishops[i], 4, 8);

    const PieceList& queens = board->queens[friendlyColourIndex];
    for (int i = 0; i < queens.Count(); i++) GenerateSlidingPieceMoves(queens[i], 0, 8);
}

void MoveGenerator::GenerateSlidingPieceMoves(int startSquare, int startDirIndex, int endDirIndex) {
    bool isPinned = IsPinned(startSquare);

    // A pinned piece can never block or capture a checker.
    if (inCheck && isPinned) return;

    for (int directionIndex = startDirIndex; directionIndex < endDirIndex; directionIndex++) {
        int currentDirOffset = Data::directionOffsets[directionIndex];

        if (isPinned && !IsMovingAlongRay(currentDirOffset, friendlyKingSquare, startSquare)) continue;

        for (int n = 0; n < Data::numSquaresToEdge[startSquare][directionIndex]; n++) {
            int targetSquare = startSquare + currentDirOffset * (n + 1);
            int targetSquarePiece = board->Square[targetSquare];

            if (Piece::IsColour(targetSquarePiece, friendlyColour)) break;
            bool isCapture = targetSquarePiece != Piece::None;

            bool movePreventsCheck = SquareIsInCheckRay(targetSquare);
            if (movePreventsCheck || !inCheck) {
                if (genQuiets || isCapture) moves->push_back(Move(startSquare, targetSquare));
            }
            // Past a capture, or past the square that answers the check, nothing more.
            if (isCapture || movePreventsCheck) break;
        }
    }
}

void MoveGenerator::GenerateKnightMoves() {
    const PieceList& myKnights = board->knights[friendlyColourIndex];

    for (int i = 0; i < myKnights.Count(); i++) {
        int startSquare = myKnights[i];

        // A pinned knight can never move along its pin.
        if (IsPinned(startSquare)) continue;

        const SquareList& targets = Data::knightMoves[startSquare];
        for (int knightMoveIndex = 0; knightMoveIndex < targets.size(); knightMoveIndex++) {
            int targetSquare = targets[knightMoveIndex];
            int targetSquarePiece = board->Square[targetSquare];
            bool isCapture = Piece::IsColour(targetSquarePiece, opponentColour);
            if (genQuiets || isCapture) {
                if (Piece::IsColour(targetSquarePiece, friendlyColour) ||
                    (inCheck && !SquareIsInCheckRay(targetSquare))) {
                    continue;
                }
                moves->push_back(Move(startSquare, targetSquare));
            }
        }
    }
}

void MoveGenerator::GeneratePawnMoves() {
    const PieceList& myPawns = board->pawns[friendlyColourIndex];
    int pawnOffset = friendlyColour == Piece::White ? 8 : -8;
    int startRank = board->WhiteToMove ? 1 : 6;
    int finalRankBeforePromotion = board->WhiteToMove ? 6 : 1;

    int enPassantFile = static_cast<int>((board->currentGameState >> 4) & 15) - 1;
    int enPassantSquare = -1;
    if (enPassantFile != -1) enPassantSquare = 8 * (board->WhiteToMove ? 5 : 2) + enPassantFile;

    for (int i = 0; i < myPawns.Count(); i++) {
        int startSquare = myPawns[i];
        int rank = BoardRepresentation::RankIndex(startSquare);
        bool oneStepFromPromotion = rank == finalRankBeforePromotion;

        if (genQuiets) {
            int squareOneForward = startSquare + pawnOffset;

            if (board->Square[squareOneForward] == Piece::None) {
                // Pinned pawns may only push along the pin (a vertical one).
                if (!IsPinned(startSquare) || IsMovingAlongRay(pawnOffset, startSquare, friendlyKingSquare)) {
                    if (!inCheck || SquareIsInCheckRay(squareOneForward)) {
                        if (oneStepFromPromotion) {
                            MakePromotionMoves(startSquare, squareOneForward);
                        } else {
                            moves->push_back(Move(startSquare, squareOneForward));
                        }
                    }

                    if (rank == startRank) {
                        int squareTwoForward = squareOneForward + pawnOffset;
                        if (board->Square[squareTwoForward] == Piece::None) {
                            if (!inCheck || SquareIsInCheckRay(squareTwoForward)) {
                                moves->push_back(Move(startSquare, squareTwoForward, Move::Flag::PawnTwoForward));
                            }
                        }
                    }
                }
            }
        }

        for (int j = 0; j < 2; j++) {
            int direction = Data::pawnAttackDirections[friendlyColourIndex][j];
            if (Data::numSquaresToEdge[startSquare][direction] == 0) continue;

            int pawnCaptureDir = Data::directionOffsets[direction];
            int targetSquare = startSquare + pawnCaptureDir;
            int targetPiece = board->Square[targetSquare];

            if (IsPinned(startSquare) && !IsMovingAlongRay(pawnCaptureDir, friendlyKingSquare, startSquare)) {
                continue;
            }

            if (Piece::IsColour(targetPiece, opponentColour)) {
                if (inCheck && !SquareIsInCheckRay(targetSquare)) continue;
                if (oneStepFromPromotion) {
                    MakePromotionMoves(startSquare, targetSquare);
                } else {
                    moves->push_back(Move(startSquare, targetSquare));
                }
            }

            // The en-passant test replaces the check-ray test, so a checking pawn can be
            // taken en passant.
            if (targetSquare == enPassantSquare) {
                int epCapturedPawnSquare = targetSquare + (board->WhiteToMove ? -8 : 8);
                if (!InCheckAfterEnPassant(startSquare, targetSquare, epCapturedPawnSquare)) {
                    moves->push_back(Move(startSquare, targetSquare, Move::Flag::EnPassantCapture));
                }
            }
        }
    }
}

void MoveGenerator::MakePromotionMoves(int fromSquare, int toSquare) {
    moves->push_back(Move(fromSquare, toSquare, Move::Flag::PromoteToQueen));
    if (promotionsToGenerate == PromotionMode::All) {
        moves->push_back(Move(fromSquare, toSquare, Move::Flag::PromoteToKnight));
        moves->push_back(Move(fromSquare, toSquare, Move::Flag::PromoteToRook));
        moves->push_back(Move(fromSquare, toSquare, Move::Flag::PromoteToBishop));
    } else if (promotionsToGenerate == PromotionMode::QueenAndKnight) {
        moves->push_back(Move(fromSquare, toSquare, Move::Flag::PromoteToKnight));
    }
}

bool MoveGenerator::IsMovingAlongRay(int rayDir, int startSquare, int targetSquare) const {
    int moveDir = Data::directionLookup[targetSquare - startSquare + 63];
    return rayDir == moveDir || -rayDir == moveDir;
}

void MoveGenerator::GenSlidingAttackMap() {
    opponentSlidingAttackMap = 0;

    const PieceList& enemyRooks = board->rooks[opponentColourIndex];
    for (int i = 0; i < enemyRooks.Count(); i++) UpdateSlidingAttackPiece(enemyRooks[i], 0, 4);

    const PieceList& enemyQueens = board->queens[opponentColourIndex];
    for (int i = 0; i < enemyQueens.Count(); i++) UpdateSlidingAttackPiece(enemyQueens[i], 0, 8);

    const PieceList& enemyBishops = board->bishops[opponentColourIndex];
    for (int i = 0; i < enemyBishops.Count(); i++) UpdateSlidingAttackPiece(enemyBishops[i], 4, 8);
}

void MoveGenerator::UpdateSlidingAttackPiece(int startSquare, int startDirIndex, int endDirIndex) {
    for (int directionIndex = startDirIndex; directionIndex < endDirIndex; directionIndex++) {
        int currentDirOffset = Data::directionOffsets[directionIndex];
        for (int n = 0; n < Data::numSquaresToEdge[startSquare][directionIndex]; n++) {
            int targetSquare = startSquare + currentDirOffset * (n + 1);
            int targetSquarePiece = board->Square[targetSquare];
            opponentSlidingAttackMap |= Bit(targetSquare);
            // The ray goes on through the friendly king, so it cannot step back along it.
            if (targetSquare != friendlyKingSquare && targetSquarePiece != Piece::None) break;
        }
    }
}

void MoveGenerator::CalculateAttackData() {
    GenSlidingAttackMap();

    // Scan outward from the king for pins and slider checks; skip directions in which
    // the opponent has no slider that could move.
    int startDirIndex = 0;
    int endDirIndex = 8;
    if (board->queens[opponentColourIndex].Count() == 0) {
        startDirIndex = board->rooks[opponentColourIndex].Count() > 0 ? 0 : 4;
        endDirIndex = board->bishops[opponentColourIndex].Count() > 0 ? 8 : 4;
    }

    for (int dir = startDirIndex; dir < endDirIndex; dir++) {
        bool isDiagonal = dir > 3;

        int n = Data::numSquaresToEdge[friendlyKingSquare][dir];
        int directionOffset = Data::directionOffsets[dir];
        bool isFriendlyPieceAlongRay = false;
        uint64_t rayMask = 0;

        for (int i = 0; i < n; i++) {
            int squareIndex = friendlyKingSquare + directionOffset * (i + 1);
            rayMask |= Bit(squareIndex);
            int piece = board->Square[squareIndex];

            if (piece != Piece::None) {
                if (Piece::IsColour(piece, friendlyColour)) {
                    if (!isFriendlyPieceAlongRay) {
                        isFriendlyPieceAlongRay = true;
                    } else {
                        // A second friendly piece: neither pin nor check on this ray.
                        break;
                    }
                } else {
                    int pieceType = Piece::PieceType(piece);
                    if ((isDiagonal && Piece::IsBishopOrQueen(pieceType)) ||
                        (!isDiagonal && Piece::IsRookOrQueen(pieceType))) {
                        if (isFriendlyPieceAlongRay) {
                            pinsExistInPosition = true;
                            pinRayBitmask |= rayMask;
                        } else {
                            checkRayBitmask |= rayMask;
                            inDoubleCheck = inCheck;
                            inCheck = true;
                        }
                    }
                    break;
                }
            }
        }
        if (inDoubleCheck) break;
    }

    const PieceList& opponentKnights = board->knights[opponentColourIndex];
    bool isKnightCheck = false;
    opponentKnightAttacks = 0;
    for (int knightIndex = 0; knightIndex < opponentKnights.Count(); knightIndex++) {
        int startSquare = opponentKnights[knightIndex];
        opponentKnightAttacks |= Data::knightAttackBitboards[startSquare];

        if (!isKnightCheck && BitBoardUtility::ContainsSquare(opponentKnightAttacks, friendlyKingSquare)) {
            isKnightCheck = true;
            inDoubleCheck = inCheck;
            inCheck = true;
            checkRayBitmask |= Bit(startSquare);
        }
    }

    const PieceList& opponentPawns = board->pawns[opponentColourIndex];
    opponentPawnAttackMap = 0;
    bool isPawnCheck = false;
    for (int pawnIndex = 0; pawnIndex < opponentPawns.Count(); pawnIndex++) {
        int pawnSquare = opponentPawns[pawnIndex];
        uint64_t pawnAttacks = Data::pawnAttackBitboards[pawnSquare][opponentColourIndex];
        opponentPawnAttackMap |= pawnAttacks;

        if (!isPawnCheck && BitBoardUtility::ContainsSquare(pawnAttacks, friendlyKingSquare)) {
            isPawnCheck = true;
            inDoubleCheck = inCheck;
            inCheck = true;
            checkRayBitmask |= Bit(pawnSquare);
        }
    }

    int enemyKingSquare = board->KingSquare[opponentColourIndex];

    opponentAttackMapNoPawns =
        opponentSlidingAttackMap | opponentKnightAttacks | Data::kingAttackBitboards[enemyKingSquare];
    opponentAttackMap = opponentAttackMapNoPawns | opponentPawnAttackMap;
}

bool MoveGenerator::SquareIsInCheckRay(int square) const {
    return inCheck && ((checkRayBitmask >> square) & 1) != 0;
}

bool MoveGenerator::IsPinned(int square) const {
    return pinsExistInPosition && ((pinRayBitmask >> square) & 1) != 0;
}

bool MoveGenerator::SquareIsAttacked(int square) const { return BitBoardUtility::ContainsSquare(opponentAttackMap, square); }

bool MoveGenerator::HasKingsideCastleRight() const {
    int mask = board->WhiteToMove ? 1 : 4;
    return (board->currentGameState & mask) != 0;
}

bool MoveGenerator::HasQueensideCastleRight() const {
    int mask = board->WhiteToMove ? 2 : 8;
    return (board->currentGameState & mask) != 0;
}

bool MoveGenerator::InCheckAfterEnPassant(int startSquare, int targetSquare, int epCapturedPawnSquare) {
    board->Square[targetSquare] = board->Square[startSquare];
    board->Square[startSquare] = Piece::None;
    board->Square[epCapturedPawnSquare] = Piece::None;

    bool inCheckAfterEpCapture = SquareAttackedAfterEPCapture(epCapturedPawnSquare, startSquare);

    board->Square[targetSquare] = Piece::None;
    board->Square[startSquare] = Piece::Pawn | friendlyColour;
    board->Square[epCapturedPawnSquare] = Piece::Pawn | opponentColour;
    return inCheckAfterEpCapture;
}

bool MoveGenerator::SquareAttackedAfterEPCapture(int epCaptureSquare, int /*capturingPawnStartSquare*/) {
    if (BitBoardUtility::ContainsSquare(opponentAttackMapNoPawns, friendlyKingSquare)) return true;

    // The horizontal discovered check through both pawns.
    int dirIndex = epCaptureSquare < friendlyKingSquare ? 2 : 3;
    for (int i = 0; i < Data::numSquaresToEdge[friendlyKingSquare][dirIndex]; i++) {
        int squareIndex = friendlyKingSquare + Data::directionOffsets[dirIndex] * (i + 1);
        int piece = board->Square[squareIndex];
        if (piece != Piece::None) {
            if (Piece::IsColour(piece, opponentColour) && Piece::IsRookOrQueen(piece)) return true;
            break;
        }
    }

    for (int i = 0; i < 2; i++) {
        int direction = Data::pawnAttackDirections[friendlyColourIndex][i];
        if (Data::numSquaresToEdge[friendlyKingSquare][direction] > 0) {
            int piece = board->Square[friendlyKingSquare + Data::directionOffsets[direction]];
            if (piece == (Piece::Pawn | opponentColour)) return true;
        }
    }
    return false;
}

}  // namespace Chess
