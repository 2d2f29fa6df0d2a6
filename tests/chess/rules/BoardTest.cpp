/*
 * Pins down the chess rules layer from the bottom up: the packed move value, piece numbers, square
 * coordinates and piece lists come first, then whole boards driven through MakeMove and
 * UnmakeMove. The board tests load a position, pick a move by name, play it and compare the fields
 * it should have changed, such as squares, piece lists, the packed game state and the Zobrist key.
 * Squares run from a1 = 0 to h8 = 63, eight to a rank, and side index 0 is white, 1 black. The
 * second argument of MakeMove and UnmakeMove tells search moves (true) from game moves (false),
 * and both halves of a pair get the same value.
 */
#include "chess/rules/Board.h"
#include "chess/rules/BoardRepresentation.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"
#include "chess/rules/PieceList.h"
#include "chess/rules/Zobrist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chess/rules/support/MoveNames.h"

namespace Chess {
namespace {

using TestSupport::Named;

// Keeps the list's own order, so a test can check which slot a square sits in and not just that it
// is present.
std::vector<int> Squares(const PieceList& list) {
    return std::vector<int>(list.begin(), list.end());
}

// Takes its argument by value and returns the sorted copy, for checks where slot order does not
// matter.
std::vector<int> Sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(MoveTest, EncodesStartTargetAndFlag) {
    Move doublePush(12, 28, Move::Flag::PawnTwoForward);
    // The start square fills bits 0-5, the target bits 6-11 and the flag starts at bit 12: 12 + 28
    // * 64 + 7 * 4096 = 30476, so this flag is 7.
    EXPECT_EQ(doublePush.Value(), 30476);
    EXPECT_EQ(doublePush.Name(), "e2-e4");
    EXPECT_EQ(doublePush.StartSquare(), 12);
    EXPECT_EQ(doublePush.TargetSquare(), 28);
    EXPECT_EQ(doublePush.MoveFlag(), Move::Flag::PawnTwoForward);
    EXPECT_FALSE(doublePush.IsPromotion());

    Move underPromotion(52, 60, Move::Flag::PromoteToKnight);
    // e7 to e8 with flag 4: 52 + 60 * 64 + 4 * 4096 = 20276.
    EXPECT_EQ(underPromotion.Value(), 20276);
    EXPECT_TRUE(underPromotion.IsPromotion());
    EXPECT_EQ(underPromotion.PromotionPieceType(), Piece::Knight);

    EXPECT_EQ(Move(underPromotion.Value()).Value(), 20276);
    EXPECT_TRUE(Move::InvalidMove().IsInvalid());
    // a1 to a1 is no possible chess move, which leaves the value 0 free to mean "no move".
    EXPECT_TRUE(Move(0, 0).IsInvalid());
    // The flag takes part in the comparison. 12 | 28 << 6 is 1804, the same as Move(12, 28) with
    // flag 0, while the double push between the same squares is 30476 and so a different move.
    EXPECT_TRUE(Move::SameMove(Move(12, 28), Move(static_cast<uint16_t>(12 | 28 << 6))));
    EXPECT_FALSE(Move::SameMove(Move(12, 28), doublePush));
}

TEST(MoveTest, PromotionFlagsMapToPieceTypes) {
    struct Case {
        int flag;
        int type;
        bool promotion;
    };
    // PawnTwoForward (7) lies above the knight promotion (4), so a promotion test with only a
    // lower bound would wrongly accept it. The squares stay the same throughout, since the flag
    // alone decides.
    for (Case c :
         {Case{Move::Flag::None, Piece::None, false}, Case{Move::Flag::EnPassantCapture, Piece::None, false},
          Case{Move::Flag::Castling, Piece::None, false},
          Case{Move::Flag::PromoteToQueen, Piece::Queen, true},
          Case{Move::Flag::PromoteToKnight, Piece::Knight, true},
          Case{Move::Flag::PromoteToRook, Piece::Rook, true},
          Case{Move::Flag::PromoteToBishop, Piece::Bishop, true},
          Case{Move::Flag::PawnTwoForward, Piece::None, false}}) {
        Move move(52, 60, c.flag);
        EXPECT_EQ(move.PromotionPieceType(), c.type) << c.flag;
        EXPECT_EQ(move.IsPromotion(), c.promotion) << c.flag;
    }
}

TEST(PieceTest, BitTestsFollowTheNumbering) {
    EXPECT_EQ(Piece::Knight | Piece::White, 11);
    EXPECT_EQ(Piece::Queen | Piece::Black, 23);
    struct Case {
        int type;
        bool sliding, rookOrQueen, bishopOrQueen;
    };
    for (Case c : {Case{Piece::King, false, false, false}, Case{Piece::Pawn, false, false, false},
                   Case{Piece::Knight, false, false, false}, Case{Piece::Bishop, true, false, true},
                   Case{Piece::Rook, true, true, false}, Case{Piece::Queen, true, true, true}}) {
        // Colour and type are or-ed into one number, and each must come back out unchanged. The
        // sliding tests get the coloured piece, so the colour bits must not sway them.
        for (int colour : {Piece::White, Piece::Black}) {
            int piece = c.type | colour;
            EXPECT_EQ(Piece::PieceType(piece), c.type);
            EXPECT_EQ(Piece::Colour(piece), colour);
            EXPECT_TRUE(Piece::IsColour(piece, colour));
            EXPECT_EQ(Piece::IsSlidingPiece(piece), c.sliding) << piece;
            EXPECT_EQ(Piece::IsRookOrQueen(piece), c.rookOrQueen) << piece;
            EXPECT_EQ(Piece::IsBishopOrQueen(piece), c.bishopOrQueen) << piece;
        }
    }
}

TEST(BoardRepresentationTest, NamesAndCoordinates) {
    EXPECT_EQ(BoardRepresentation::SquareNameFromIndex(0), "a1");
    EXPECT_EQ(BoardRepresentation::SquareNameFromIndex(63), "h8");
    EXPECT_EQ(BoardRepresentation::SquareNameFromCoordinate(4, 3), "e4");
    EXPECT_EQ(BoardRepresentation::IndexFromCoord(Coord(7, 0)), 7);
    // 57 = 7 * 8 + 1, so file 1 and rank 7, which is b8. Files and ranks both count from 0.
    EXPECT_EQ(BoardRepresentation::CoordFromIndex(57), Coord(1, 7));
    EXPECT_FALSE(BoardRepresentation::LightSquare(0, 0));  // a1 is dark
    EXPECT_TRUE(Coord(7, 0).IsLightSquare());              // h1 is light
    EXPECT_EQ(Coord(2, 3).CompareTo(Coord(2, 3)), 0);
    // The same two numbers with file and rank swapped are a different square; only a full match
    // gives 0.
    EXPECT_EQ(Coord(2, 3).CompareTo(Coord(3, 2)), 1);
}

TEST(PieceListTest, RemovalMovesTheLastEntryIntoTheHole) {
    PieceList list(10);
    for (int square : {10, 20, 30}) list.AddPieceAtSquare(square);
    // The last entry, 30, drops into slot 0, which 10 held, so removal needs no shifting but does
    // not keep the order.
    list.RemovePieceAtSquare(10);
    EXPECT_EQ(Squares(list), (std::vector<int>{30, 20}));
    // A move rewrites the square in its slot and leaves the order alone.
    list.MovePiece(20, 44);
    EXPECT_EQ(Squares(list), (std::vector<int>{30, 44}));
    // 30 now sits in slot 0, not in slot 2 where it was added. This only works if the first
    // removal also updated the record of where 30 is.
    list.RemovePieceAtSquare(30);
    EXPECT_EQ(Squares(list), (std::vector<int>{44}));
}

TEST(BoardTest, StartPositionState) {
    Board board;
    board.LoadStartPosition();
    // The low four bits are the castling rights, here all set; the en passant file and the
    // captured piece above them are zero.
    EXPECT_EQ(board.currentGameState, 15u);
    EXPECT_EQ(board.plyCount, 0);
    EXPECT_EQ(board.fiftyMoveCounter, 0);
    EXPECT_TRUE(board.RepetitionPositionHistory.empty());
    EXPECT_TRUE(board.WhiteToMove);
    EXPECT_EQ(board.ColourToMove, Piece::White);
    EXPECT_EQ(board.OpponentColour, Piece::Black);
    EXPECT_EQ(board.KingSquare[0], 4);
    EXPECT_EQ(board.KingSquare[1], 60);
    EXPECT_EQ(Squares(board.pawns[0]), (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(Squares(board.knights[1]), (std::vector<int>{57, 62}));
    // Kings are tracked in KingSquare and not in a piece list, so asking for their list gives an
    // empty one.
    EXPECT_EQ(board.GetPieceList(Piece::King, 0).Count(), 0);
    EXPECT_EQ(board.ZobristKey, Zobrist::CalculateZobristKey(board));
    // Rules out a match above that holds only because both keys are zero.
    EXPECT_NE(board.ZobristKey, 0u);
}

TEST(BoardTest, DoublePawnPushSetsEnPassantAndResetsCounter) {
    Board board;
    board.LoadStartPosition();
    // The move has to carry its flag: a bare Move(12, 28) has the same squares but would not say
    // that this is a double push.
    Move e4 = Named(board, "e2e4");
    EXPECT_EQ(e4.MoveFlag(), Move::Flag::PawnTwoForward);
    board.MakeMove(e4, false);
    // Bits 4-7 hold the en passant file counted from 1, so that 0 can mean none: 15 + 5 * 16 = 95
    // for the e-file.
    EXPECT_EQ(board.currentGameState, 95u);
    EXPECT_FALSE(board.WhiteToMove);
    EXPECT_EQ(board.ColourToMoveIndex, 1);
    EXPECT_EQ(board.plyCount, 1);
    EXPECT_EQ(board.fiftyMoveCounter, 0);
    // A pawn move cannot be taken back in play, so no earlier position can recur and its key is
    // not recorded.
    EXPECT_TRUE(board.RepetitionPositionHistory.empty());
}

TEST(BoardTest, QuietMoveFeedsRepetitionHistoryOnlyOutsideSearch) {
    Board board;
    board.LoadStartPosition();
    Move nf3 = Named(board, "g1f3");
    board.MakeMove(nf3, false);
    // The recorded key is the one after the move, not the one before it.
    EXPECT_EQ(board.RepetitionPositionHistory, std::vector<uint64_t>{board.ZobristKey});
    EXPECT_EQ(board.fiftyMoveCounter, 1);
    board.UnmakeMove(nf3, false);
    EXPECT_TRUE(board.RepetitionPositionHistory.empty());
    EXPECT_EQ(board.fiftyMoveCounter, 0);

    // The same move as a search move still counts towards fifty moves but leaves the history
    // alone.
    board.MakeMove(nf3, true);
    EXPECT_TRUE(board.RepetitionPositionHistory.empty());
    EXPECT_EQ(board.fiftyMoveCounter, 1);
}

TEST(BoardTest, CaptureOutsideSearchClearsRepetitionHistory) {
    Board board;
    board.LoadPosition("4k3/8/8/8/3p4/8/8/4K1N1 w - - 0 1");
    // Two quiet moves come first, so that the capture has two keys to clear and a counter of 2 to
    // reset.
    board.MakeMove(Named(board, "g1f3"), false);
    board.MakeMove(Named(board, "e8d7"), false);
    ASSERT_EQ(board.RepetitionPositionHistory.size(), 2u);
    Move capture = Named(board, "f3d4");
    board.MakeMove(capture, false);
    EXPECT_TRUE(board.RepetitionPositionHistory.empty());
    EXPECT_EQ(board.fiftyMoveCounter, 0);
    board.UnmakeMove(capture, false);
    // The cleared keys are gone for good; the fifty-move counter comes back.
    EXPECT_TRUE(board.RepetitionPositionHistory.empty());
    EXPECT_EQ(board.fiftyMoveCounter, 2);
}

TEST(BoardTest, CastlingRightsFollowKingAndRookMoves) {
    struct Case {
        const char* fen;
        const char* move;
        // Bit 0 is white kingside, bit 1 white queenside, bit 2 black kingside and bit 3 black
        // queenside. h1h8 turns 1111 into 1010: bit 0 goes because the rook left h1, bit 2 because
        // the h8 rook was taken.
        uint32_t castlingAfter;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 0b1100},  // castling clears both white rights
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1b1", 0b1101},  // a1 rook leaving: queenside only
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", 0b1010},  // h1 leaves and h8 is captured
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", 0b0011},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "a8a1", 0b0101},  // a8 leaves and a1 is captured
    };
    for (const Case& c : cases) {
        Board board;
        board.LoadPosition(c.fen);
        Move move = Named(board, c.move);
        board.MakeMove(move, false);
        EXPECT_EQ(board.currentGameState & 15, c.castlingAfter) << c.move;
        // The key the board carries must equal one worked out anew from the resulting position, so
        // a change of rights or squares that is missing from it shows up here.
        EXPECT_EQ(board.ZobristKey, Zobrist::CalculateZobristKey(board)) << c.move;
    }

    Board board;
    board.LoadPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Move castle = Named(board, "e1g1");
    EXPECT_EQ(castle.MoveFlag(), Move::Flag::Castling);
    board.MakeMove(castle, false);
    // The move names only the king's squares, e1 to g1; the rook's step from h1 (7) to f1 (5)
    // follows from the castling flag.
    EXPECT_EQ(board.Square[5], Piece::Rook | Piece::White);
    EXPECT_EQ(board.Square[7], Piece::None);
    EXPECT_EQ(board.Square[6], Piece::King | Piece::White);
    EXPECT_EQ(board.KingSquare[0], 6);
    EXPECT_EQ(Sorted(Squares(board.rooks[0])), (std::vector<int>{0, 5}));
    board.UnmakeMove(castle, false);
    EXPECT_EQ(board.Square[7], Piece::Rook | Piece::White);
    EXPECT_EQ(board.Square[5], Piece::None);
    EXPECT_EQ(board.KingSquare[0], 4);
    EXPECT_EQ(board.currentGameState & 15, 15u);
}

TEST(BoardTest, PromotionWithCaptureUpdatesThreeListsAndUndoes) {
    Board board;
    board.LoadPosition("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    uint64_t keyBefore = board.ZobristKey;
    Move promotion = Named(board, "a7b8n");
    board.MakeMove(promotion, true);
    EXPECT_EQ(board.Square[57], Piece::Knight | Piece::White);
    EXPECT_EQ(board.Square[48], Piece::None);
    EXPECT_EQ(board.pawns[0].Count(), 0);
    EXPECT_EQ(Squares(board.knights[0]), std::vector<int>{57});
    EXPECT_EQ(board.rooks[1].Count(), 0);
    // Bits 8-13 keep the type of the captured piece without its colour. UnmakeMove can put back a
    // black rook because the captured piece belongs to the side that did not move.
    EXPECT_EQ((board.currentGameState >> 8) & 63, static_cast<uint32_t>(Piece::Rook));
    EXPECT_EQ(board.ZobristKey, Zobrist::CalculateZobristKey(board));
    board.UnmakeMove(promotion, true);
    EXPECT_EQ(board.Square[57], Piece::Rook | Piece::Black);
    // The pawn, not the knight it became, has to return to a7 (48), and the knight list has to
    // empty again.
    EXPECT_EQ(board.Square[48], Piece::Pawn | Piece::White);
    EXPECT_EQ(Squares(board.pawns[0]), std::vector<int>{48});
    EXPECT_EQ(board.knights[0].Count(), 0);
    EXPECT_EQ(Squares(board.rooks[1]), std::vector<int>{57});
    EXPECT_EQ(board.ZobristKey, keyBefore);
}

TEST(BoardTest, EnPassantRemovesTheCapturedPawnAndUndoes) {
    Board board;
    board.LoadPosition("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    Move ep = Named(board, "e5d6");
    EXPECT_EQ(ep.MoveFlag(), Move::Flag::EnPassantCapture);
    board.MakeMove(ep, false);
    // The captured pawn stood on d5 (35), one rank behind the target d6 (43). Clearing the target
    // square alone would leave it on the board.
    EXPECT_EQ(board.Square[35], Piece::None);
    EXPECT_EQ(board.Square[43], Piece::Pawn | Piece::White);
    EXPECT_EQ(board.pawns[1].Count(), 0);
    // The target square was empty, so the captured type has to come from the flag and not from the
    // board.
    EXPECT_EQ((board.currentGameState >> 8) & 63, static_cast<uint32_t>(Piece::Pawn));
    EXPECT_EQ(board.fiftyMoveCounter, 0);
    board.UnmakeMove(ep, false);
    EXPECT_EQ(board.Square[35], Piece::Pawn | Piece::Black);
    EXPECT_EQ(board.Square[36], Piece::Pawn | Piece::White);
    EXPECT_EQ(board.Square[43], Piece::None);
    EXPECT_EQ(Squares(board.pawns[1]), std::vector<int>{35});
    // The d-file, counted from 1, is back in the state, so the en passant capture is available
    // again after the undo.
    EXPECT_EQ((board.currentGameState >> 4) & 15, 4u);
}

TEST(BoardTest, CopiesAreIndependent) {
    Board original;
    original.LoadStartPosition();
    Board copy = original;
    copy.MakeMove(Named(copy, "b1c3"), false);
    EXPECT_EQ(original.Square[1], Piece::Knight | Piece::White);
    // The lists have to be compared as well as the squares: a copy whose look-up still led to the
    // original's lists would pass the check on Square and fail here. c3 is 2 * 8 + 2 = 18.
    EXPECT_EQ(original.GetPieceList(Piece::Knight, 0)[0], 1);
    EXPECT_EQ(copy.GetPieceList(Piece::Knight, 0)[0], 18);
}

}  // namespace
}  // namespace Chess
