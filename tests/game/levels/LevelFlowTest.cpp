// The level cycle with the match stepped headless: the pieces dropping in, the records kept
// for undo, undo and restart through their buttons, the win and lose popups with the camera
// zoom, the reward of a win, and going on to the next level.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "LevelTestSupport.h"
#include "chess/rules/FenUtility.h"
#include "game/match/MatchFixture.h"
#include "game/levels/GameControls.h"
#include "game/levels/LevelService.h"
#include "game/levels/MatchRecorder.h"
#include "game/levels/RestartButton.h"
#include "game/levels/RewardController.h"
#include "game/levels/UndoButton.h"
#include "game/match/GameManager.h"
#include "game/match/HumanPlayer.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"

namespace LevelTest {
namespace {

using namespace Chess;
using namespace Chess::Game;
using MatchTest::FindMove;
using MatchTest::ScriptedPlayer;
using MatchTest::Sq;

// Mate in one: Ra1-a8.
const char* kMateInOne = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// A rook shuffling against a bare king: nothing is decided for a while.
const char* kShuffle = "k7/8/8/8/8/8/8/4K2R w - - 0 1";

// The placement, side, castling and en-passant fields: loading a position starts the
// fifty-move counter afresh, so the clocks may differ after an undo.
std::string Position(const std::string& fen) {
    size_t cut = 0;
    for (int field = 0; field < 4 && cut != std::string::npos; ++field) cut = fen.find(' ', cut + 1);
    return fen.substr(0, cut);
}

// A match scene with the level flow around it: the human plays white through the pointer,
// the engine's moves are scripted; the popups are recorded.
struct Flow {
    TestState state;  // first, so the hubs are fresh before anything subscribes
    MatchTest::MatchScene match;
    Runtime::Scene& scene = match.scene;
    GameManager* manager = nullptr;
    GameControls* controls = nullptr;
    LevelService* service = nullptr;
    MatchRecorder* recorder = nullptr;
    Runtime::Button* undo = nullptr;
    Runtime::Button* restart = nullptr;
    ScriptedPlayer* black = nullptr;
    std::vector<std::string> popups;
    int placeSounds = 0;
    int winSounds = 0;

    // Levels in play order and the level reached, as the backend sends them.
    explicit Flow(const std::vector<std::string>& levels, int reached, bool rewardController = true) {
        Periphery::Sound::Register("piecePlace", [this] { ++placeSounds; });
        Periphery::Sound::Register("win", [this] { ++winSounds; });
        LevelPopups::ShowNextLevelPopup.Assign([this] { popups.push_back("ShowNextLevel"); });
        LevelPopups::EnableNextLevelButton.Assign([this] { popups.push_back("EnableNextLevel"); });
        LevelPopups::ShowLosePopup.Assign(
            [this](GameResult r) { popups.push_back("ShowLose " + ResultName(r)); });
        LevelPopups::HideLosePopup.Assign([this] { popups.push_back("HideLose"); });

        manager = scene.CreateObject("GameManager")->AddComponent<GameManager>();
        manager->SetPlayerFactory(
            [this](GameManager::PlayerType type, Board& board) -> std::unique_ptr<Player> {
                if (type == GameManager::PlayerType::Human)
                    return std::make_unique<HumanPlayer>(board, match.view, match.camera);
                auto player = std::make_unique<ScriptedPlayer>();
                black = player.get();
                return player;
            });
        recorder = scene.CreateObject("MatchRecorder")->AddComponent<MatchRecorder>();

        // The loading pipeline's part: the controllers first, then the scene's buttons.
        service = scene.CreateObject("LevelService")->AddComponent<LevelService>();
        service->InitializeController();
        std::string reply = R"({"levels":[)";
        for (size_t i = 0; i < levels.size(); ++i) reply += (i ? "," : "") + levels[i];
        state.cloud->Reply(reply + R"(],"levelReached":)" + std::to_string(reached) + "}");
        controls = scene.CreateObject("GameControls")->AddComponent<GameControls>();
        controls->SeedRandom(7);
        controls->InitializeController();
        if (rewardController)
            scene.CreateObject("RewardController")->AddComponent<RewardController>()->InitializeController();

        Runtime::GameObject* undoObject = scene.CreateObject("Undo");
        undo = undoObject->AddComponent<Runtime::Button>();
        undoObject->AddComponent<UndoButton>();
        Runtime::GameObject* restartObject = scene.CreateObject("Restart");
        restart = restartObject->AddComponent<Runtime::Button>();
        restartObject->AddComponent<RestartButton>();
    }

