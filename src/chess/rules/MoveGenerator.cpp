#include "chess/rules/MoveGenerator.h"

#include "chess/rules/BitBoardUtility.h"
#include "chess/rules/BoardRepresentation.h"
#include "chess/rules/PrecomputedMoveData.h"

#include <bit>

// The rules below are those of walks along rays, square by square, from each piece
// and from the king, but most are answered with bitboards: a ray from a square, cut after its
// first occupied square, is the set of squares such a walk visits. Moves are still
// emitted piece by piece, direction by direction, outward, so the order is that of
// the walks.

namespace Chess {
namespace {
using Data = PrecomputedMoveData;

constexpr uint64_t Bit(int square) {
    return uint64_t{1} << square;
}

constexpr uint64_t kNotFileA = 0xFEFEFEFEFEFEFEFEull;
constexpr uint64_t kNotFileH = 0x7F7F7F7F7F7F7F7Full;

// [direction][square]: the squares from the square (exclusive) to the edge.
constexpr std::array<std::array<uint64_t, 64>, 8> BuildRays() {
    std::array<std::array<uint64_t, 64>, 8> rays{};
    for (int dir = 0; dir < 8; dir++) {
        for (int square = 0; square < 64; square++) {
            for (int n = 1; n <= Data::numSquaresToEdge[square][dir]; n++) {
                rays[dir][square] |= Bit(square + Data::directionOffsets[dir] * n);
            }
        }
    }
    return rays;
}
constexpr std::array<std::array<uint64_t, 64>, 8> kRays = BuildRays();

// The same by square first: the eight rays from one square.
constexpr std::array<std::array<uint64_t, 8>, 64> BuildRayTables() {
    std::array<std::array<uint64_t, 8>, 64> tables{};
    for (int square = 0; square < 64; square++)
        for (int dir = 0; dir < 8; dir++) tables[square][dir] = kRays[dir][square];
    return tables;
}
constexpr std::array<std::array<uint64_t, 8>, 64> kRayTables = BuildRayTables();

// Directions whose offset is positive run toward higher squares.
constexpr bool IsAscending(int dir) {
    return Data::directionOffsets[dir] > 0;
}

// The square of `squares` met first when walking outward in direction `dir`.
inline int FirstAlongRay(int dir, uint64_t squares) {
    return IsAscending(dir) ? std::countr_zero(squares) : 63 - std::countl_zero(squares);
}

// Squares a walk from `square` in `dir` visits: up to and including the first
// occupied one. Without a blocker the cut falls on the board's corner square beyond
// which every ray in that direction is empty, so no branch is needed.
inline uint64_t RayUntilBlocked(int dir, int square, uint64_t occupied) {
    uint64_t ray = kRays[dir][square];
    uint64_t blockers = ray & occupied;
    int cut =
        IsAscending(dir) ? std::countr_zero(blockers | Bit(63)) : 63 - std::countl_zero(blockers | Bit(0));
    return ray ^ kRays[dir][cut];
}

inline uint64_t PieceSquares(const PieceList& list) {
    uint64_t squares = 0;
    for (int i = 0; i < list.numPieces; i++) squares |= Bit(list.occupiedSquares[i]);
    return squares;
}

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
    if (_numMoves > MoveList::capacity) {
        _numMoves = MoveList::capacity;
        list._overflowed = true;
    }
    list._count = static_cast<uint16_t>(_numMoves);
    moves = nullptr;
    _out = nullptr;
}

// Keeps the count within the list's capacity after each piece; the slack behind the
// storage absorbs what one piece wrote past it.
#define CHESS_CLAMP_MOVE_COUNT()              \
    do {                                      \
        if (_numMoves > MoveList::capacity) { \
            _numMoves = MoveList::capacity;   \
            moves->_overflowed = true;        \
        }                                     \
    } while (false)

void MoveGenerator::Init() {
    moves->clear();
    _out = moves->_storage.moves;
    _numMoves = 0;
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

    _friendlyPieces = board->Occupancy(friendlyColourIndex);
    _opponentPieces = board->Occupancy(opponentColourIndex);
    _allPieces = _friendlyPieces | _opponentPieces;
}

void MoveGenerator::GenerateKingMoves() {
    // Steps onto friendly pieces and attacked squares are out; so are quiet steps when
    // only captures are wanted, and quiet steps along a check ray (the ray goes on
    // through the king).
    uint64_t allowed = ~_friendlyPieces & ~opponentAttackMap;
    if (!genQuiets) allowed &= _opponentPieces;
    if (inCheck) allowed &= ~(checkRayBitmask & ~_opponentPieces);

    const bool mayCastle =
        !inCheck && (board->currentGameState & (board->WhiteToMove ? 0b0011 : 0b1100)) != 0;
    Move* out = _out;
    int n = _numMoves;
    const SquareList& targets = Data::kingMoves[friendlyKingSquare];
    for (int i = 0; i < targets.size(); i++) {
        int targetSquare = targets[i];
        int legal = static_cast<int>((allowed >> targetSquare) & 1);
        out[n] = Move(friendlyKingSquare, targetSquare);
        n += legal;

        // Castling only follows a legal quiet step onto the square the king passes.
        if (mayCastle && legal && !(_opponentPieces & Bit(targetSquare))) {
            if ((targetSquare == BoardRepresentation::f1 || targetSquare == BoardRepresentation::f8) &&
                HasKingsideCastleRight()) {
                int castleKingsideSquare = targetSquare + 1;
                if (!(_allPieces & Bit(castleKingsideSquare)) && !SquareIsAttacked(castleKingsideSquare)) {
                    out[n++] = Move(friendlyKingSquare, castleKingsideSquare, Move::Flag::Castling);
                }
            } else if ((targetSquare == BoardRepresentation::d1 || targetSquare == BoardRepresentation::d8) &&
                       HasQueensideCastleRight()) {
                int castleQueensideSquare = targetSquare - 1;
                if (!(_allPieces & (Bit(castleQueensideSquare) | Bit(castleQueensideSquare - 1))) &&
                    !SquareIsAttacked(castleQueensideSquare)) {
                    out[n++] = Move(friendlyKingSquare, castleQueensideSquare, Move::Flag::Castling);
                }
            }
        }
    }
    _numMoves = n;
}

void MoveGenerator::GenerateSlidingMoves() {
    const PieceList& rooks = board->rooks[friendlyColourIndex];
    for (int i = 0; i < rooks.Count(); i++) GenerateSlidingPieceMoves(rooks[i], 0, 4);

    const PieceList& bishops = board->bishops[friendlyColourIndex];
    for (int i = 0; i < bishops.Count(); i++) GenerateSlidingPieceMoves(bishops[i], 4, 8);

    const PieceList& queens = board->queens[friendlyColourIndex];
    for (int i = 0; i < queens.Count(); i++) GenerateSlidingPieceMoves(queens[i], 0, 8);
}

namespace {

// What a sliding piece's walks need to know of the current call.
struct SlideContext {
    uint64_t allPieces;
    uint64_t allowed;  // not friendly; with captures only, opponent pieces only
    uint64_t opponentPieces;
    uint64_t checkRay;
    bool inCheck;
    bool genQuiets;
    int pinDirection;  // direction offset of the piece's pin, or 0 when not pinned
};

// Emits the moves to `targets`, nearest square first along the walk's direction.
template <int Dir>
inline int EmitAlongRay(int square, uint64_t targets, Move* out, int n) {
    if constexpr (IsAscending(Dir)) {
        while (targets != 0) {
            out[n++] = Move(square, std::countr_zero(targets));
            targets &= targets - 1;
        }
    } else {
        while (targets != 0) {
            int targetSquare = 63 - std::countl_zero(targets);
            out[n++] = Move(square, targetSquare);
            targets ^= Bit(targetSquare);
        }
    }
    return n;
}

// The moves of one walk from `square` in direction Dir, outward, appended at out[n].
template <int Dir>
inline int SlideMoves(const SlideContext& c, int square, Move* out, int n) {
    constexpr int offset = Data::directionOffsets[Dir];
    if (c.pinDirection != 0 && c.pinDirection != offset && c.pinDirection != -offset) return n;

    uint64_t targets = RayUntilBlocked(Dir, square, c.allPieces);
    if (c.inCheck) {
        // Only the first square on the check ray counts, and it ends the walk.
        targets &= ~(c.allPieces & ~c.opponentPieces) & c.checkRay;
        if (targets == 0) return n;
        targets = Bit(FirstAlongRay(Dir, targets));
        if (!c.genQuiets) targets &= c.opponentPieces;
    } else {
        targets &= c.allowed;
    }

    return EmitAlongRay<Dir>(square, targets, out, n);
}

template <int... Dirs>
inline int SlideMovesAll(const SlideContext& c, int square, Move* out, int n) {
    ((n = SlideMoves<Dirs>(c, square, out, n)), ...);
    return n;
}

// The common case: not pinned, not in check; every walk keeps its allowed squares.
template <int Dir>
inline int FreeSlideMoves(int square, uint64_t allPieces, uint64_t allowed, Move* out, int n) {
    uint64_t targets = RayUntilBlocked(Dir, square, allPieces) & allowed;
    return EmitAlongRay<Dir>(square, targets, out, n);
}

template <int... Dirs>
inline int FreeSlideMovesAll(int square, uint64_t allPieces, uint64_t allowed, Move* out, int n) {
    ((n = FreeSlideMoves<Dirs>(square, allPieces, allowed, out, n)), ...);
    return n;
}

}  // namespace

void MoveGenerator::GenerateSlidingPieceMoves(int startSquare, int startDirIndex, int endDirIndex) {
    bool isPinned = IsPinned(startSquare);

    // A pinned piece can never block or capture a checker.
    if (inCheck && isPinned) return;

    if (!isPinned && !inCheck) {
        uint64_t allowed = ~_friendlyPieces & (genQuiets ? ~uint64_t{0} : _opponentPieces);
        int n = _numMoves;
        if (startDirIndex == 0 && endDirIndex == 4) {
            n = FreeSlideMovesAll<0, 1, 2, 3>(startSquare, _allPieces, allowed, _out, n);
        } else if (startDirIndex == 4) {
            n = FreeSlideMovesAll<4, 5, 6, 7>(startSquare, _allPieces, allowed, _out, n);
        } else {
            n = FreeSlideMovesAll<0, 1, 2, 3, 4, 5, 6, 7>(startSquare, _allPieces, allowed, _out, n);
        }
        _numMoves = n;
        CHESS_CLAMP_MOVE_COUNT();
        return;
    }

    SlideContext context{_allPieces,
                         ~_friendlyPieces & (genQuiets ? ~uint64_t{0} : _opponentPieces),
                         _opponentPieces,
                         checkRayBitmask,
                         inCheck,
                         genQuiets,
                         isPinned ? Data::directionLookup[startSquare - friendlyKingSquare + 63] : 0};
    int n = _numMoves;
    if (startDirIndex == 0 && endDirIndex == 4) {
        n = SlideMovesAll<0, 1, 2, 3>(context, startSquare, _out, n);
    } else if (startDirIndex == 4) {
        n = SlideMovesAll<4, 5, 6, 7>(context, startSquare, _out, n);
    } else {
        n = SlideMovesAll<0, 1, 2, 3, 4, 5, 6, 7>(context, startSquare, _out, n);
    }
    _numMoves = n;
    CHESS_CLAMP_MOVE_COUNT();
}

void MoveGenerator::GenerateKnightMoves() {
    const PieceList& myKnights = board->knights[friendlyColourIndex];
    uint64_t allowed = ~_friendlyPieces;
    if (!genQuiets) allowed &= _opponentPieces;
    if (inCheck) allowed &= checkRayBitmask;

    for (int i = 0; i < myKnights.Count(); i++) {
        int startSquare = myKnights[i];

        // A pinned knight can never move along its pin.
        if (IsPinned(startSquare)) continue;

        uint64_t targets = Data::knightAttackBitboards[startSquare] & allowed;
        if (targets == 0) continue;
        Move* out = _out;
        int n = _numMoves;
        // Destinations in table order; written unconditionally, counted when allowed.
        const SquareList& table = Data::knightMoves[startSquare];
        for (int knightMoveIndex = 0; knightMoveIndex < table.size(); knightMoveIndex++) {
            int targetSquare = table[knightMoveIndex];
            out[n] = Move(startSquare, targetSquare);
            n += static_cast<int>((targets >> targetSquare) & 1);
        }
        _numMoves = n;
        CHESS_CLAMP_MOVE_COUNT();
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

    const uint64_t empty = ~_allPieces;
    const auto& captureDirections = Data::pawnAttackDirections[friendlyColourIndex];
    const int captureOffset0 = Data::directionOffsets[captureDirections[0]];
    const int captureOffset1 = Data::directionOffsets[captureDirections[1]];
    // Squares a move must reach: anywhere, or the check ray when in check.
    const uint64_t answersCheck = inCheck ? checkRayBitmask : ~uint64_t{0};
    // Pawns that need the step-by-step rules below: pinned ones, those one step from
    // promotion, and those next to the en-passant square.
    uint64_t special = pinsExistInPosition ? pinRayBitmask : 0;
    special |= uint64_t{0xFF} << (8 * finalRankBeforePromotion);
    if (enPassantSquare >= 0) special |= Data::pawnAttackBitboards[enPassantSquare][opponentColourIndex];

    // Targets of all pawns at once, for the common case below.
    const uint64_t pawnSquares = PieceSquares(myPawns);
    const bool white = friendlyColourIndex == Board::WhiteIndex;
    auto forward = [white](uint64_t squares, int shift) {
        return white ? squares << shift : squares >> shift;
    };
    uint64_t pushTargets = 0;
    uint64_t doublePushTargets = 0;
    if (genQuiets) {
        uint64_t singles = forward(pawnSquares, 8) & empty;
        uint64_t thirdRank = white ? uint64_t{0xFF} << 16 : uint64_t{0xFF} << 40;
        doublePushTargets = forward(singles & thirdRank, 8) & empty & answersCheck;
        pushTargets = singles & answersCheck;
    }
    // White takes north-west then north-east, black south-west then south-east.
    const uint64_t captureFrom0 = pawnSquares & kNotFileA;
    const uint64_t captureFrom1 = pawnSquares & kNotFileH;
    const uint64_t captureTargets0 =
        (white ? captureFrom0 << 7 : captureFrom0 >> 9) & _opponentPieces & answersCheck;
    const uint64_t captureTargets1 =
        (white ? captureFrom1 << 9 : captureFrom1 >> 7) & _opponentPieces & answersCheck;

    for (int i = 0; i < myPawns.Count(); i++) {
        int startSquare = myPawns[i];
        int rank = BoardRepresentation::RankIndex(startSquare);

        if (!((special >> startSquare) & 1)) {
            // The common case, without branches: every candidate is written and counted
            // when its target is in the sets above. Each set is a shift of the pawns, so
            // a target bit stands for exactly one pawn. Targets are on the board (the
            // pawn is not on its last two ranks).
            int one = startSquare + pawnOffset;
            int two = (one + pawnOffset) & 63;
            int capture0 = (startSquare + captureOffset0) & 63;
            int capture1 = (startSquare + captureOffset1) & 63;
            Move* out = _out;
            int n = _numMoves;
            out[n] = Move(startSquare, one);
            n += static_cast<int>((pushTargets >> one) & 1);
            out[n] = Move(startSquare, two, Move::Flag::PawnTwoForward);
            n += static_cast<int>((doublePushTargets >> two) & 1);
            out[n] = Move(startSquare, capture0);
            n += static_cast<int>((captureTargets0 >> capture0) & 1);
            out[n] = Move(startSquare, capture1);
            n += static_cast<int>((captureTargets1 >> capture1) & 1);
            _numMoves = n;
            CHESS_CLAMP_MOVE_COUNT();
            continue;
        }

        bool oneStepFromPromotion = rank == finalRankBeforePromotion;
        bool isPinned = IsPinned(startSquare);

        if (genQuiets) {
            int squareOneForward = startSquare + pawnOffset;

            if (empty & Bit(squareOneForward)) {
                // Pinned pawns may only push along the pin (a vertical one).
                if (!isPinned || IsMovingAlongRay(pawnOffset, startSquare, friendlyKingSquare)) {
                    if (!inCheck || SquareIsInCheckRay(squareOneForward)) {
                        if (oneStepFromPromotion) {
                            MakePromotionMoves(startSquare, squareOneForward);
                        } else {
                            _out[_numMoves++] = Move(startSquare, squareOneForward);
                        }
                    }

                    if (rank == startRank) {
                        int squareTwoForward = squareOneForward + pawnOffset;
                        if (empty & Bit(squareTwoForward)) {
                            if (!inCheck || SquareIsInCheckRay(squareTwoForward)) {
                                _out[_numMoves++] =
                                    Move(startSquare, squareTwoForward, Move::Flag::PawnTwoForward);
                            }
                        }
                    }
                }
            }
        }

        for (int j = 0; j < 2; j++) {
            int direction = captureDirections[j];
            if (Data::numSquaresToEdge[startSquare][direction] == 0) continue;

            int pawnCaptureDir = Data::directionOffsets[direction];
            int targetSquare = startSquare + pawnCaptureDir;

            if (isPinned && !IsMovingAlongRay(pawnCaptureDir, friendlyKingSquare, startSquare)) continue;

            if (_opponentPieces & Bit(targetSquare)) {
                if (inCheck && !SquareIsInCheckRay(targetSquare)) continue;
                if (oneStepFromPromotion) {
                    MakePromotionMoves(startSquare, targetSquare);
                } else {
                    _out[_numMoves++] = Move(startSquare, targetSquare);
                }
            }

            // The en-passant test replaces the check-ray test, so a checking pawn can be
            // taken en passant.
            if (targetSquare == enPassantSquare) {
                int epCapturedPawnSquare = targetSquare + (board->WhiteToMove ? -8 : 8);
                if (!InCheckAfterEnPassant(startSquare, targetSquare, epCapturedPawnSquare)) {
                    _out[_numMoves++] = Move(startSquare, targetSquare, Move::Flag::EnPassantCapture);
                }
            }
        }
        CHESS_CLAMP_MOVE_COUNT();
    }
}

void MoveGenerator::MakePromotionMoves(int fromSquare, int toSquare) {
    _out[_numMoves++] = Move(fromSquare, toSquare, Move::Flag::PromoteToQueen);
    if (promotionsToGenerate == PromotionMode::All) {
        _out[_numMoves++] = Move(fromSquare, toSquare, Move::Flag::PromoteToKnight);
        _out[_numMoves++] = Move(fromSquare, toSquare, Move::Flag::PromoteToRook);
        _out[_numMoves++] = Move(fromSquare, toSquare, Move::Flag::PromoteToBishop);
    } else if (promotionsToGenerate == PromotionMode::QueenAndKnight) {
        _out[_numMoves++] = Move(fromSquare, toSquare, Move::Flag::PromoteToKnight);
    }
}

namespace {

// Occluded fills: every slider of `gen` spreads over the squares of `open` in one
// direction (all pieces at once), the usual shift-and-mask fills; then one more step
// reaches the blocking square. The union is the attack map, which does not depend on
// the order in which pieces are visited.
constexpr uint64_t ShiftFill(uint64_t gen, uint64_t open, int shift, uint64_t wrapMask) {
    open &= wrapMask;
    auto step = [](uint64_t b, int s) { return s > 0 ? b << s : b >> -s; };
    gen |= open & step(gen, shift);
    open &= step(open, shift);
    gen |= open & step(gen, 2 * shift);
    open &= step(open, 2 * shift);
    gen |= open & step(gen, 4 * shift);
    return step(gen, shift) & wrapMask;
}

inline uint64_t OrthogonalAttacks(uint64_t sliders, uint64_t open) {
    return ShiftFill(sliders, open, 8, ~uint64_t{0}) | ShiftFill(sliders, open, -8, ~uint64_t{0}) |
           ShiftFill(sliders, open, 1, kNotFileA) | ShiftFill(sliders, open, -1, kNotFileH);
}

inline uint64_t DiagonalAttacks(uint64_t sliders, uint64_t open) {
    return ShiftFill(sliders, open, 9, kNotFileA) | ShiftFill(sliders, open, -7, kNotFileA) |
           ShiftFill(sliders, open, 7, kNotFileH) | ShiftFill(sliders, open, -9, kNotFileH);
}

}  // namespace

void MoveGenerator::GenSlidingAttackMap() {
    // The rays pass through the friendly king, so it cannot step back along them.
    const uint64_t open = ~(_allPieces & ~Bit(friendlyKingSquare));
    const int opponent = opponentColourIndex;
    const uint64_t queens = PieceSquares(board->queens[opponent]);
    _orthogonalSliders = queens | PieceSquares(board->rooks[opponent]);
    _diagonalSliders = queens | PieceSquares(board->bishops[opponent]);
    opponentSlidingAttackMap =
        OrthogonalAttacks(_orthogonalSliders, open) | DiagonalAttacks(_diagonalSliders, open);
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

    // A ray without an opponent slider that moves along it holds neither pin nor
    // check, so its walk can be skipped.
    const uint64_t orthogonalSliders = _orthogonalSliders;
    const uint64_t diagonalSliders = _diagonalSliders;

    const std::array<uint64_t, 8>& kingRays = kRayTables[friendlyKingSquare];
    unsigned candidateDirs = 0;
    for (int dir = 0; dir < 4; dir++)
        candidateDirs |= static_cast<unsigned>((kingRays[dir] & orthogonalSliders) != 0) << dir;
    for (int dir = 4; dir < 8; dir++)
        candidateDirs |= static_cast<unsigned>((kingRays[dir] & diagonalSliders) != 0) << dir;
    candidateDirs &= ((1u << endDirIndex) - 1) & ~((1u << startDirIndex) - 1);

    const int* squares = board->Square;
    for (; candidateDirs != 0 && !inDoubleCheck; candidateDirs &= candidateDirs - 1) {
        int dir = std::countr_zero(candidateDirs);
        bool isDiagonal = dir > 3;
        uint64_t ray = kingRays[dir];
        uint64_t blockers = ray & _allPieces;
        if (blockers == 0) continue;

        int first = FirstAlongRay(dir, blockers);
        int firstPiece = squares[first];
        int pieceSquare = first;
        bool isFriendlyPieceAlongRay = false;
        if (Piece::IsColour(firstPiece, friendlyColour)) {
            // Look behind the friendly piece for a pinner.
            uint64_t behind = blockers & kRays[dir][first];
            if (behind == 0) continue;
            pieceSquare = FirstAlongRay(dir, behind);
            if (Piece::IsColour(squares[pieceSquare], friendlyColour)) continue;
            isFriendlyPieceAlongRay = true;
        }
        int pieceType = Piece::PieceType(squares[pieceSquare]);
        if ((isDiagonal && Piece::IsBishopOrQueen(pieceType)) ||
            (!isDiagonal && Piece::IsRookOrQueen(pieceType))) {
            // The squares from the king (exclusive) up to and including the piece.
            uint64_t rayMask = ray ^ kRays[dir][pieceSquare];
            if (isFriendlyPieceAlongRay) {
                pinsExistInPosition = true;
                pinRayBitmask |= rayMask;
            } else {
                checkRayBitmask |= rayMask;
                inDoubleCheck = inCheck;
                inCheck = true;
            }
        }
    }

    const PieceList& opponentKnights = board->knights[opponentColourIndex];
    bool isKnightCheck = false;
    uint64_t knightAttacks = 0;
    for (int knightIndex = 0; knightIndex < opponentKnights.Count(); knightIndex++) {
        int startSquare = opponentKnights[knightIndex];
        knightAttacks |= Data::knightAttackBitboards[startSquare];

        if (!isKnightCheck && BitBoardUtility::ContainsSquare(knightAttacks, friendlyKingSquare)) {
            isKnightCheck = true;
            inDoubleCheck = inCheck;
            inCheck = true;
            checkRayBitmask |= Bit(startSquare);
        }
    }
    opponentKnightAttacks = knightAttacks;

    const PieceList& opponentPawns = board->pawns[opponentColourIndex];
    uint64_t pawnAttackMap = 0;
    bool isPawnCheck = false;
    for (int pawnIndex = 0; pawnIndex < opponentPawns.Count(); pawnIndex++) {
        int pawnSquare = opponentPawns[pawnIndex];
        uint64_t pawnAttacks = Data::pawnAttackBitboards[pawnSquare][opponentColourIndex];
        pawnAttackMap |= pawnAttacks;

        if (!isPawnCheck && BitBoardUtility::ContainsSquare(pawnAttacks, friendlyKingSquare)) {
            isPawnCheck = true;
            inDoubleCheck = inCheck;
            inCheck = true;
            checkRayBitmask |= Bit(pawnSquare);
        }
    }
    opponentPawnAttackMap = pawnAttackMap;

    int enemyKingSquare = board->KingSquare[opponentColourIndex];

    opponentAttackMapNoPawns =
        opponentSlidingAttackMap | opponentKnightAttacks | Data::kingAttackBitboards[enemyKingSquare];
    opponentAttackMap = opponentAttackMapNoPawns | opponentPawnAttackMap;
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

#undef CHESS_CLAMP_MOVE_COUNT

}  // namespace Chess
