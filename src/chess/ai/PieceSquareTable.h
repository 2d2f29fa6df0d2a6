#pragma once
// Piece-square values in centipawns. Each table is written from its owner's point of
// view: index = file + 8 * row, row 0 being the far rank (rank 8 for white, rank 1 for
// black). The tables are not mirrored left to right for black.
#include <array>

namespace Chess {

class PieceSquareTable {
public:
    using Table = std::array<int, 64>;

    static const Table pawns;
    static const Table knights;
    static const Table bishops;
    static const Table rooks;
    static const Table queens;
    static const Table kingMiddle;
    // Not read by the evaluation; kept with the set for tools and later tuning.
    static const Table kingEnd;

    static int Read(const Table& table, int square, bool isWhite) {
        if (isWhite) {
            const int file = square & 7;
            const int rank = square >> 3;
            square = file + 8 * (7 - rank);
        }
        return table[square];
    }
};

}  // namespace Chess
