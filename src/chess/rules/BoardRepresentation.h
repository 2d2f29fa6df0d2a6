/*
 * Converts between square indices, file and rank pairs and printable names. It holds no state, and
 * the name overloads all end in the one that takes a file and a rank.
 */
#pragma once
// Square numbering: index = rankIndex * 8 + fileIndex, so a1 = 0, h1 = 7, a8 = 56, h8 = 63.
#include "chess/rules/Coord.h"

#include <string>
#include <string_view>

namespace Chess {

struct BoardRepresentation {
    static constexpr std::string_view fileNames = "abcdefgh";
    static constexpr std::string_view rankNames = "12345678";

    static constexpr int a1 = 0, b1 = 1, c1 = 2, d1 = 3, e1 = 4, f1 = 5, g1 = 6, h1 = 7;
    static constexpr int a8 = 56, b8 = 57, c8 = 58, d8 = 59, e8 = 60, f8 = 61, g8 = 62, h8 = 63;

    // Expects 0 to 63: square 28 gives rank 28 >> 3 = 3 and, by the mask below, file 28 & 7 = 4.
    static constexpr int RankIndex(int square) { return square >> 3; }
    static constexpr int FileIndex(int square) { return square & 0b000111; }
    // Nothing is range-checked: file 8 on rank 0 gives 8, which is a2.
    static constexpr int IndexFromCoord(int fileIndex, int rankIndex) { return rankIndex * 8 + fileIndex; }
    static constexpr int IndexFromCoord(Coord coord) {
        return IndexFromCoord(coord.fileIndex, coord.rankIndex);
    }
    static constexpr Coord CoordFromIndex(int square) { return Coord(FileIndex(square), RankIndex(square)); }
    // a1 sums to 0 and is dark; h1 sums to 7, which is odd, and is light.
    static constexpr bool LightSquare(int fileIndex, int rankIndex) {
        return (fileIndex + rankIndex) % 2 != 0;
    }

    // File letter followed by the rank number in decimal ("e4" for file 4, rank 3).
    static std::string SquareNameFromCoordinate(int fileIndex, int rankIndex);
    static std::string SquareNameFromCoordinate(Coord coord) {
        return SquareNameFromCoordinate(coord.fileIndex, coord.rankIndex);
    }
    static std::string SquareNameFromIndex(int square) {
        return SquareNameFromCoordinate(FileIndex(square), RankIndex(square));
    }
};

}  // namespace Chess