    void Step(int frames = 1) { match.Step(frames); }
    // Starts the current level, as the gameplay screen does, and lets the pieces land.
    void StartCurrent() {
        ASSERT_TRUE(BoardControls::StartNewLevel.Invoke(Levels::GetCurrentLevel.Ask().value()));
        Step(70);
    }
    std::string Fen() const { return FenUtility::CurrentFen(manager->GetBoard()); }
    int Records() const { return recorder->GetMoveCount(); }

    void Human(const std::string& from, const std::string& to) {
        ASSERT_TRUE(manager->GetBoard().WhiteToMove);
        match.Drag(from, to);
        Step(2);
        ASSERT_FALSE(manager->GetBoard().WhiteToMove) << "the drag " << from << to << " played no move";
    }
    void Engine(const std::string& from, const std::string& to) {
        ASSERT_FALSE(manager->GetBoard().WhiteToMove);
        Move move = FindMove(manager->GetBoard(), from, to);
        ASSERT_FALSE(move.IsInvalid()) << from << to;
        black->Play(move);
        Step(12);  // past the engine move's slide
    }
    float CameraSize() const { return match.camera->OrthographicSize(); }
};

TEST(LevelFlow, PiecesDropInAndTheCameraReturnsToThePlaySize) {
    Flow t({LevelJson(kShuffle, 5)}, 1);
    t.match.camera->SetOrthographicSize(11);
    ASSERT_TRUE(BoardControls::StartNewLevel.Invoke(Levels::GetCurrentLevel.Ask().value()));
    std::vector<Runtime::SpriteRenderer*> pieces;
    for (const auto& column : t.match.view->Pieces())
        for (Runtime::SpriteRenderer* piece : column)
            if (!piece->Sprite().empty()) pieces.push_back(piece);
    ASSERT_EQ(pieces.size(), 3u);
    Runtime::SpriteRenderer* rook = t.match.view->PieceRenderer(Sq("h1"));
    // The view has just put the rook on its square; the drop lifted it one unit above.
    const Runtime::Vec3 raised = rook->Object().transform.Position();
    const float restY = raised.y - 1;
    for (auto* piece : pieces) EXPECT_FLOAT_EQ(piece->Alpha(), 0);
    EXPECT_EQ(t.placeSounds, 0);

    t.Step(66);  // 1.1 s: the longest wait plus the drop
    for (auto* piece : pieces) EXPECT_FLOAT_EQ(piece->Alpha(), 1);
    EXPECT_NEAR(rook->Object().transform.Position().y, restY, 1e-4);
    EXPECT_EQ(t.placeSounds, 3);
    EXPECT_FLOAT_EQ(t.CameraSize(), GameControls::PlaySize);
    EXPECT_FALSE(t.controls->Zoomed());

    // A restart while the pieces are still falling ends the earlier drop: they land once, on
    // their squares, with one sound each.
    t.restart->Press();
    t.Step(20);  // no drop ends within 0.33 s
    t.restart->Press();
    t.Step(70);
    EXPECT_NEAR(rook->Object().transform.Position().y, restY, 1e-4);
    EXPECT_FLOAT_EQ(rook->Alpha(), 1);
    EXPECT_EQ(t.placeSounds, 6);
}

TEST(LevelFlow, UndoGoesBackOneFullMove) {
    Flow t({LevelJson(kShuffle, 10)}, 1);
    t.StartCurrent();
    const std::string start = t.Fen();
    // Start: one record, nothing to undo; an undo does nothing.
    EXPECT_EQ(t.Records(), 1);
    EXPECT_FALSE(t.undo->Interactable());
    BoardControls::Undo();
    EXPECT_EQ(t.Fen(), start);
    EXPECT_EQ(t.Records(), 1);

    // The human's move only: the engine is thinking, undo is disabled.
    t.Human("h1", "h2");
    EXPECT_EQ(t.Records(), 2);
    EXPECT_FALSE(t.undo->Interactable());
    EXPECT_EQ(BoardControls::GetPreviousPosition.Ask().value()->Fen, start);

    // One full move: undo returns to the start with count 0.
    t.Engine("a8", "b8");
    EXPECT_EQ(t.Records(), 3);
    EXPECT_TRUE(t.undo->Interactable());
    ASSERT_TRUE(t.undo->Press());
    EXPECT_EQ(t.Fen(), start);
    EXPECT_EQ(t.manager->MoveCount(), 0);
    EXPECT_EQ(t.Records(), 1);
    EXPECT_FALSE(t.undo->Interactable());

    // Three full moves: back to the position after the engine's second reply, count 2.
    t.Step(5);
    t.Human("h1", "h2");
    t.Engine("a8", "b8");
    t.Human("h2", "h3");
    t.Engine("b8", "a8");
    const std::string afterSecond = t.Fen();
    t.Human("h3", "h4");
    t.Engine("a8", "b8");
    EXPECT_EQ(t.Records(), 7);
    EXPECT_EQ(t.manager->MoveCount(), 3);
    ASSERT_TRUE(t.undo->Press());
    EXPECT_EQ(Position(t.Fen()), Position(afterSecond));
    EXPECT_EQ(t.manager->MoveCount(), 2);
    EXPECT_EQ(t.Records(), 5);
    EXPECT_EQ(BoardControls::GetLastPosition.Ask().value()->Fen, afterSecond);  // as recorded
    EXPECT_TRUE(t.undo->Interactable());
}

TEST(LevelFlow, LossByOutOfMovesThenUndoClosesThePopupWithOneMoveLeft) {
    Flow t({LevelJson(kShuffle, 1)}, 1);
    t.StartCurrent();
    t.Human("h1", "h2");
    t.Engine("a8", "b8");
    ASSERT_EQ(t.manager->CurrentResult(), GameResult::OutOfMoves);
    EXPECT_EQ(t.popups, std::vector<std::string>{"ShowLose OutOfMoves"});
    EXPECT_TRUE(t.controls->Zoomed());
    EXPECT_TRUE(t.undo->Interactable());
    t.Step(48);  // 0.8 s
    EXPECT_FLOAT_EQ(t.CameraSize(), GameControls::PopupSize);

    ASSERT_TRUE(t.undo->Press());
    EXPECT_EQ(t.popups, (std::vector<std::string>{"ShowLose OutOfMoves", "HideLose"}));
    EXPECT_EQ(t.manager->CurrentResult(), GameResult::Playing);
    EXPECT_FALSE(t.controls->Zoomed());
    EXPECT_EQ(t.manager->MoveCount(), 0);
    EXPECT_EQ(t.manager->MoveLimit(), 1);
    t.Step(24);  // 0.4 s
    EXPECT_FLOAT_EQ(t.CameraSize(), GameControls::PlaySize);

    // The human may move again, and the one move left is used up by it.
    t.Human("h1", "h3");
    t.Engine("a8", "a7");
    EXPECT_EQ(t.manager->CurrentResult(), GameResult::OutOfMoves);
    EXPECT_EQ(t.popups.back(), "ShowLose OutOfMoves");
}

TEST(LevelFlow, RestartFromALossStartsTheLevelAgain) {
    Flow t({LevelJson(kShuffle, 1)}, 1);
    t.StartCurrent();
    const std::string start = t.Fen();
    t.Human("h1", "h2");
    t.Engine("a8", "b8");
    ASSERT_EQ(t.manager->CurrentResult(), GameResult::OutOfMoves);
    ASSERT_TRUE(t.restart->Press());
    EXPECT_EQ(t.popups, (std::vector<std::string>{"ShowLose OutOfMoves", "HideLose"}));
    EXPECT_EQ(t.Fen(), start);
    EXPECT_EQ(t.Records(), 1);
    EXPECT_EQ(t.manager->CurrentResult(), GameResult::Playing);
    EXPECT_FALSE(t.undo->Interactable());
    t.Step(70);
    EXPECT_FLOAT_EQ(t.CameraSize(), GameControls::PlaySize);
}

TEST(LevelFlow, WinOpensThePopupAndTheNextLevelOfTheLastIsTheFirst) {
    Flow t({LevelJson(kShuffle, 5), LevelJson(kMateInOne, 1)}, 2);
    t.StartCurrent();
    ASSERT_EQ(t.manager->GetBoard().Square[BoardRepresentation::IndexFromCoord(0, 0)] != 0, true);
    t.Human("a1", "a8");
    ASSERT_EQ(t.manager->CurrentResult(), GameResult::BlackIsMated);
    // No wallet in this scene: the button wakes up at once instead of keeping "Saving".
    EXPECT_EQ(t.popups, (std::vector<std::string>{"ShowNextLevel", "EnableNextLevel"}));
    EXPECT_EQ(t.winSounds, 1);
    EXPECT_TRUE(t.controls->Zoomed());
    t.Step(48);
    EXPECT_FLOAT_EQ(t.CameraSize(), GameControls::PopupSize);

    // The next-level button: advance, then start.
    const Level next = Levels::GetNextLevel.Ask().value();
    EXPECT_EQ(next.Index, 1);
    ASSERT_TRUE(BoardControls::StartNewLevel.Invoke(next));
    EXPECT_EQ(t.Fen(), FenUtility::CurrentFen([] {
                  Board b;
                  b.LoadPosition(kShuffle);
                  return b;
              }()));
    const auto& levels = t.service->LevelList();
    EXPECT_EQ(levels[0].State, LevelState::Current);
    EXPECT_EQ(levels[1].State, LevelState::Unlocked);
    t.Step(70);
    EXPECT_FLOAT_EQ(t.CameraSize(), GameControls::PlaySize);
    EXPECT_FALSE(t.controls->Zoomed());
}

TEST(LevelFlow, TheZoomsEaseOutToThePopupSizeAndInBackToThePlaySize) {
    // Half-way through, an out-quad ease is three quarters of the way and an in-quad one a
    // quarter: a linear or reversed ease is a quarter of a unit off at that moment.
    Flow t({LevelJson(kMateInOne, 1), LevelJson(kShuffle, 1)}, 1);
    t.StartCurrent();
    t.match.Drag("a1", "a8");
    for (int i = 0; i < 10 && t.manager->CurrentResult() != GameResult::BlackIsMated; ++i) t.Step();
    ASSERT_EQ(t.manager->CurrentResult(), GameResult::BlackIsMated);
    t.Step(21);  // 0.35 s of the win's 0.7 s zoom
    EXPECT_NEAR(t.CameraSize(), 10.75, 0.05);
    t.Step(30);
    EXPECT_FLOAT_EQ(t.CameraSize(), GameControls::PopupSize);

    // The next level zooms back in over 0.3 s.
    ASSERT_TRUE(BoardControls::StartNewLevel.Invoke(Levels::GetNextLevel.Ask().value()));
    t.Step(9);  // 0.15 s
    EXPECT_NEAR(t.CameraSize(), 10.75, 0.05);
    t.Step(70);
    EXPECT_FLOAT_EQ(t.CameraSize(), GameControls::PlaySize);

    // A loss zooms out over 0.75 s: at 0.375 s out-quad is 3/4 of the way.
    t.Human("h1", "h2");
    t.black->Play(FindMove(t.manager->GetBoard(), "a8", "b8"));
    for (int i = 0; i < 30 && t.manager->CurrentResult() != GameResult::OutOfMoves; ++i) t.Step();
    ASSERT_EQ(t.manager->CurrentResult(), GameResult::OutOfMoves);
    t.Step(22);  // 0.367 s: out-quad is 0.74 of the way
    EXPECT_NEAR(t.CameraSize(), 10.74, 0.05);
    t.Step(48);
    EXPECT_FLOAT_EQ(t.CameraSize(), GameControls::PopupSize);
}

TEST(LevelFlow, WithoutARewardControllerTheWinCreditsNothing) {
    Flow t({LevelJson(kMateInOne, 1)}, 1, false);
    t.StartCurrent();
    t.Human("a1", "a8");
    EXPECT_EQ(t.popups, std::vector<std::string>{"ShowNextLevel"});
}

TEST(LevelUndoButton, ResultsThatUndoCanLeaveEnableIt) {
    struct Case {
        GameResult result;
        bool enabled;
    } cases[] = {
        {GameResult::WhiteIsMated, true},  {GameResult::Stalemate, true},
        {GameResult::OutOfMoves, true},    {GameResult::InsufficientMaterial, true},
        {GameResult::Repetition, false},   {GameResult::FiftyMoveRule, false},
        {GameResult::BlackIsMated, false}, {GameResult::Playing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ResultName(c.result));
        TestState state;
        RuntimeTest::SteppedScene stepped;
        Runtime::GameObject* object = stepped.scene.CreateObject("Undo");
        auto* button = object->AddComponent<Runtime::Button>();
        object->AddComponent<UndoButton>();
        // No recorder: nothing to undo.
        EXPECT_FALSE(button->Interactable());
        BoardEvents::OnGameStateChange(c.result);
        EXPECT_EQ(button->Interactable(), c.enabled);
    }
}

// The reward controller against a wallet stand-in.
struct RewardScene {
    TestState state;
    RuntimeTest::SteppedScene stepped;
    Runtime::UiRect* source = nullptr;
    int earnings = 0;
    std::vector<std::string> calls;

