#pragma once

namespace Chess {

// A square as file (0 = a .. 7 = h) and rank (0 = rank 1 .. 7 = rank 8).
struct Coord {
    int fileIndex = 0;
    int rankIndex = 0;

    constexpr Coord() = default;
    constexpr Coord(int fileIndex, int rankIndex) : fileIndex(fileIndex), rankIndex(rankIndex) {}

    // a1 is dark, so light squares have an odd file + rank sum.
    constexpr bool IsLightSquare() const { return (fileIndex + rankIndex) % 2 != 0; }

    // 0 when both components are equal, 1 otherwise: an equality test, not an ordering.
    constexpr int CompareTo(Coord other) const {
        return (fileIndex == other.fileIndex && rankIndex == other.rankIndex) ? 0 : 1;
    }

    friend constexpr bool operator==(Coord, Coord) = default;
};

}  // namespace Chess
