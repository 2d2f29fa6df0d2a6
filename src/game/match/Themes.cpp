/*
 * Supplies the default sprite names, built from prefixes, and picks the sprite for a piece code by
 * its colour and then its type.
 */
#include "game/match/Themes.h"

#include "chess/rules/Log.h"
#include "chess/rules/Piece.h"

namespace Chess::Game {

namespace {

BoardTheme::SquareColours SquareSet(const std::string& prefix) {
    // Filled by position, so the order must follow the fields of SquareColours: "square_light"
    // gives "square_light", "square_light_legal" and so on up to "square_light_to".
    return {prefix, prefix + "_legal", prefix + "_selected", prefix + "_from", prefix + "_to"};
}

PieceTheme::PieceSprites PieceSet(const std::string& colour) {
    const std::string p = "piece_" + colour + "_";
    return {p + "pawn", p + "rook", p + "knight", p + "bishop", p + "queen", p + "king"};
}

}  // namespace

BoardTheme BoardTheme::Default() {
    // Only the two square sets are listed; captureMarker keeps its default from the struct.
    return {SquareSet("square_light"), SquareSet("square_dark")};
}

PieceTheme PieceTheme::Default() {
    return {PieceSet("white"), PieceSet("black")};
}

std::string PieceTheme::GetPieceSprite(int piece) const {
    if (piece == Piece::None) return {};
    // Chosen by reference, so only the one returned name is copied.
    const PieceSprites& set = Piece::Colour(piece) == Piece::Black ? blackPieces : whitePieces;
    switch (Piece::PieceType(piece)) {
        case Piece::King:
            return set.king;
        case Piece::Pawn:
            return set.pawn;
        case Piece::Knight:
            return set.knight;
        case Piece::Bishop:
            return set.bishop;
        case Piece::Rook:
            return set.rook;
        case Piece::Queen:
            return set.queen;
        default:
            break;
    }
    Log("No sprite for piece code " + std::to_string(piece));
    return {};
}

}  // namespace Chess::Game
