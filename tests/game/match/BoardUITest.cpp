// The board view: geometry and perspective, square states, piece sprites, the engine-move slide.
#include "game/match/BoardUI.h"

#include <gtest/gtest.h>

#include "game/match/MatchFixture.h"

namespace MatchTest {
namespace {

TEST(BoardUI, BuildsNamedSquaresWithPiecesAndShowsAPosition) {
    MatchScene t;
    Runtime::GameObject* a1 = t.view->Object().FindChild("a1");
    ASSERT_NE(a1, nullptr);
    // Files and ranks count from 0 to 7 and the board is centred on the origin, so a square's
    // centre lies at index minus 3.5: a1 is index 0,0 and gives -3.5, -3.5.
    EXPECT_EQ(a1->transform.localPosition, Runtime::Vec3(-3.5f, -3.5f, 0));
    ASSERT_NE(t.view->Object().FindChild("h8/Piece"), nullptr);
    // Shade follows file plus rank index: an even sum is dark (a1: 0+0), an odd one light (b1:
    // 1+0). The sprite names expected further down rest on the same rule.
    EXPECT_EQ(t.view->SquareRenderer(Sq("a1"))->Sprite(), "square_dark");
    EXPECT_EQ(t.view->SquareRenderer(Sq("b1"))->Sprite(), "square_light");

    Board board;
    // FEN lists rank 8 first, so the last group is rank 1: rook on a1, three empty squares, king
    // on e1, two empty, black knight on h1.
    board.LoadPosition("4k3/8/8/8/8/8/8/R3K2n w - - 0 1");
    t.view->UpdatePosition(board);
    EXPECT_EQ(t.view->PieceRenderer(Sq("a1"))->Sprite(), "piece_white_rook");
    EXPECT_EQ(t.view->PieceRenderer(Sq("h1"))->Sprite(), "piece_black_knight");
    EXPECT_EQ(t.view->PieceRenderer(Sq("e8"))->Sprite(), "piece_black_king");
    EXPECT_EQ(t.view->PieceRenderer(Sq("b1"))->Sprite(), "");
}

// The expected squares fit truncating x + 4 toward zero: -4.5 gives -0.5, which becomes file 0,
// while 4.0 gives 8, off the board. So the low edge takes in almost one extra unit and the high
// edge none.
TEST(BoardUI, WorldPointsMapToSquaresInBothPerspectives) {
    MatchScene t;
    struct Case {
        bool whiteBottom;
        float x, y;
        const char* square;  // nullptr: off the board
    } cases[] = {
        {true, -3.5f, -3.5f, "a1"},   {true, 3.9f, 3.9f, "h8"},     {true, -4.5f, 0.0f, "a5"},
        {true, 0.0f, -4.5f, "e1"},    {true, 4.0f, 0.0f, nullptr},  {true, 0.0f, 4.0f, nullptr},
        {true, -5.1f, 0.0f, nullptr}, {false, 3.5f, 3.5f, "a1"},    {false, 3.9f, 3.9f, "a1"},
        {false, -3.9f, -3.9f, "h8"},  {false, 4.5f, 0.0f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + (c.whiteBottom ? " white" : " black"));
        t.view->SetPerspective(c.whiteBottom);
        // Starts off the board, so a hit that never wrote its square would fail the comparison
        // below.
        Coord square(-1, -1);
        bool found = t.view->TryGetSquareUnderMouse({c.x, c.y}, square);
        EXPECT_EQ(found, c.square != nullptr);
        if (c.square) {
            EXPECT_EQ(square, Sq(c.square));
        }
    }
    t.view->SetPerspective(false);
    // Turning the board moves the square objects themselves and keeps their names: a1 goes from
    // -3.5, -3.5 to 3.5, 3.5.
    EXPECT_EQ(t.view->Object().FindChild("a1")->transform.localPosition, Runtime::Vec3(3.5f, 3.5f, 0));
}

TEST(BoardUI, HighlightsLegalTargetsIncludingCapturesAndKeepsTheLastMove) {
    MatchScene t;
    Board board;
    board.LoadPosition("4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1");
    const BoardTheme& theme = t.view->boardTheme;
    // The move is only stored in the view and not made on the board, so white is still to move
    // when the queen's targets are asked for below.
    t.view->lastMadeMove = FindMove(board, "e1", "f2");
    t.view->ResetSquareColours(true);
    EXPECT_EQ(t.view->SquareRenderer(Sq("e1"))->Sprite(), theme.darkSquares.moveFromHighlight);
    EXPECT_EQ(t.view->SquareRenderer(Sq("f2"))->Sprite(), theme.darkSquares.moveToHighlight);

    // The queen runs up the d file from d2 and stops at the black pawn, so d5 is a legal capture
    // and d6 is out of reach.
    t.view->HighlightLegalMoves(board, Sq("d1"));
    t.view->SelectSquare(Sq("d1"));
    EXPECT_EQ(t.view->SquareRenderer(Sq("d5"))->Sprite(), theme.lightSquares.legal);  // the capture
    EXPECT_EQ(t.view->SquareRenderer(Sq("d6"))->Sprite(), theme.darkSquares.normal);  // behind the pawn
    EXPECT_EQ(t.view->SquareRenderer(Sq("d1"))->Sprite(), theme.lightSquares.selected);
    // The captured piece would hide its square's mark: a marker shows over it, above the pieces.
    Runtime::SpriteRenderer* marker = t.view->CaptureMarkerRenderer(Sq("d5"));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->Sprite(), theme.captureMarker);
    // Without this check the comparison above would also pass for a theme that names no marker.
    EXPECT_FALSE(marker->Sprite().empty());
    EXPECT_GT(marker->SortingOrder(), t.view->PieceRenderer(Sq("d5"))->SortingOrder());
    EXPECT_TRUE(t.view->CaptureMarkerRenderer(Sq("d4"))->Sprite().empty());  // a quiet target

