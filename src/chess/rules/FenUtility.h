#pragma once
// FEN text in and out. Positions come from the backend, so the reader validates
// everything that would let the board misbehave and names the problem in its error.
#include <stdexcept>
#include <string>
#include <string_view>

namespace Chess {

class Board;

// A FEN text that cannot be loaded; what() names the problem.
class FenError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct FenUtility {
    static constexpr std::string_view startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

    // Piece type of a lower-case letter (k 1, p 2, n 3, b 5, r 6, q 7); 0 for any other.
    static int pieceTypeFromSymbol(char lowerCaseLetter);

    struct LoadedPositionInfo {
        int squares[64] = {};
        bool whiteCastleKingside = false;
        bool whiteCastleQueenside = false;
        bool blackCastleKingside = false;
        bool blackCastleQueenside = false;
        int epFile = 0;  // 0 = none, 1..8 = file a..h plus one
        bool whiteToMove = true;
        int plyCount = 0;  // field 5 when present and a non-negative integer, else 0
    };

    // Reads a FEN. Throws FenError for: an unknown piece letter, fewer than two fields,
    // a rank that does not hold exactly 8 squares, not exactly 8 ranks, not exactly one
    // king per side, more pieces of a kind than the board's piece lists hold, a pawn on
    // the first or last rank, the side not to move in check. Castling rights whose king
    // and rook are not on their home squares, and an en-passant file without a pawn
    // that could just have made the double step, are dropped (and logged).
    static LoadedPositionInfo PositionFromFen(std::string_view fen);

    // The same without exceptions: "" on success, otherwise the error text.
    static std::string TryPositionFromFen(std::string_view fen, LoadedPositionInfo& info);

    // FEN of the board's current position. Field 5 is fiftyMoveCounter, field 6
    // plyCount / 2 + 1; the en-passant square is written after every double pawn step.
    static std::string CurrentFen(const Board& board);
};

}  // namespace Chess
