#pragma once
// Per-square geometry for move generation and evaluation. Every table is computed at
// compile time, so it exists before any reader can see it and is safe to read from
// any thread.
//
// Directions are numbered 0..7: north, south, west, east, north-west, south-east,
// north-east, south-west. 0-3 are the rook directions, 4-7 the bishop directions;
// every ray loop runs in this order.
#include <array>
#include <cstdint>

namespace Chess {

// A short list of destination squares (at most 8) in a fixed order.
struct SquareList {
    uint8_t squares[8] = {};
    uint8_t count = 0;

    constexpr int size() const { return count; }
    constexpr int operator[](int index) const { return squares[index]; }
    constexpr const uint8_t* begin() const { return squares; }
    constexpr const uint8_t* end() const { return squares + count; }
};

namespace detail {

constexpr int Abs(int v) {
    return v < 0 ? -v : v;
}
constexpr int Max(int a, int b) {
    return a > b ? a : b;
}
constexpr int Min(int a, int b) {
    return a < b ? a : b;
}

inline constexpr std::array<int, 8> kDirectionOffsets = {8, -8, -1, 1, 7, -7, 9, -9};

constexpr int ChebyshevDistance(int a, int b) {
    return Max(Abs((a & 7) - (b & 7)), Abs((a >> 3) - (b >> 3)));
}

constexpr std::array<std::array<int, 8>, 64> BuildNumSquaresToEdge() {
    std::array<std::array<int, 8>, 64> table{};
    for (int s = 0; s < 64; s++) {
        int f = s & 7, r = s >> 3;
        int north = 7 - r, south = r, west = f, east = 7 - f;
        table[s] = {north,           south, west, east, Min(north, west), Min(south, east), Min(north, east),
                    Min(south, west)};
    }
    return table;
}

constexpr std::array<SquareList, 64> BuildKnightMoves() {
    constexpr int jumps[8] = {15, 17, -17, -15, 10, -6, 6, -10};
    std::array<SquareList, 64> table{};
    for (int s = 0; s < 64; s++) {
        for (int jump : jumps) {
            int t = s + jump;
            if (t >= 0 && t <= 63 && ChebyshevDistance(s, t) == 2) table[s].squares[table[s].count++] = t;
        }
    }
    return table;
}

constexpr std::array<SquareList, 64> BuildKingMoves() {
    std::array<SquareList, 64> table{};
    for (int s = 0; s < 64; s++) {
        for (int offset : kDirectionOffsets) {
            int t = s + offset;
            if (t >= 0 && t <= 63 && ChebyshevDistance(s, t) == 1) table[s].squares[table[s].count++] = t;
        }
    }
    return table;
}

constexpr std::array<uint64_t, 64> ToBitboards(const std::array<SquareList, 64>& lists) {
    std::array<uint64_t, 64> table{};
    for (int s = 0; s < 64; s++)
        for (int t : lists[s]) table[s] |= uint64_t{1} << t;
    return table;
}

constexpr std::array<std::array<uint64_t, 2>, 64> BuildPawnAttacks() {
    std::array<std::array<uint64_t, 2>, 64> table{};
    for (int s = 0; s < 64; s++) {
        int f = s & 7;
        if (f > 0 && s <= 55) table[s][0] |= uint64_t{1} << (s + 7);
        if (f < 7 && s <= 55) table[s][0] |= uint64_t{1} << (s + 9);
        if (f > 0 && s >= 8) table[s][1] |= uint64_t{1} << (s - 9);
        if (f < 7 && s >= 8) table[s][1] |= uint64_t{1} << (s - 7);
    }
    return table;
}

constexpr std::array<int, 127> BuildDirectionLookup() {
    std::array<int, 127> table{};
    for (int d = -63; d <= 63; d++) {
        int a = Abs(d);
        int offset = a % 9 == 0 ? 9 : a % 8 == 0 ? 8 : a % 7 == 0 ? 7 : 1;
        int sign = d > 0 ? 1 : d < 0 ? -1 : 0;
        table[d + 63] = offset * sign;
    }
    return table;
}

constexpr std::array<std::array<int, 64>, 64> BuildOrthogonalDistance() {
    std::array<std::array<int, 64>, 64> table{};
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) table[a][b] = Abs((a & 7) - (b & 7)) + Abs((a >> 3) - (b >> 3));
    return table;
}

constexpr std::array<int, 64> BuildCentreManhattanDistance() {
    std::array<int, 64> table{};
    for (int s = 0; s < 64; s++) {
        int f = s & 7, r = s >> 3;
        table[s] = Max(3 - f, f - 4) + Max(3 - r, r - 4);
    }
    return table;
}

}  // namespace detail

struct PrecomputedMoveData {
    // Offsets of directions 0..7 (N, S, W, E, NW, SE, NE, SW).
    static constexpr std::array<int, 8> directionOffsets = detail::kDirectionOffsets;
    // [square][direction]: squares from the square to the board edge in that direction.
    static constexpr std::array<std::array<int, 8>, 64> numSquaresToEdge = detail::BuildNumSquaresToEdge();
    // Knight destinations in the jump order 15, 17, -17, -15, 10, -6, 6, -10.
    static constexpr std::array<SquareList, 64> knightMoves = detail::BuildKnightMoves();
    // King destinations in direction order.
    static constexpr std::array<SquareList, 64> kingMoves = detail::BuildKingMoves();
    // [colourIndex]: direction indexes of pawn captures (white NW, NE; black SW, SE).
    static constexpr std::array<std::array<uint8_t, 2>, 2> pawnAttackDirections = {{{4, 6}, {7, 5}}};
    // Entry d + 63 for d = target - start: the direction offset whose multiples could
    // join the squares (9, 8, 7 or 1 with the sign of d; board edges are ignored).
    static constexpr std::array<int, 127> directionLookup = detail::BuildDirectionLookup();
    static constexpr std::array<uint64_t, 64> kingAttackBitboards = detail::ToBitboards(kingMoves);
    static constexpr std::array<uint64_t, 64> knightAttackBitboards = detail::ToBitboards(knightMoves);
    // [square][colourIndex]: squares a pawn of that colour on the square attacks.
    static constexpr std::array<std::array<uint64_t, 2>, 64> pawnAttackBitboards = detail::BuildPawnAttacks();
    // [a][b]: |file difference| + |rank difference|.
    static constexpr std::array<std::array<int, 64>, 64> orthogonalDistance =
        detail::BuildOrthogonalDistance();
    // 0 on the four centre squares, 6 in the corners.
    static constexpr std::array<int, 64> centreManhattanDistance = detail::BuildCentreManhattanDistance();

    static constexpr int NumRookMovesToReachSquare(int startSquare, int targetSquare) {
        return orthogonalDistance[startSquare][targetSquare];
    }
};

}  // namespace Chess