    // Deselecting the queen's square clears the marks on all its targets, d5 and its marker
    // included, but the stored last move stays painted on f2.
    t.view->DeselectSquare(Sq("d1"));
    EXPECT_TRUE(marker->Sprite().empty());
    EXPECT_EQ(t.view->SquareRenderer(Sq("d5"))->Sprite(), theme.lightSquares.normal);
    EXPECT_EQ(t.view->SquareRenderer(Sq("f2"))->Sprite(), theme.darkSquares.moveToHighlight);

    BoardUISettings quiet;
    quiet.showLegalMoves = false;
    MatchScene off(quiet);
    off.view->HighlightLegalMoves(board, Sq("d1"));
    EXPECT_EQ(off.view->SquareRenderer(Sq("d5"))->Sprite(), theme.lightSquares.normal);
}

TEST(BoardUI, NewLevelAndUndoClearTheLastMoveHighlight) {
    MatchScene t;
    Board board;
    board.LoadPosition("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    // The first pass raises the start of a match, the second an undone move. Each pass stores and
    // paints the move again, because the one before cleared it.
    for (int which = 0; which < 2; ++which) {
        t.view->lastMadeMove = FindMove(board, "e1", "e2");
        t.view->ResetSquareColours(true);
        // Proves the highlight was there first, so the check after the event cannot pass on a
        // square that was never painted.
        ASSERT_EQ(t.view->SquareRenderer(Sq("e2"))->Sprite(), "square_light_to");
        if (which == 0)
            BoardEvents::OnMatchStart(Level{1, "", 1, LevelState::Current});
        else
            BoardEvents::OnMoveUnmade();
        EXPECT_TRUE(t.view->lastMadeMove.IsInvalid());
        EXPECT_EQ(t.view->SquareRenderer(Sq("e2"))->Sprite(), "square_light");
    }
}

TEST(BoardUI, EngineMoveSlidesForAboutPointOneFiveSeconds) {
    MatchScene t;
    Board board;
    board.LoadPosition("4k3/8/8/8/8/8/8/R3K3 b - - 0 1");
    t.view->UpdatePosition(board);
    Move move = FindMove(board, "e8", "d7");
    // The board is changed before the view is told, so during the slide the board has the king on
    // d7 while the view still draws the piece object of e8.
    board.MakeMove(move);

    Runtime::RoutineHandle slide = t.scene.StartRoutine(t.view->OnMoveMade(board, move, true));
    // The slide moves the piece object that belongs to e8, so that one is followed, not the one on
    // d7.
    Runtime::Transform& piece = t.view->PieceRenderer(Sq("e8"))->Object().transform;
    EXPECT_EQ(t.view->SquareRenderer(Sq("e8"))->Sprite(), "square_light_from");
    t.Step(5);  // 0.083 s: on the way
    EXPECT_FALSE(slide.IsDone());
    EXPECT_TRUE(t.view->IsAnimating());
    // The king goes from x 0.5 on the e file to -0.5 on the d file. The lower bound is that end
    // point with 0.01 of slack, and y falls from 3.5 in the same way.
    EXPECT_GT(piece.Position().x, 0.5f - 0.01f - 1.0f);
    EXPECT_LT(piece.Position().x, 0.5f);
    EXPECT_LT(piece.Position().y, 3.5f);
    // Frame 9 would land right on 0.15 s, where rounding could decide, so the checks are made at
    // frames 8 and 11.
    t.Step(3);  // 0.133 s
    EXPECT_FALSE(slide.IsDone());
    t.Step(3);  // 0.183 s
    EXPECT_TRUE(slide.IsDone());
    EXPECT_FALSE(t.view->IsAnimating());
    EXPECT_EQ(t.view->PieceRenderer(Sq("d7"))->Sprite(), "piece_black_king");
    EXPECT_EQ(t.view->PieceRenderer(Sq("e8"))->Sprite(), "");
    EXPECT_EQ(t.view->SquareRenderer(Sq("d7"))->Sprite(), "square_light_to");
    EXPECT_EQ(t.view->lastMadeMove, move);

    // A human move is shown at once.
    Move reply = FindMove(board, "a1", "a7");
    board.MakeMove(reply);
    Runtime::RoutineHandle shown = t.scene.StartRoutine(t.view->OnMoveMade(board, reply, false));
    // No frame is stepped here: without the slide the routine has to finish inside StartRoutine.
    EXPECT_TRUE(shown.IsDone());
    EXPECT_EQ(t.view->PieceRenderer(Sq("a7"))->Sprite(), "piece_white_rook");
}

TEST(BoardUI, PieceSpritesByCode) {
    PieceTheme theme = PieceTheme::Default();
    Logs logs;
    EXPECT_EQ(theme.GetPieceSprite(Piece::White | Piece::Queen), "piece_white_queen");
    EXPECT_EQ(theme.GetPieceSprite(Piece::Black | Piece::Pawn), "piece_black_pawn");
    EXPECT_EQ(theme.GetPieceSprite(Piece::None), "");
    EXPECT_TRUE(logs.engine.empty());
    // A type without a sprite also gives an empty name but logs one line, unlike an empty square,
    // which is normal and stays silent.
    EXPECT_EQ(theme.GetPieceSprite(Piece::White | 4), "");
    EXPECT_EQ(logs.engine.size(), 1u);
}

}  // namespace
}  // namespace MatchTest
