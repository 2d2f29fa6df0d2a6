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
    constexpr Move operator[](int index) const { return _moves[index]; }
    constexpr Move& operator[](int index) { return _moves[index]; }
    constexpr const Move* begin() const { return _moves; }
    constexpr const Move* end() const { return _moves + _count; }
    constexpr Move* begin() { return _moves; }
    constexpr Move* end() { return _moves + _count; }
    constexpr void clear() {
        _count = 0;
        _overflowed = false;
    }
    constexpr void push_back(Move move) {
        if (_count < capacity) {
            _moves[_count++] = move;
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
    Move _moves[capacity];
    int _count = 0;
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

    void Init();
    void CalculateAttackData();
    void GenSlidingAttackMap();
    void UpdateSlidingAttackPiece(int startSquare, int startDirIndex, int endDirIndex);
    void GenerateKingMoves();
    void GenerateSlidingMoves();
    void GenerateSlidingPieceMoves(int startSquare, int startDirIndex, int endDirIndex);
    void GenerateKnightMoves();
    void GeneratePawnMoves();
    void MakePromotionMoves(int fromSquare, int toSquare);
    bool InCheckAfterEnPassant(int startSquare, int targetSquare, int epCapturedPawnSquare);
    bool SquareAttackedAfterEPCapture(int epCaptureSquare, int capturingPawnStartSquare);
    bool IsMovingAlongRay(int rayDir, int startSquare, int targetSquare) const;
    bool SquareIsInCheckRay(int square) const;
    bool IsPinned(int square) const;
    bool SquareIsAttacked(int square) const;
    bool HasKingsideCastleRight() const;
    bool HasQueensideCastleRight() const;
};

}  // namespace Chess
