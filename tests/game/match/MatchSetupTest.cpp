// The match as the app builds it: a pawn promotes through the popup's button, pressed with the
// pointer as a person would.
#include "game/match/MatchSetup.h"

#include <gtest/gtest.h>

#include "game/match/MatchFixture.h"
#include "game/match/HumanPlayer.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "support/ResetAll.h"

namespace MatchTest {
namespace {

struct AppMatch {
    RuntimeTest::SteppedScene stepped;
    // Binds to a member of stepped, so stepped must stay declared first.
    Runtime::Scene& scene = stepped.scene;
    Runtime::Camera* camera = nullptr;
    MatchObjects match;
    // Not owned: the factory gives the player away and keeps this pointer for the checks. Null
    // until a non-human player is requested.
    ScriptedPlayer* black = nullptr;

    AppMatch() {
        TestSupport::ResetAll();
        scene.MakeCurrent();
        camera = scene.CreateObject("Main Camera")->AddComponent<Runtime::Camera>();
        camera->SetOrthographicSize(10);
        Runtime::GameObject* canvas = scene.CreateObject("Canvas");
        canvas->AddComponent<Runtime::Canvas>();
        match = CreateMatch(scene, MatchSettings{}, nullptr, canvas);
        // The real human for white; the engine's slot is scripted.
        match.gameManager->SetPlayerFactory(
            [this](GameManager::PlayerType type, Board& board) -> std::unique_ptr<Player> {
                if (type == GameManager::PlayerType::Human)
                    return std::make_unique<HumanPlayer>(board, match.boardUI, camera);
                auto player = std::make_unique<ScriptedPlayer>();
                black = player.get();
                return player;
            });
    }
    ~AppMatch() { TestSupport::ResetAll(); }
    void Step(int frames = 1) { stepped.Step(1.0 / 60.0, frames); }
    // Each pointer state gets its own frame, so a press and its release are not merged into one
    // update.
    void Pointer(Runtime::Vec2 at, bool primary) {
        scene.GetInput().SetPointer(at, primary, false);
        Step();
    }
    Runtime::Vec2 ScreenOf(const std::string& square) {
        return camera->WorldToScreen(match.boardUI->PositionFromCoord(Sq(square)));
    }
    // The centre comes from the button's current screen rectangle, so a popup that has just opened
    // needs a frame of layout first.
    void Click(Runtime::GameObject* object) {
        Runtime::Vec2 centre = object->GetComponent<Runtime::UiRect>()->ScreenBounds().Center();
        Pointer(centre, true);
        Pointer(centre, false);
    }
};

TEST(MatchSetup, PromotionChoiceIsMadeWithThePopupButtons) {
    for (const char* choice : {"Knight", "Queen"}) {
        SCOPED_TRACE(choice);
        AppMatch t;
        ASSERT_NE(t.match.promotionPopup, nullptr);
        EXPECT_FALSE(t.match.promotionPopup->Object().ActiveSelf());
        // The white pawn on a7 is one step from promotion and a8 is empty. Black has a king on h8
        // and a pawn on h7, so it has a legal reply after either choice and the game goes on.
        BoardControls::StartNewLevel.Invoke(
            Level{1, "7k/P6p/8/8/8/8/8/4K3 w - - 0 1", 2, LevelState::Current});

        // A drag in three frames: press on a7, move to a8 while held, release there.
        t.Pointer(t.ScreenOf("a7"), true);
        t.Pointer(t.ScreenOf("a8"), true);
        t.Pointer(t.ScreenOf("a8"), false);
        ASSERT_TRUE(t.match.promotionPopup->Object().ActiveSelf());
        t.Step();  // laid out
        t.Click(t.match.promotionPopup->Object().FindChild(std::string("Panel/") + choice));
        t.Step(2);

        EXPECT_FALSE(t.match.promotionPopup->Object().ActiveSelf());
        // Wrapping choice in std::string compares the text; comparing a char pointer with a
        // literal would compare addresses.
        const int expected = Piece::White | (std::string(choice) == "Queen" ? Piece::Queen : Piece::Knight);
        EXPECT_EQ(t.match.gameManager->GetBoard().Square[BoardRepresentation::a8], expected);
        // Pawn step and piece choice count as one move. The scripted black counts its turn but
        // does not reply, so both numbers stay at 1.
        EXPECT_EQ(t.match.gameManager->MoveCount(), 1);
        EXPECT_EQ(t.black->turns, 1);
    }
}

}  // namespace
}  // namespace MatchTest
