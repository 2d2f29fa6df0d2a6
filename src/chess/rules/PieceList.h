#pragma once
// The squares held by the pieces of one kind and colour. The order of entries is
// observable: move generation follows it, and the search breaks ties by generation
// order. Removal moves the last entry into the hole. No operation checks bounds or
// occupancy; the board only calls them for consistent positions.

namespace Chess {

class PieceList {
public:
    // Largest capacity of any list (knights, bishops and rooks hold 10); storage is
    // inline so a board owns its lists without heap allocations.
    static constexpr int maxCapacity = 10;

    int occupiedSquares[maxCapacity] = {};
    int map[64] = {};  // index of an occupied square in occupiedSquares; stale elsewhere
    int numPieces = 0;

    constexpr PieceList() = default;
    constexpr explicit PieceList(int capacity) : _capacity(capacity) {}

    constexpr int Count() const { return numPieces; }
    constexpr int Capacity() const { return _capacity; }
    constexpr int operator[](int index) const { return occupiedSquares[index]; }

    constexpr const int* begin() const { return occupiedSquares; }
    constexpr const int* end() const { return occupiedSquares + numPieces; }

    constexpr void AddPieceAtSquare(int square) {
        occupiedSquares[numPieces] = square;
        map[square] = numPieces;
        numPieces++;
    }

    constexpr void RemovePieceAtSquare(int square) {
        int pieceIndex = map[square];
        occupiedSquares[pieceIndex] = occupiedSquares[numPieces - 1];
        map[occupiedSquares[pieceIndex]] = pieceIndex;
        numPieces--;
    }

    constexpr void MovePiece(int startSquare, int targetSquare) {
        int pieceIndex = map[startSquare];
        occupiedSquares[pieceIndex] = targetSquare;
        map[targetSquare] = pieceIndex;
    }

private:
    int _capacity = maxCapacity;
};

}  // namespace Chess
