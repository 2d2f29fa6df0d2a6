#pragma once
// The 64-bit random numbers from which position keys are built.
//
// The numbers are read once per process, at the first position load, from the text
// resource "randomNumbers": unsigned 64-bit decimal numbers separated by ",",
// white space around each number allowed. They fill, in text order: for square 0..63,
// for piece type 0..7, piecesArray[type][0][square] then piecesArray[type][1][square]
// (1024 values); castlingRights[0..15]; enPassantFile[0..8]; sideToMove. That is
// 1050 values; any further values are ignored.
//
// By default the resource is the file "randomNumbers" in the directory given by the
// compile definition CHESSPUZZLE_ASSETS_DIR; SetResourceDirectory or SetResourceLoader
// change where it comes from (call them before the first position is loaded). A
// missing resource, a piece that is not an unsigned 64-bit number (an empty piece
// after a trailing comma included) or fewer than 1050 values make Initialize return an
// error; no position can then be loaded (Board::TryLoadPosition reports the error).
// A failed attempt is not remembered, so a later call may succeed once the resource
// is fixed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Chess {

class Board;

class Zobrist {
public:
    static constexpr int seed = 2361912;
    static constexpr int numbersNeeded = 1050;

    // [pieceType][colourIndex][square]; types 0 and 4 are filled but never used.
    static inline uint64_t piecesArray[8][2][64] = {};
    // One per value of the four castling bits.
    static inline uint64_t castlingRights[16] = {};
    // Entry 0 for no en-passant file, 1..8 for files a..h.
    static inline uint64_t enPassantFile[9] = {};
    // XORed in when black is to move.
    static inline uint64_t sideToMove = 0;

    // Returns the resource text for a name, or nothing when it is missing.
    using ResourceLoader = std::function<std::optional<std::string>(std::string_view name)>;

    static void SetResourceDirectory(std::string directory);
    static void SetResourceLoader(ResourceLoader loader);

    // Loads the numbers if not done yet. Returns "" on success, otherwise an error text
    // naming the problem. Thread-safe; cheap once initialised.
    static std::string Initialize();
    static bool IsInitialized();

    // Parses a number text as described above into at least 1050 values; "" on
    // success, otherwise the error.
    static std::string ParseNumbers(std::string_view text, std::vector<uint64_t>& numbers);

    // Full key of the board's position: pieces, en-passant entry (entry 0 included
    // when no file is set), side to move, castling rights.
    static uint64_t CalculateZobristKey(const Board& board);

    // Draws 8 bytes from a generator seeded with `seed` and reads them as a
    // little-endian number: the source of the committed number resource. The game
    // itself never draws from it.
    static uint64_t RandomUnsigned64BitNumber();
};

}  // namespace Chess
