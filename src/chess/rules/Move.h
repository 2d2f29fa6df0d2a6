#pragma once
// A move in 16 bits: start square in bits 0-5, target square in bits 6-11, flag in
// bits 12-15. The raw value is what the transposition table and the opening book store,
// so this layout must never change. Value 0 (a1 to a1, no flag) is the invalid move.
#include "chess/rules/Piece.h"

#include <cstdint>
#include <string>

namespace Chess {

class Move {
public:
    struct Flag {
        static constexpr int None = 0;
        static constexpr int EnPassantCapture = 1;
        static constexpr int Castling = 2;
        static constexpr int PromoteToQueen = 3;
        static constexpr int PromoteToKnight = 4;
        static constexpr int PromoteToRook = 5;
        static constexpr int PromoteToBishop = 6;
        static constexpr int PawnTwoForward = 7;
    };

    static constexpr uint16_t startSquareMask = 0b0000000000111111;
    static constexpr uint16_t targetSquareMask = 0b0000111111000000;
    static constexpr uint16_t flagMask = 0b1111000000000000;

    constexpr Move() = default;
    constexpr explicit Move(uint16_t moveValue) : moveValue(moveValue) {}
    constexpr Move(int startSquare, int targetSquare)
        : moveValue(static_cast<uint16_t>(startSquare | targetSquare << 6)) {}
    constexpr Move(int startSquare, int targetSquare, int flag)
        : moveValue(static_cast<uint16_t>(startSquare | targetSquare << 6 | flag << 12)) {}

    constexpr int StartSquare() const { return moveValue & startSquareMask; }
    constexpr int TargetSquare() const { return (moveValue & targetSquareMask) >> 6; }
    constexpr int MoveFlag() const { return moveValue >> 12; }
    constexpr bool IsPromotion() const {
        int flag = MoveFlag();
        return flag >= Flag::PromoteToQueen && flag <= Flag::PromoteToBishop;
    }
    constexpr int PromotionPieceType() const {
        switch (MoveFlag()) {
            case Flag::PromoteToQueen:
                return Piece::Queen;
            case Flag::PromoteToKnight:
                return Piece::Knight;
            case Flag::PromoteToRook:
                return Piece::Rook;
            case Flag::PromoteToBishop:
                return Piece::Bishop;
            default:
                return Piece::None;
        }
    }
    constexpr uint16_t Value() const { return moveValue; }
    constexpr bool IsInvalid() const { return moveValue == 0; }

    static constexpr Move InvalidMove() { return Move(); }
    static constexpr bool SameMove(Move a, Move b) { return a.moveValue == b.moveValue; }

    // Start square name, "-", target square name: "e2-e4".
    std::string Name() const;

    friend constexpr bool operator==(Move, Move) = default;

private:
    uint16_t moveValue = 0;
};

}  // namespace Chess