    explicit RewardScene(bool fake) {
        stepped.scene.MakeCurrent();
        source = stepped.scene.CreateObject("Reward source")->AddComponent<Runtime::UiRect>();
        RewardController::Options options;
        options.rewardSource = source;
        options.fakeReward = fake;
        stepped.scene.CreateObject("RewardController")
            ->AddComponent<RewardController>(options)
            ->InitializeController();
        RewardWallet::SetWalletJuiceStartPosition.Assign([this](Runtime::UiRect* rect, float expected) {
            calls.push_back(std::string("start ") + (rect == source ? "source " : "other ") +
                            std::to_string(static_cast<int>(expected)));
        });
    }
    void Win() {
        Reward::TryGetReward(Reward::EarningCallback([this] { ++earnings; }));
    }
};

TEST(LevelReward, EveryWalletOutcomeCallsTheEarningCallback) {
    struct Case {
        const char* error;
        bool animates;
        int earningsAfterReply;
        int earningsAfterAnimation;
    } cases[] = {
        {"", true, 1, 2},                // credited: the reply, then the coins land
        {"Win Not Ready", false, 2, 2},  // nothing to pay yet: reply and done at once
        {"HTTP 500", false, 2, 2},       // the request failed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        RewardScene t(false);
        RewardWallet::DoneCallback pendingDone;
        RewardWallet::TryAddNextWinToWallet.Assign(
            [&](const RewardWallet::ReplyCallback& reply, const RewardWallet::DoneCallback& done) {
                t.calls.push_back("add");
                reply(RewardOutcome{c.error, c.animates ? 10.0f : 0.0f, 30});
                if (c.animates) {
                    pendingDone = done;
                } else {
                    done();
                }
            });
        std::vector<RewardOutcome> told;
        LevelPopups::ShowRewardOutcome.Assign([&](const RewardOutcome& o) { told.push_back(o); });
        t.Win();
        EXPECT_EQ(t.calls, (std::vector<std::string>{"start source -1", "add"}));
        EXPECT_EQ(t.earnings, c.earningsAfterReply);
        // The win popup hears what the wallet made of the win.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].error, c.error);
        EXPECT_FLOAT_EQ(told[0].earned, c.animates ? 10.0f : 0.0f);
        EXPECT_DOUBLE_EQ(told[0].secondsToNextWin, 30);
        if (pendingDone) pendingDone();
        EXPECT_EQ(t.earnings, c.earningsAfterAnimation);
    }
}

TEST(LevelReward, WithoutAWalletTheWinIsNotHeldUp) {
    RewardScene t(false);
    t.Win();
    EXPECT_EQ(t.earnings, 1);
    EXPECT_TRUE(t.state.Logged(1, "No wallet to credit the win"));
}

TEST(LevelReward, SimulatedRewardAnimatesTenMoreAndWaitsForTheCoins) {
    RewardScene t(true);
    RewardWallet::GetWalletAmount.Assign([] { return 5.0f; });
    std::vector<float> answers;
    RewardWallet::OnServerResponse.Assign([&](float amount) { answers.push_back(amount); });
    bool credited = false;
    RewardWallet::TryAddNextWinToWallet.Assign(
        [&](const RewardWallet::ReplyCallback&, const RewardWallet::DoneCallback&) { credited = true; });
    t.Win();
    EXPECT_FALSE(credited);  // no server call
    EXPECT_EQ(answers, std::vector<float>{15.0f});
    EXPECT_EQ(t.calls, std::vector<std::string>{"start source -1"});
    EXPECT_EQ(t.earnings, 0);
    RewardWallet::OnWalletSetJuiceComplete(5.0f, 15.0f);
    EXPECT_EQ(t.earnings, 1);
    // One-shot: a later animation end does not call it again.
    RewardWallet::OnWalletSetJuiceComplete(15.0f, 25.0f);
    EXPECT_EQ(t.earnings, 1);
}

}  // namespace
}  // namespace LevelTest
