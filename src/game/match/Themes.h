#pragma once
// The look of the board: which sprite each square shows in each of its states, and which
// sprite each piece shows. Set in the scene data ("match" section of scene.json).
#include <string>

namespace Chess::Game {

struct BoardTheme {
    struct SquareColours {
        std::string normal;
        std::string legal;     // a legal target of the selected piece
        std::string selected;  // the selected piece's square
        std::string moveFromHighlight;
        std::string moveToHighlight;
    };
    // A square is light when file + rank is odd (a1 is dark).
    SquareColours lightSquares;
    SquareColours darkSquares;
    // Drawn over the piece on a legal target that is a capture (the piece would hide the
    // square's own mark).
    std::string captureMarker = "capture_marker";

    const SquareColours& ForSquare(int fileIndex, int rankIndex) const {
        return (fileIndex + rankIndex) % 2 != 0 ? lightSquares : darkSquares;
    }
    // The game's own square art (assets/sprites/square_*.svg).
    static BoardTheme Default();
};

struct PieceTheme {
    struct PieceSprites {
        std::string pawn, rook, knight, bishop, queen, king;
    };
    PieceSprites whitePieces;
    PieceSprites blackPieces;

    // The sprite of a piece code: colour Black selects blackPieces, anything else whitePieces.
    // An empty square gives "" silently; an unknown type logs the code and gives "".
    std::string GetPieceSprite(int piece) const;
    // The renderer's chess glyphs ("piece_white_king" ...).
    static PieceTheme Default();
};

}  // namespace Chess::Game
