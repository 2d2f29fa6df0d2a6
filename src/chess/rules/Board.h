#pragma once
// The position model: 64 squares of piece codes, piece lists, the game-state word with
// its history, the Zobrist key and the repetition history, all updated incrementally
// by MakeMove / UnmakeMove.
//
// Game-state word: bits 0-3 castling rights (white kingside, white queenside, black
// kingside, black queenside), bits 4-7 en-passant file + 1 (0 = none), bits 8-13 the
// type captured by the move that led here, bits 14-31 fiftyMoveCounter before that move.
#include "chess/rules/FenUtility.h"
#include "chess/rules/Move.h"
#include "chess/rules/Piece.h"
#include "chess/rules/PieceList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Chess {

class Board {
public:
    static constexpr int WhiteIndex = 0;
    static constexpr int BlackIndex = 1;

    // Each clears one right (or both of a colour) when ANDed with the state word.
    static constexpr uint32_t whiteCastleKingsideMask = 0b1111111111111110;
    static constexpr uint32_t whiteCastleQueensideMask = 0b1111111111111101;
    static constexpr uint32_t blackCastleKingsideMask = 0b1111111111111011;
    static constexpr uint32_t blackCastleQueensideMask = 0b1111111111110111;
    static constexpr uint32_t whiteCastleMask = whiteCastleKingsideMask & whiteCastleQueensideMask;
    static constexpr uint32_t blackCastleMask = blackCastleKingsideMask & blackCastleQueensideMask;

    int Square[64] = {};
    bool WhiteToMove = true;
    int ColourToMove = Piece::White;
    int OpponentColour = Piece::Black;
    int ColourToMoveIndex = WhiteIndex;

    uint32_t currentGameState = 0;
    int plyCount = 0;          // half-moves made since the load, plus the loaded value
    int fiftyMoveCounter = 0;  // half-moves since the last capture or pawn move (outside search)
    uint64_t ZobristKey = 0;

    // Keys of the positions reached by non-capturing, non-pawn moves made outside search
    // since the last capture or pawn move made outside search (a stack: newest last).
    // The loaded position is never in it.
    std::vector<uint64_t> RepetitionPositionHistory;

    int KingSquare[2] = {};

    // Per colour index. Capacities 8, 10, 10, 10 and 9.
    PieceList pawns[2] = {PieceList(8), PieceList(8)};
    PieceList knights[2] = {PieceList(10), PieceList(10)};
    PieceList bishops[2] = {PieceList(10), PieceList(10)};
    PieceList rooks[2] = {PieceList(10), PieceList(10)};
    PieceList queens[2] = {PieceList(9), PieceList(9)};

    // An empty board; load a position before using it.
    Board();

    void LoadStartPosition();

    // Replaces the whole state by the FEN's position. Throws FenError (see
    // FenUtility::PositionFromFen) and leaves the board untouched when the text cannot
    // be loaded or the Zobrist numbers are unavailable.
    void LoadPosition(std::string_view fen);

    // The same without exceptions: "" on success, otherwise the error; on error the
    // board is untouched.
    std::string TryLoadPosition(std::string_view fen) noexcept;

    // Plays a legal move of the side to move. In search mode the repetition history
    // and the fifty-move reset are left alone. No legality test.
    void MakeMove(Move move, bool inSearch = false);

    // Takes back the last move made, which must be `move`, with the same inSearch value.
    void UnmakeMove(Move move, bool inSearch = false);

    // The list of a piece type and colour index; types 0, 1 and 4 give an empty list.
    PieceList& GetPieceList(int pieceType, int colourIndex) {
        return (this->*kPieceLists[pieceType])[colourIndex];
    }
    const PieceList& GetPieceList(int pieceType, int colourIndex) const {
        return (this->*kPieceLists[pieceType])[colourIndex];
    }

    // One state word per position of the current line, the loaded position first and
    // the current one last.
    const std::vector<uint32_t>& GameStateHistory() const { return gameStateHistory; }

    // Squares holding a piece of the colour index (bit n = square n), kept alongside
    // Square by LoadPosition, MakeMove and UnmakeMove for the move generator. Change
    // positions only through those, never by writing Square.
    uint64_t Occupancy(int colourIndex) const { return _occupancy[colourIndex]; }

private:
    std::vector<uint32_t> gameStateHistory;
    uint64_t _occupancy[2] = {};
    // Shared by the piece types without a list (0, king, 4); always empty.
    PieceList _noPieces[2] = {PieceList(0), PieceList(0)};

    // Member table instead of stored pointers, so boards stay safely copyable.
    static constexpr PieceList (Board::*kPieceLists[8])[2] = {
        &Board::_noPieces, &Board::_noPieces, &Board::pawns, &Board::knights,
        &Board::_noPieces, &Board::bishops,   &Board::rooks, &Board::queens};

    void ApplyLoadedPosition(const FenUtility::LoadedPositionInfo& info);
};

}  // namespace Chess
