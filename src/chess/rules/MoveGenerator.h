#pragma once
// Strictly legal move generation without trial moves: pins, checks and attacked
// squares are worked out from the king outward first, then every candidate is filtered
// against those masks.
//
// Generation order is part of the contract (the search sorts stably over it): king,
// then rooks, bishops and queens, then knights, then pawns; each kind in piece-list
// order, destinations in table order.
#include "chess/rules/Board.h"
#include "chess/rules/Move.h"
#include "chess/rules/PrecomputedMoveData.h"

#include <cstdint>

namespace Chess {

// A fixed-capacity list of moves owned by the caller: no heap allocation. 218 is the
// largest number of legal moves of any reachable position; positions from outside
// that would exceed it keep the first 218 and set `overflowed`, so memory beyond the
// list is never touched.
class MoveList {
public:
    static constexpr int capacity = 218;

    constexpr int size() const { return _count; }
    constexpr int Count() const { return _count; }
    constexpr bool empty() const { return _count == 0; }
    constexpr bool overflowed() const { return _overflowed; }
    Move operator[](int index) const { return _storage.moves[index]; }
    Move& operator[](int index) { return _storage.moves[index]; }
    const Move* begin() const { return _storage.moves; }
    const Move* end() const { return _storage.moves + _count; }
    Move* begin() { return _storage.moves; }
    Move* end() { return _storage.moves + _count; }
    constexpr void clear() {
        _count = 0;
        _overflowed = false;
    }
    void push_back(Move move) {
        if (_count < capacity) {
            _storage.moves[_count++] = move;
        } else {
            _overflowed = true;
        }
    }
    bool Contains(Move move) const {
        for (Move m : *this)
            if (m == move) return true;
        return false;
    }

private:
    friend class MoveGenerator;
    // Room past the capacity, so the generator can write a whole piece's moves before
    // it checks the count (at most 27 for a queen).
    static constexpr int slack = 32;
    // Entries past the count are never read, so the storage is left uninitialised
    // (a list is created at every search node).
    union Storage {
        Storage() {}
        Move moves[capacity + slack];
    } _storage;
    // 16 bits on purpose: a store to it cannot alias the int squares the generator reads.
    uint16_t _count = 0;
    bool _overflowed = false;
};

class MoveGenerator {
public:
    enum class PromotionMode : int32_t { All = 0, QueenOnly = 1, QueenAndKnight = 2 };

    // Which promotion pieces a pawn reaching the last rank produces.
    PromotionMode promotionsToGenerate = PromotionMode::All;

    // Describe the board of the last GenerateMoves call until the next one.
    bool inCheck = false;
    uint64_t opponentAttackMap = 0;
    uint64_t opponentPawnAttackMap = 0;

    // All legal moves of the side to move; with includeQuietMoves false only captures,
    // en-passant captures and capturing promotions. The board is only read (the
    // en-passant test edits three squares and restores them).
    MoveList GenerateMoves(Board& board, bool includeQuietMoves = true);
    // The same into a list of the caller's (cleared first).
    void GenerateMoves(Board& board, MoveList& moves, bool includeQuietMoves = true);

    bool InCheck() const { return inCheck; }

private:
    MoveList* moves = nullptr;
    Board* board = nullptr;
    // The result list's storage and count while a call runs (kept in locals of the
    // generator, written back at the end).
    Move* _out = nullptr;
    int _numMoves = 0;
    bool isWhiteToMove = true;
    int friendlyColour = 0;
    int opponentColour = 0;
    int friendlyKingSquare = 0;
    int friendlyColourIndex = 0;
    int opponentColourIndex = 0;
    bool inDoubleCheck = false;
    bool pinsExistInPosition = false;
    uint64_t checkRayBitmask = 0;
    uint64_t pinRayBitmask = 0;
    uint64_t opponentKnightAttacks = 0;
    uint64_t opponentSlidingAttackMap = 0;
    uint64_t opponentAttackMapNoPawns = 0;
    bool genQuiets = true;
    // Occupancy of the board of the current call, from its piece lists.
    uint64_t _friendlyPieces = 0;
    uint64_t _opponentPieces = 0;
    uint64_t _allPieces = 0;
    // Opponent rooks and queens, bishops and queens.
    uint64_t _orthogonalSliders = 0;
    uint64_t _diagonalSliders = 0;

    void Init();
    void CalculateAttackData();
    void GenSlidingAttackMap();
    void GenerateKingMoves();
    void GenerateSlidingMoves();
    void GenerateSlidingPieceMoves(int startSquare, int startDirIndex, int endDirIndex);
    void GenerateKnightMoves();
    void GeneratePawnMoves();
    void MakePromotionMoves(int fromSquare, int toSquare);
    bool InCheckAfterEnPassant(int startSquare, int targetSquare, int epCapturedPawnSquare);
    bool SquareAttackedAfterEPCapture(int epCaptureSquare, int capturingPawnStartSquare);
    // Small tests used in every loop; defined here so they always inline.
    bool IsMovingAlongRay(int rayDir, int startSquare, int targetSquare) const {
        int moveDir = PrecomputedMoveData::directionLookup[targetSquare - startSquare + 63];
        return rayDir == moveDir || -rayDir == moveDir;
    }
    bool SquareIsInCheckRay(int square) const { return inCheck && ((checkRayBitmask >> square) & 1) != 0; }
    bool IsPinned(int square) const { return pinsExistInPosition && ((pinRayBitmask >> square) & 1) != 0; }
    bool SquareIsAttacked(int square) const { return ((opponentAttackMap >> square) & 1) != 0; }
    bool HasKingsideCastleRight() const {
        return (board->currentGameState & (board->WhiteToMove ? 1 : 4)) != 0;
    }
    bool HasQueensideCastleRight() const {
        return (board->currentGameState & (board->WhiteToMove ? 2 : 8)) != 0;
    }
};

}  // namespace Chess
