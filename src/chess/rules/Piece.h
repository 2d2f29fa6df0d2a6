#pragma once
// Piece codes: type in bits 0-2, colour in bits 3-4, 0 for an empty square.
// The bit tests below depend on this exact numbering (type 4 is never used).

namespace Chess {

struct Piece {
    static constexpr int None = 0;
    static constexpr int King = 1;
    static constexpr int Pawn = 2;
    static constexpr int Knight = 3;
    static constexpr int Bishop = 5;
    static constexpr int Rook = 6;
    static constexpr int Queen = 7;

    static constexpr int White = 8;
    static constexpr int Black = 16;

    static constexpr int typeMask = 0b00111;
    static constexpr int whiteMask = 0b01000;
    static constexpr int blackMask = 0b10000;
    static constexpr int colourMask = whiteMask | blackMask;

    static constexpr int PieceType(int piece) { return piece & typeMask; }
    static constexpr int Colour(int piece) { return piece & colourMask; }
    static constexpr bool IsColour(int piece, int colour) { return (piece & colourMask) == colour; }
    static constexpr bool IsSlidingPiece(int piece) { return (piece & 0b100) != 0; }
    static constexpr bool IsRookOrQueen(int piece) { return (piece & 0b110) == 0b110; }
    static constexpr bool IsBishopOrQueen(int piece) { return (piece & 0b101) == 0b101; }
};

}  // namespace Chess
