// Pointer input on the board becomes one legal move: drag, tap-tap, cancels, promotion choice.
#include "game/match/HumanPlayer.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/match/MatchFixture.h"
#include "game/match/PiecePromotionPopup.h"
#include "runtime/Ui.h"

namespace MatchTest {
namespace {

using State = HumanPlayer::InputState;

// Calls the player's Update every frame, as the game manager does on the human's turn.
class PlayerDriver : public Runtime::Component {
public:
    Player* player = nullptr;

protected:
    void Update() override {
        if (player) player->Update();
    }
};

struct HumanInput : MatchScene {
    Board board;
    std::unique_ptr<HumanPlayer> human;
    std::vector<Move> chosen;
    int turnEnds = 0;
    PiecePromotionPopup* popup = nullptr;

    explicit HumanInput(const std::string& fen) {
        board.LoadPosition(fen);
        view->UpdatePosition(board);
        human = std::make_unique<HumanPlayer>(board, view, camera);
        human->onMoveChosen.Add([this](Move move) { chosen.push_back(move); });
        BoardEvents::OnPlayerTurnEnd.Add([this] { ++turnEnds; });
        scene.CreateObject("Driver")->AddComponent<PlayerDriver>()->player = human.get();
        Runtime::GameObject* popupObject = scene.CreateObject("PiecePromotionPopup");
        popup = popupObject->AddComponent<PiecePromotionPopup>();
        popupObject->SetActive(false);
    }
    std::string SquareSprite(const std::string& square) const {
        return view->SquareRenderer(Sq(square))->Sprite();
    }
    Runtime::Vec3 PiecePosition(const std::string& square) const {
        return view->PieceRenderer(Sq(square))->Object().transform.localPosition;
    }
};

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(HumanPlayer, DragToALegalSquarePlaysTheMoveAndEndsTheTurn) {
    HumanInput t(kStart);
    t.Press("e2");
    EXPECT_EQ(t.human->CurrentState(), State::DraggingPiece);
    EXPECT_EQ(t.SquareSprite("e2"), t.view->boardTheme.lightSquares.selected);
    EXPECT_EQ(t.SquareSprite("e4"), t.view->boardTheme.lightSquares.legal);  // legal target shown

    t.Pointer(t.Screen(0.7f, -1.2f), true);  // the piece follows the held pointer, in front
    Runtime::Vec3 dragged = t.view->PieceRenderer(Sq("e2"))->Object().transform.Position();
    EXPECT_NEAR(dragged.x, 0.7f, 1e-3);
    EXPECT_NEAR(dragged.y, -1.2f, 1e-3);
    EXPECT_FLOAT_EQ(dragged.z, BoardUI::pieceDragDepth);

    t.Release("e4");
    ASSERT_EQ(t.chosen.size(), 1u);
    EXPECT_EQ(t.chosen[0], FindMove(t.board, "e2", "e4", Move::Flag::PawnTwoForward));
    EXPECT_EQ(t.turnEnds, 1);
    EXPECT_EQ(t.human->CurrentState(), State::None);
}

TEST(HumanPlayer, TapTapPlaysAndTappingTheSelectionAgainDeselects) {
    HumanInput t(kStart);
    Logs logs;
    // A drop on its own square leaves the piece selected, back on its square.
    t.Drag("g1", "g1");
    EXPECT_EQ(t.human->CurrentState(), State::PieceSelected);
    EXPECT_EQ(t.PiecePosition("g1"), Runtime::Vec3(0, -0.35f, 0));
    // Tapping it again deselects it and clears the marks.
    t.Tap("g1");
    EXPECT_EQ(t.human->CurrentState(), State::None);
    EXPECT_TRUE(logs.RuntimeHas(Runtime::LogSeverity::Info, "Deselecting"));
    EXPECT_EQ(t.SquareSprite("f3"), t.view->boardTheme.lightSquares.normal);
    // Tap the knight, then its target.
    t.Tap("g1");
    EXPECT_EQ(t.human->CurrentState(), State::PieceSelected);
    t.Tap("f3");
    ASSERT_EQ(t.chosen.size(), 1u);
    EXPECT_EQ(t.chosen[0], FindMove(t.board, "g1", "f3"));
    EXPECT_EQ(t.turnEnds, 1);
}

TEST(HumanPlayer, ASelectedPieceCanStillBeDraggedToItsTarget) {
    // Tapped first (its targets show), then dragged: the drag plays the move.
    HumanInput t(kStart);
    t.Tap("g1");
    ASSERT_EQ(t.human->CurrentState(), State::PieceSelected);
    t.Press("g1");
    EXPECT_EQ(t.human->CurrentState(), State::DraggingPiece);
    t.Pointer(t.ScreenOf("f2"), true);
    Runtime::Vec3 dragged = t.view->PieceRenderer(Sq("g1"))->Object().transform.Position();
    EXPECT_NEAR(dragged.x, t.view->GetTransform().TransformPoint(t.view->PositionFromCoord(Sq("f2"))).x, 1e-3);
    t.Release("f3");
    ASSERT_EQ(t.chosen.size(), 1u);
    EXPECT_EQ(t.chosen[0], FindMove(t.board, "g1", "f3"));
    EXPECT_EQ(t.human->CurrentState(), State::None);

    // Dragged away and brought back to its own square: a second tap, it is deselected.
    HumanInput u(kStart);
    u.Tap("g1");
    u.Drag("g1", "g1");
    EXPECT_EQ(u.human->CurrentState(), State::None);
    EXPECT_EQ(u.SquareSprite("f3"), u.view->boardTheme.lightSquares.normal);
    EXPECT_TRUE(u.chosen.empty());
}

TEST(HumanPlayer, IllegalTargetsReturnThePieceWithoutAMove) {
    // e2-e5 is no pawn move; the pinned knight on d2 may not leave the pin line.
    for (auto [from, to] : {std::pair{"e2", "e5"}, std::pair{"d2", "c4"}}) {
        SCOPED_TRACE(std::string(from) + "-" + to);
        HumanInput t("4k3/8/8/8/1b6/8/3NP3/4K3 w - - 0 1");
        Logs logs;
        t.Drag(from, to);
        EXPECT_TRUE(t.chosen.empty());
        EXPECT_EQ(t.turnEnds, 0);
        EXPECT_EQ(t.human->CurrentState(), State::None);
        EXPECT_EQ(t.PiecePosition(from), Runtime::Vec3(0, -0.35f, 0));
        EXPECT_EQ(logs.engine, std::vector<std::string>{"Trying"});
    }
}

TEST(HumanPlayer, OwnPiecesOffBoardAndSecondaryButtonCancel) {
    HumanInput t(kStart);
    // A drop on another own piece selects nothing.
    t.Drag("e2", "d2");
    EXPECT_EQ(t.human->CurrentState(), State::None);
    // With one piece selected, a tap on another own piece selects that one.
    t.Tap("e2");
    t.Tap("b1");
    EXPECT_EQ(t.human->CurrentState(), State::PieceSelected);
    EXPECT_EQ(t.human->SelectedPieceSquare(), Sq("b1"));
    // A tap beyond the right edge of the board cancels.
    t.Pointer(t.Screen(4.5f, -3.5f), true);
    EXPECT_EQ(t.human->CurrentState(), State::None);
    t.Pointer(t.Screen(4.5f, -3.5f), false);
    // The secondary button cancels a selection.
    t.Tap("e2");
    t.Pointer(t.ScreenOf("e2"), false, true);
    EXPECT_EQ(t.human->CurrentState(), State::None);
    EXPECT_EQ(t.SquareSprite("e4"), t.view->boardTheme.lightSquares.normal);
    // Black's pieces are not white's to select.
    t.Pointer(t.ScreenOf("e2"), false, false);
    t.Tap("e7");
    EXPECT_EQ(t.human->CurrentState(), State::None);
    EXPECT_TRUE(t.chosen.empty());
}

TEST(HumanPlayer, PointerJustLeftOfTheBoardStillMapsToTheEdgeFile) {
    HumanInput t(kStart);
    t.Pointer(t.Screen(-4.4f, -2.5f), true);  // left of a2
    EXPECT_EQ(t.human->CurrentState(), State::DraggingPiece);
    EXPECT_EQ(t.human->SelectedPieceSquare(), Sq("a2"));
}

TEST(HumanPlayer, PromotionAsksAndPlaysTheChosenPiece) {
    struct Case {
        const char* target;
        bool queen;
        int flag;
    } cases[] = {
        {"a8", false, Move::Flag::PromoteToKnight},
        {"a8", true, Move::Flag::PromoteToQueen},
        {"b8", false, Move::Flag::PromoteToKnight},  // capture-promotion
        {"b8", true, Move::Flag::PromoteToQueen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.queen ? " queen" : " knight"));
        HumanInput t("1r5k/P7/8/8/8/8/8/4K3 w - - 0 1");
        t.Drag("a7", c.target);
        ASSERT_TRUE(t.popup->Object().ActiveSelf()) << "the popup opens";
        EXPECT_TRUE(t.chosen.empty());
        // Presses while the popup is open are not board moves.
        t.Tap("e1");
        t.Step(3);
        EXPECT_TRUE(t.chosen.empty());
        if (c.queen)
            t.popup->SelectQueen();
        else
            t.popup->SelectKnight();
        EXPECT_FALSE(t.popup->Object().ActiveSelf());
        t.Step();
        ASSERT_EQ(t.chosen.size(), 1u);
        EXPECT_EQ(t.chosen[0], FindMove(t.board, "a7", c.target, c.flag));
        EXPECT_EQ(t.turnEnds, 1);
        EXPECT_EQ(t.human->CurrentState(), State::None);
    }
}

TEST(HumanPlayer, BackOnThePromotionChoiceTakesTheMoveBack) {
    HumanInput t("7k/P7/8/8/8/8/8/4K3 w - - 0 1");
    t.Drag("a7", "a8");
    ASSERT_TRUE(t.popup->IsSelecting());
    EXPECT_TRUE(t.popup->HandleBack());
    t.Step(2);
    EXPECT_FALSE(t.popup->Object().ActiveSelf());
    EXPECT_TRUE(t.chosen.empty());
    EXPECT_EQ(t.turnEnds, 0);
    EXPECT_EQ(t.human->CurrentState(), State::None);
    EXPECT_FALSE(t.human->IsTryingMove());
    // The pawn is back on its square, which is no longer marked.
    EXPECT_EQ(t.PiecePosition("a7"), Runtime::Vec3(0, -0.35f, 0));
    EXPECT_EQ(t.SquareSprite("a7"), t.view->boardTheme.darkSquares.normal);
    // And the move can be made again.
    t.Drag("a7", "a8");
    ASSERT_TRUE(t.popup->IsSelecting());
    t.popup->SelectQueen();
    t.Step();
    ASSERT_EQ(t.chosen.size(), 1u);
    EXPECT_EQ(t.chosen[0], FindMove(t.board, "a7", "a8", Move::Flag::PromoteToQueen));
}

TEST(HumanPlayer, PlayerDroppedDuringThePromotionChoiceDeliversNothing) {
    HumanInput t("7k/P7/8/8/8/8/8/4K3 w - - 0 1");
    t.Drag("a7", "a8");
    ASSERT_TRUE(t.popup->IsSelecting());
    t.scene.FindObjectOfType<PlayerDriver>()->player = nullptr;
    t.human.reset();
    EXPECT_FALSE(t.popup->Object().ActiveSelf()) << "nobody is left to take the choice";
    t.Step(2);
    EXPECT_FALSE(t.popup->IsSelecting());
    EXPECT_TRUE(t.chosen.empty());
    EXPECT_EQ(t.turnEnds, 0);
}

TEST(HumanPlayer, TapsQuickerThanAFrameStillSelectAndPlay) {
    HumanInput t(kStart);
    auto tapWithinOneFrame = [&](const std::string& square) {
        t.scene.GetInput().SetPointer(t.ScreenOf(square), true, false);
        t.scene.GetInput().SetPointer(t.ScreenOf(square), false, false);
        t.Step();
    };
    tapWithinOneFrame("g1");
    EXPECT_EQ(t.human->CurrentState(), State::PieceSelected);
    tapWithinOneFrame("h3");
    ASSERT_EQ(t.chosen.size(), 1u);
    EXPECT_EQ(t.chosen[0], FindMove(t.board, "g1", "h3"));
}

TEST(HumanPlayer, AFastDragIsTakenFromWhereThePressWas) {
    // The press and the first moves of the drag come between two frames: the piece under the
    // press is the one dragged.
    HumanInput t(kStart);
    t.scene.GetInput().SetPointer(t.ScreenOf("e2"), true, false);
    t.scene.GetInput().SetPointer(t.ScreenOf("e3"), true, false);
    t.Step();
    EXPECT_EQ(t.human->CurrentState(), State::DraggingPiece);
    EXPECT_EQ(t.human->SelectedPieceSquare(), Sq("e2"));
    t.Release("e4");
    ASSERT_EQ(t.chosen.size(), 1u);
    EXPECT_EQ(t.chosen[0], FindMove(t.board, "e2", "e4", Move::Flag::PawnTwoForward));
}

TEST(HumanPlayer, APressThatTheInterfaceTakesDoesNotReachTheBoard) {
    HumanInput t(kStart);
    // A screen's button over the whole board (the win popup's "Next Level" over the next level).
    Runtime::GameObject* canvas = t.scene.CreateObject("Canvas");
    canvas->AddComponent<Runtime::UiRect>();
    canvas->AddComponent<Runtime::Canvas>();
    Runtime::GameObject* button = t.scene.CreateObject("Button", canvas);
    button->AddComponent<Runtime::UiRect>()->Stretch();
    button->AddComponent<Runtime::Image>();
    int clicks = 0;
    button->AddComponent<Runtime::Button>()->onClick.Add([&] { ++clicks; });
    t.Step();

    t.Tap("g1");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(t.human->CurrentState(), State::None);
    // Also a tap quicker than a frame, whose click takes the button away in that frame.
    button->GetComponent<Runtime::Button>()->onClick.Add([button] { button->SetActive(false); });
    t.scene.GetInput().SetPointer(t.ScreenOf("g1"), true, false);
    t.scene.GetInput().SetPointer(t.ScreenOf("g1"), false, false);
    t.Step();
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(button->ActiveSelf());
    EXPECT_EQ(t.human->CurrentState(), State::None);

    // Without the button the same tap selects the knight.
    t.Tap("g1");
    EXPECT_EQ(t.human->CurrentState(), State::PieceSelected);
    EXPECT_TRUE(t.chosen.empty());
}

}  // namespace
}  // namespace MatchTest
