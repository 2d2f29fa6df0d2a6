#pragma once
// Bitboards use bit n for square n (bit 0 = a1) throughout.
#include <cstdint>

namespace Chess {

struct BitBoardUtility {
    static constexpr bool ContainsSquare(uint64_t bitboard, int square) {
        return ((bitboard >> square) & 1) != 0;
    }
};

}  // namespace Chess
