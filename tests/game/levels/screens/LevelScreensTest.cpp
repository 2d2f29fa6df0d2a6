// The level screens as built for the game, driven through the hubs a real match raises: the
// loading screen's progress, errors and retry; the win popup's "Saving" and "Next Level"; the
// lose popup's heading, its attention loop and undo closing it; the move counter; the level
// list's states; and the analytics locations every screen change records. The level flow's
// own GameControls runs; the game manager and the level service are stood in for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "framework/FrameworkComponents.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "framework/TorvanLoading.h"
#include "framework/support/FrameworkReset.h"
#include "game/levels/GameControls.h"
#include "game/levels/LevelPopups.h"
#include "game/levels/Levels.h"
#include "game/levels/Reward.h"
#include "game/levels/screens/LevelScreensFactory.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "game/match/MatchSetup.h"
#include "game/match/PiecePromotionPopup.h"
#include "runtime/DrawList.h"
#include "runtime/Stepper.h"
#include "runtime/Ui.h"
#include "runtime/World.h"
#include "screens/ButtonLook.h"
#include "screens/ScreenController.h"
#include "screens/Screens.h"
#include "screens/UiKit.h"
#include "wallet/Event.h"

namespace ScreensTest {
namespace {

using namespace Chess::Game;
using Torvan::Screens::Screens;

// The level service and the game manager, as far as the screens see them.
struct FakeMatch {
    // GetListOfLevels hands out a pointer to this vector, so the screens see state changes made
    // here. It is filled once by Install and must not grow afterwards.
    std::vector<Level> levels;
    // Levels count from 1 as in Level::Index, so the current one is levels[current - 1].
    int current = 1;
    int maxReached = 1;
    // Every level passed to Start, in order and with repeats. Tests read its size to tell a
    // restart from no start at all.
    std::vector<Level> started;
    int retries = 0;
    Level running;
    // The starting position, then one record for the human's move and one for the engine's reply.
    // Start puts the first record in, so it must have run before a move is made or taken back.
    std::vector<BoardRecord> records;

    // Being current wins over the other two states. With three levels and current and maxReached
    // both 2, the states are Unlocked, Current, Locked.
    void SetStates() {
        for (Level& l : levels)
            l.State = l.Index == current ? LevelState::Current
                                         : (l.Index > maxReached ? LevelState::Locked : LevelState::Unlocked);
    }
    // Fills the list and answers the hubs the screens ask. Call it once per test, since it
    // appends, and with `reached` between 1 and `count`, since that picks the current level. The
    // hubs keep `this`, so the object must stay in place until they are reset.
    void Install(int count, int reached) {
        for (int i = 1; i <= count; ++i)
            levels.push_back({i, "fen" + std::to_string(i), 3, LevelState::Unlocked});
        // The highest level reached is also the current one at first, so the lobby offers that
        // level.
        current = maxReached = reached;
        SetStates();
        Levels::GetCurrentLevel = [this] { return levels[current - 1]; };
        // Moves on by one and wraps after the last: of three levels, 2 gives 2 % 3 + 1 = 3, and 3
        // gives 3 % 3 + 1 = 1. The caller gets a copy, not a reference into the list.
        Levels::GetNextLevel = [this] {
            levels[current - 1].State = LevelState::Unlocked;
            current = current % static_cast<int>(levels.size()) + 1;
            // Only a level reached for the first time loses its lock here. One that was reached
            // before stays Unlocked until Start marks it as current.
            if (current > maxReached) {
                maxReached = current;
                levels[current - 1].State = LevelState::Current;
            }
            return levels[current - 1];
        };
        Levels::GetListOfLevels = [this] { return &levels; };
        Levels::RetryLevelList = [this] { ++retries; };
        BoardControls::StartNewLevel = [this](Level level) { Start(level); };
        // The position one full move back. With only the start recorded there is none. With two
        // records the engine has not replied yet, so the start is the answer. Otherwise it is the
        // third from the end: index 0 of three records, index 2 of five.
        BoardControls::GetPreviousPosition = [this]() -> std::optional<BoardRecord> {
            if (records.size() < 2) return std::nullopt;
            return records.size() == 2 ? records[0] : records[records.size() - 3];
        };
        // Counts records and not the moves charged to the player: 1 at the start and 3 after one
        // full move.
        BoardControls::GetMoveCount = [this] { return static_cast<int32_t>(records.size()); };
        // The position text is ignored, as the screens need only the count and the limit.
        // Reporting Playing afterwards is what takes the game out of a lost state after an undo.
        BoardControls::SetBoardPosition = [this](std::string, int32_t moves) {
            BoardEvents::OnBoardPositionChanged(moves, running.MoveLimit);
            BoardEvents::OnGameStateChange(GameResult::Playing);
        };
    }
    void Start(const Level& level) {
        started.push_back(level);
        running = level;
        // The old level is released before `current` changes; afterwards its index would be lost
        // and two levels would be marked Current. Restarting the same level also works, because it
        // is marked again just below.
        levels[current - 1].State = LevelState::Unlocked;
        current = level.Index;
        levels[current - 1].State = LevelState::Current;
        // Reset before any event goes out, so that a handler asking for the move count or the
        // previous position gets the new game's answer.
        records = {{"start", 0}};
        BoardEvents::OnGameStateChange(GameResult::NotStarted);
        BoardEvents::OnMatchStart(level);
        BoardEvents::OnBoardPositionChanged(0, level.MoveLimit);
        BoardEvents::OnGameStateChange(GameResult::Playing);
    }
    // One full move: the human's (counted) and the engine's reply.
    void FullMove() {
        // Both records carry the same count, because the engine's reply is not charged: after one
        // full move they read 0, 1, 1. No game state is raised here, so a test that uses up the
        // moves must raise OutOfMoves itself.
        int moves = records.back().Moves + 1;
        records.push_back({"human", moves});
        records.push_back({"engine", moves});
        BoardEvents::OnBoardPositionChanged(moves, running.MoveLimit);
    }
    // Takes back the engine's reply and the human's move but keeps the start: seven records become
    // five. If only the human has moved, two records become one. At least one move must have been
    // made.
    void MoveUnmade() {
        records.pop_back();
        if (records.size() > 1) records.pop_back();
        BoardEvents::OnMoveUnmade();
    }
};

// Fixture that opens on the loading screen with the real level flow in place. FakeMatch is not
// installed yet, so each test decides when the levels arrive and when loading ends, usually
// through FinishLoading and then Play.
struct LevelScreens : ::testing::Test {
    TestSupport::FrameworkState framework;
    RuntimeTest::SteppedScene stepped;
    Runtime::Scene& scene = stepped.scene;
    FakeMatch match;
    LevelScreenObjects ui;
    Torvan::Screens::ScreenController* controller = nullptr;
    Runtime::Camera* camera = nullptr;
    // The names of the screens changed to, in order, with "-" for a change that carries no name.
    // Tests clear it just before the action they check, so that earlier changes do not count.
    std::vector<std::string> recorded;

    void SetUp() override {
        ResetHubs();
        scene.MakeCurrent();
        // Subscribed before the screens are built, so that the changes made while they are set up
        // are seen as well.
        Torvan::TorvanEvents::SubscribeToTransition(
            [this](const Torvan::OptText& to, const Torvan::OptText&) {
                recorded.push_back(to.value_or("-"));
            });
        camera = scene.CreateObject("Main Camera")->AddComponent<Runtime::Camera>();
        camera->SetOrthographicSize(10);
        Runtime::GameObject* canvas = scene.CreateObject("Canvas");
        canvas->AddComponent<Runtime::Canvas>();
        ui = CreateLevelScreens(scene, canvas, LoadScreenValues());
        controller = scene.CreateObject("Screen Controller")
                         ->AddComponent<Torvan::Screens::ScreenController>(ui.startingScreens);
        controller->InitializeController();
        scene.CreateObject("Game Controls")->AddComponent<GameControls>()->InitializeController();
        stepped.Step();
    }
    // The hubs hold lambdas that capture this fixture and `match`, so they are reset here, before
    // those members are destroyed.
    void TearDown() override { ResetHubs(); }
    static void ResetHubs() { TestSupport::ResetAll(); }

    // Loading completes with the level list in place; the lobby is on top.
    void FinishLoading(int count = 3, int reached = 2) {
        // The levels go in first: the lobby shows the current level's number once loading ends,
        // and the hubs must be able to answer by then.
        match.Install(count, reached);
        Torvan::TorvanCommon::SetLoadingComplete(true);
        stepped.Step();
    }
    // Lobby -> Play: the board screen starts the current level when it first starts.
    void Play() {
        ui.lobby->Object().FindChild("Play Button")->GetComponent<Runtime::Button>()->Press();
        stepped.Step();
    }
    Runtime::Text* MoveText() const { return ui.moveCount->Object().GetComponent<Runtime::Text>(); }
    Runtime::Text* ButtonLabel(Runtime::GameObject* root, const char* path) const {
        return root->FindChild(path)->GetComponent<Runtime::Text>();
    }
};

TEST_F(LevelScreens, LoadingShowsProgressThenErrorsInRedThenHidesOnCompletion) {
    EXPECT_EQ(Screens::Current(), ui.loading);
    auto* status = ui.loading->Object().FindChild("Status")->GetComponent<Runtime::Text>();
    auto* bar = ui.loading->Object().FindChild("Loading Bar")->GetComponent<Runtime::Slider>();
    EXPECT_FLOAT_EQ(bar->Value(), 0);

    // Both counts are set before the step is pushed, because the bar is read right after the push
    // without a scene step: 1 of 4 gives 0.25.
    Torvan::TorvanLoading::LoadingSteps = 4;
    Torvan::TorvanLoading::StepsCompleted = 1;
    Torvan::TorvanLoading::PushLoadingStep("Fetching Game Settings [2/2]...");
    EXPECT_EQ(status->GetText(), "Fetching Game Settings [2/2]...");
    EXPECT_FLOAT_EQ(bar->Value(), 0.25f);

    Torvan::TorvanLoading::PushLoadingError("no route to host");
    EXPECT_EQ(status->GetText(), "no route to host");
    EXPECT_EQ(status->GetColor(), LoadScreenValues().theme.palette.danger);
    EXPECT_FALSE(ui.loading->Object().FindChild("Retry Button")->ActiveSelf());  // no retry for the pipeline

    recorded.clear();
    FinishLoading();
    EXPECT_FALSE(ui.loading->IsShowing());
    EXPECT_EQ(Screens::Current(), ui.lobby);
    EXPECT_EQ(recorded, (std::vector<std::string>{"LobbyScreen"}));
}

TEST_F(LevelScreens, AFailedLevelListOffersARetryInsteadOfWaitingForever) {
    auto* status = ui.loading->Object().FindChild("Status")->GetComponent<Runtime::Text>();
    Runtime::GameObject* retry = ui.loading->Object().FindChild("Retry Button");
    // Installed directly and not through FinishLoading, so that the retry hub answers while
    // loading stays incomplete.
    match.Install(3, 1);
    Levels::OnLevelListFailed("The levels could not be loaded. Check your connection.");
    EXPECT_EQ(status->GetText(), "The levels could not be loaded. Check your connection.");
    EXPECT_EQ(status->GetColor(), LoadScreenValues().theme.palette.danger);
    ASSERT_TRUE(retry->ActiveSelf());
    // The pipeline goes on with other controllers meanwhile; its steps must not hide why
    // loading cannot end.
    Torvan::TorvanLoading::PushLoadingStep("Setting up controls...");
    EXPECT_EQ(status->GetText(), "The levels could not be loaded. Check your connection.");
    EXPECT_EQ(status->GetColor(), LoadScreenValues().theme.palette.danger);

    stepped.Step();
    retry->GetComponent<Runtime::Button>()->Press();
    EXPECT_EQ(match.retries, 1);
    EXPECT_FALSE(retry->ActiveSelf());
    EXPECT_EQ(status->GetColor(), LoadScreenValues().theme.palette.text);
    // A retry only asks for the list again. The screen stays until loading is reported complete.
    EXPECT_TRUE(ui.loading->IsShowing());
    // After the retry the steps show again.
    Torvan::TorvanLoading::PushLoadingStep("Setting up wallet...");
    EXPECT_EQ(status->GetText(), "Setting up wallet...");
}

TEST_F(LevelScreens, LobbyCountsTheCurrentLevelAndPlayStartsIt) {
    EXPECT_NE(ui.lobby->Object().FindChild("Subtitle"), nullptr);
    Torvan::TorvanCommon::SetInReview(true);  // the earnings line goes while in review
    stepped.Step();
    // FindChild also finds inactive objects, as it does the hidden retry button, so null means
    // that the line was removed and not just hidden.
    EXPECT_EQ(ui.lobby->Object().FindChild("Subtitle"), nullptr);
    FinishLoading(3, 2);
    EXPECT_EQ(ui.lobby->Object().FindChild("Level Pill/Counter")->GetComponent<Runtime::Text>()->GetText(),
              "Lvl 2");
    recorded.clear();
    Play();
    EXPECT_EQ(Screens::Current(), ui.gameplay);
    EXPECT_FALSE(ui.lobby->IsShowing());
    // Exactly one start: neither loading nor the lobby may start a level, and Play must not start
    // it twice.
    ASSERT_EQ(match.started.size(), 1u);
    EXPECT_EQ(match.started[0].Index, 2);
    EXPECT_EQ(ui.levelDisplay->Object().GetComponent<Runtime::Text>()->GetText(), "Lvl 2");
    // The counter shows moves left, not moves made: the limit of 3 less 0 played.
    EXPECT_EQ(MoveText()->GetText(), "Moves:3/3");
    EXPECT_EQ(recorded, (std::vector<std::string>{"GameplayScreen"}));
}

TEST_F(LevelScreens, TheLobbyTellsTheWalletItIsReadyOnEveryShowOnceLoadingIsComplete) {
    int ready = 0;
    Torvan::Wallet::Event::OnLobbyReady.Add([&] { ++ready; });
    // Shown under the loading screen at start: the wallet does not listen yet.
    ASSERT_TRUE(ui.lobby->IsShowing());
    EXPECT_EQ(ready, 0);
    FinishLoading(3, 2);
    // The lobby was already showing under the loading screen, so it is the end of loading, not a
    // new show, that raises this first event.
    EXPECT_EQ(ready, 1);
    Play();
    EXPECT_EQ(ready, 1);
    Screens::ShowScreen<LobbyScreen>();
    stepped.Step();
    EXPECT_EQ(ready, 2);
}

TEST_F(LevelScreens, WinShowsSavingUntilTheRewardAnswersThenNextLevelStartsTheNext) {
    FinishLoading(3, 2);
    // Keeps the popup's callback so that the test decides when the reward is answered. The hub
    // refers to this local, so it has to be declared before the win is raised.
    Reward::EarningCallback earning;
    Reward::TryGetReward = [&](const Reward::EarningCallback& callback) { earning = callback; };
    Play();
    recorded.clear();

    // The player has the white pieces, so a mated black king is the win.
    BoardEvents::OnGameStateChange(GameResult::BlackIsMated);
    stepped.Step();
    ASSERT_EQ(Screens::Current(), ui.nextLevelPopup);
    EXPECT_EQ(recorded, (std::vector<std::string>{"NextLevelPopup"}));
    auto* label = ButtonLabel(&ui.nextLevelPopup->Object(), "Card/Next Level Group/Next Level Button/Label");
    auto* next = ui.nextLevelPopup->Object()
                     .FindChild("Card/Next Level Group/Next Level Button")
                     ->GetComponent<Runtime::Button>();
    EXPECT_EQ(label->GetText(), "Saving");
    EXPECT_FALSE(next->Press());  // not before the reward is answered
    EXPECT_TRUE(ui.gameplay->IsShowing());
    // Twelve steps of 0.1 s, enough for the buttons to finish fading and sliding away.
    stepped.Step(0.1, 12);  // the undo and level buttons make way
    EXPECT_FLOAT_EQ(ui.undoButton->GetComponent<Runtime::FadingGroup>()->Alpha(), 0);

    ASSERT_TRUE(earning);
    earning();
    earning();  // again when the coins have landed: harmless
    EXPECT_EQ(label->GetText(), "Next Level");
    recorded.clear();
    EXPECT_TRUE(next->Press());
    // The level started at Play, then the next one, from 2 to 3. The second callback above must
    // not have started a level of its own.
    ASSERT_EQ(match.started.size(), 2u);
    EXPECT_EQ(match.started[1].Index, 3);
    EXPECT_FALSE(ui.nextLevelPopup->IsShowing());
    EXPECT_EQ(Screens::Current(), ui.gameplay);
    EXPECT_EQ(recorded, (std::vector<std::string>{"GameplayScreen"}));
    // Taken while the button is still moved aside, so it is not the resting place. Coming back
    // once ends 100 to the left of this point; coming back twice would end 200 to the left.
    Runtime::Vec3 undoHome = ui.undoButton->transform.localPosition;
    stepped.Step(0.1, 12);
    // Back once, not twice, although both the level start and the press return them.
    EXPECT_FLOAT_EQ(ui.undoButton->GetComponent<Runtime::FadingGroup>()->Alpha(), 1);
    EXPECT_NEAR(ui.undoButton->transform.localPosition.x, undoHome.x - 100, 0.01);
}

TEST_F(LevelScreens, TheWinPopupTellsWhatTheWinEarnedOrWhenTheNextPaidWinIsReady) {
    FinishLoading(3, 1);
    Reward::EarningCallback earning;
    Reward::TryGetReward = [&](const Reward::EarningCallback& callback) { earning = callback; };
    Play();
    auto* note = ButtonLabel(&ui.nextLevelPopup->Object(), "Card/Reward Note");
    auto* label = ButtonLabel(&ui.nextLevelPopup->Object(), "Card/Next Level Group/Next Level Button/Label");

    // A paid win.
    BoardEvents::OnGameStateChange(GameResult::BlackIsMated);
    stepped.Step();
    EXPECT_EQ(note->GetText(), "");
    // The outcome is given before the callback that enables the button. A paid win shows only its
    // amount; the 30 seconds until the next one are not mentioned.
    LevelPopups::ShowRewardOutcome(RewardOutcome{"", 10, 30});
    earning();
    EXPECT_EQ(note->GetText(), "+10");
    EXPECT_EQ(label->GetText(), "Next Level");

    // A win inside the server's wait: the popup says when the next one pays, and counts down.
    ui.nextLevelPopup->NextLevel();
    // Called directly, since this test is about the note and not the button. It starts level 2, so
    // that the popup can open a second time.
    stepped.Step();
    BoardEvents::OnGameStateChange(GameResult::BlackIsMated);
    stepped.Step();
    // The new win has no outcome yet, so the "+10" of the win before must have been cleared when
    // the popup opened.
    EXPECT_EQ(note->GetText(), "") << "the last win's note stayed";
    // Seconds are rounded up, so a wait of 41.5 reads 0:42.
    LevelPopups::ShowRewardOutcome(RewardOutcome{"Win Not Ready", 0, 41.5});
    earning();
    EXPECT_EQ(note->GetText(), "Solved! Your next paid win is ready in 0:42");
    EXPECT_EQ(label->GetText(), "Next Level");
    // Four steps of 0.25 s take one second off: 40.5 s remain and round up to 0:41.
    stepped.Step(0.25, 4);
    EXPECT_EQ(note->GetText(), "Solved! Your next paid win is ready in 0:41");
    // 170 steps of 0.25 s are 42.5 s, more than the 40.5 s that remain, so the wait has run out
    // and the text changes from a time to "now".
    stepped.Step(0.25, 170);
    EXPECT_EQ(note->GetText(), "Solved! Your next paid win is ready now");

    // Nothing known about the wait (a failed request): no note.
    LevelPopups::ShowRewardOutcome(RewardOutcome{"HTTP 500", 0, 0});
    // The text of the finished countdown has to go as well; an outcome without a known wait must
    // not leave it standing.
    EXPECT_EQ(note->GetText(), "");
}

TEST(LevelScreenTexts, WaitsAndAmountsAsThePlayerReadsThem) {
    // Part of a second counts as a whole one, so the label never promises less than the real wait,
    // while a whole number stays as it is. 725 s are 12 minutes and 5 seconds, and a negative wait
    // reads as zero.
    EXPECT_EQ(WaitLabel(41.2), "0:42");
    EXPECT_EQ(WaitLabel(42), "0:42");
    EXPECT_EQ(WaitLabel(60), "1:00");
    EXPECT_EQ(WaitLabel(725), "12:05");
    EXPECT_EQ(WaitLabel(-3), "0:00");
    // Whole amounts are shown without decimals, all others with exactly two.
    EXPECT_EQ(AmountLabel(10), "10");
    EXPECT_EQ(AmountLabel(2.5f), "2.50");
    EXPECT_EQ(AmountLabel(0.1f), "0.10");
}

TEST_F(LevelScreens, AWinPopupClosesWhenALevelIsStartedElsewhere) {
    FinishLoading(3, 2);
    Play();
    // Taken before the win, so this is the true resting place, and the button must return to this
    // very point.
    Runtime::Vec3 undoHome = ui.undoButton->transform.localPosition;
    BoardEvents::OnGameStateChange(GameResult::BlackIsMated);
    stepped.Step(0.1, 12);
    // FakeMatch does not answer Restart; the real level flow does. The popup has to close although
    // nobody pressed anything on it.
    BoardControls::Restart();
    EXPECT_FALSE(ui.nextLevelPopup->IsShowing());
    EXPECT_EQ(match.started.back().Index, 2);
    stepped.Step(0.1, 12);
    EXPECT_NEAR(ui.undoButton->transform.localPosition.x, undoHome.x, 0.01);
    EXPECT_FLOAT_EQ(ui.undoButton->GetComponent<Runtime::FadingGroup>()->Alpha(), 1);
}

TEST_F(LevelScreens, OutOfMovesShowsTheLosePopupAndUndoClosesItWithOneMoveLeft) {
    FinishLoading(3, 1);
    Play();
    const ScreenValues values = LoadScreenValues();
    // Three full moves use up the limit of 3 set in Install. The counter turns to the danger
    // colour from the count alone; the lost state is raised separately below.
    for (int i = 0; i < 3; ++i) match.FullMove();
    EXPECT_EQ(MoveText()->GetText(), "Moves:0/3");
    EXPECT_EQ(MoveText()->GetColor(), values.theme.palette.danger);
    recorded.clear();

    BoardEvents::OnGameStateChange(GameResult::OutOfMoves);
    // Checked without a step: the popup opens while the event is being raised.
    ASSERT_EQ(Screens::Current(), ui.losePopup);
    EXPECT_EQ(recorded, (std::vector<std::string>{"LosePopup"}));
    EXPECT_EQ(ui.losePopup->Object().FindChild("Banner/State")->GetComponent<Runtime::Text>()->GetText(),
              "You Lose!\n<size=50%>Out Of Moves");
    // The warning belongs to the board screen's bottom bar and not to the popup, so it has to be
    // shown and hidden together with it.
    Runtime::GameObject* warning = ui.gameplay->Object().FindChild("Bottom Bar/Lose Warning");
    EXPECT_TRUE(warning->ActiveSelf());
    // In words, as the heading has it.
    EXPECT_EQ(warning->FindChild("Result")->GetComponent<Runtime::Text>()->GetText(), "Out Of Moves");

    // The undo button keeps drawing attention with a gentle pulse: it swells to the pulse's
    // size and back within 0.8 s and never turns; the loop starts over after each pass.
    float largest = 0, turned = 0, atRest = 0;
    for (int frame = 0; frame < 28; ++frame) {  // two passes of 1.4 s
        stepped.Step(0.1);
        largest = std::max(largest, ui.undoButton->transform.localScale.x);
        turned = std::max(turned, std::abs(ui.undoButton->transform.localRotation));
        // Frame 10 has had 11 steps, which is 1.1 s into a 1.4 s pass: after the 0.8 s swell and
        // before the next one. Frame 24 is the same point of the second pass.
        if (frame % 14 == 10) atRest = std::max(atRest, std::abs(ui.undoButton->transform.localScale.x - 1));
    }
    EXPECT_NEAR(largest, LosePopup::PulseScale, 0.01);
    EXPECT_NEAR(ui.undoButton->transform.localScale.y, ui.undoButton->transform.localScale.x, 1e-5);
    // Compared exactly, because the pulse must leave the rotation alone and not merely bring it
    // back.
    EXPECT_EQ(turned, 0);
    EXPECT_LT(atRest, 1e-4) << "the button rests between pulses";
    stepped.Step(0.1, 2);  // mid-swell of the third pass
    EXPECT_GT(ui.undoButton->transform.localScale.x, 1.01f);
    ASSERT_TRUE(ui.losePopup->Sequence());
    EXPECT_GE(ui.losePopup->Sequence()->Elapsed(), 0.0);
    EXPECT_FALSE(ui.losePopup->Sequence()->IsComplete());
    // Unlike after a win, undo stays usable here, since it is the way back into the game.
    EXPECT_TRUE(ui.undoButton->GetComponent<Runtime::Button>()->Interactable());

    recorded.clear();
    // The press must come before the records are dropped. With seven records the previous position
    // is records[4], after two moves, which leaves 1 of 3. With the records dropped first it would
    // be records[2], after one move, and leave 2.
    ui.undoButton->GetComponent<Runtime::Button>()->Press();
    match.MoveUnmade();  // the recorder's side of the undo
    EXPECT_FALSE(ui.losePopup->IsShowing());
    EXPECT_FALSE(warning->ActiveSelf());
    EXPECT_EQ(recorded, (std::vector<std::string>{"GameplayScreen"}));
    EXPECT_EQ(MoveText()->GetText(), "Moves:1/3");
    // Three colours in use: danger at no moves left, highlight at the last one, as here.
    EXPECT_EQ(MoveText()->GetColor(), values.theme.palette.highlight);
    // The loop ends after its current pass and the button is back at rest.
    stepped.Step(0.1, 16);
    // The 1.6 s just stepped are longer than a whole 1.4 s pass, so the running pass has ended
    // wherever in it the undo came.
    EXPECT_TRUE(ui.losePopup->Sequence()->IsComplete());
    EXPECT_NEAR(ui.undoButton->transform.localScale.x, 1, 1e-4);
    EXPECT_NEAR(ui.undoButton->transform.localRotation, 0, 1e-3);
}

TEST_F(LevelScreens, LoseHeadingsAndTheRetryOfTheWarning) {
    struct Case {
        GameResult result;
        const char* heading;
    } cases[] = {
        {GameResult::Repetition, "You Lose!\n<size=50%>Repetition"},
        {GameResult::WhiteIsMated, "You Lose!\n<size=50%>White Is Mated"},
        {GameResult::FiftyMoveRule, "You Lose!\n<size=50%>Fifty Move Rule"},
        {GameResult::InsufficientMaterial, "You Lose!\n<size=50%>Insufficient Material"},
    };
    // The heading depends on the result alone, so it is checked without opening the popup. The
    // second line names the result in separate words at half the size.
    for (const Case& c : cases) EXPECT_EQ(LoseHeading(c.result), c.heading);

    FinishLoading(3, 1);
    Play();
    match.FullMove();
    BoardEvents::OnGameStateChange(GameResult::Repetition);
    ASSERT_TRUE(ui.losePopup->IsShowing());
    ui.gameplay->Object()
        .FindChild("Bottom Bar/Lose Warning/Retry Button")
        ->GetComponent<Runtime::Button>()
        ->Press();
    // The start from Play and the retry. Both are level 1, because a retry starts the running
    // level again and does not move on.
    EXPECT_EQ(match.started.size(), 2u);
    EXPECT_EQ(match.started.back().Index, 1);
    EXPECT_FALSE(ui.losePopup->IsShowing());
}

TEST_F(LevelScreens, LevelListShowsStatesAndPicksALevel) {
    FinishLoading(3, 2);
    Play();
    ui.levelsButton->GetComponent<Runtime::Button>()->Press();
    stepped.Step();  // the list is built when it first starts
    ASSERT_EQ(Screens::Current(), ui.levelSelection);
    const auto& buttons = ui.levelSelection->Buttons();
    ASSERT_EQ(buttons.size(), 3u);
    const ScreenValues values = LoadScreenValues();
    // Buttons count from 0 and levels from 1, so sprite(2) is the look of level 3.
    auto sprite = [&](int i) { return buttons[i]->Object().GetComponent<Runtime::Image>()->Sprite(); };
    auto interactable = [&](int i) {
        return buttons[i]->Object().GetComponent<Runtime::Button>()->Interactable();
    };
    auto label = [&](int i) {
        return buttons[i]->Object().FindChild("Number")->GetComponent<Runtime::Text>();
    };
    EXPECT_EQ(label(2)->GetText(), "3");
    // With level 2 reached out of three, each of the three states appears once, and each has its
    // own background.
    EXPECT_EQ(sprite(0), values.levelButton.unlockedBackground);
    EXPECT_EQ(sprite(1), values.levelButton.currentBackground);
    EXPECT_EQ(sprite(2), values.levelButton.lockedBackground);
    EXPECT_EQ(label(2)->GetColor(), values.levelButton.lockedTextColor);
    EXPECT_FALSE(interactable(2));
    Screens::HideScreen<LevelSelectionScreen>();

    // Win level 2 and go on: 1 and 2 unlocked, 3 current, its locked art gone.
    BoardEvents::OnGameStateChange(GameResult::BlackIsMated);
    // No reward hub is installed in this test, so this call stands in for the reward's answer that
    // normally enables the button.
    ui.nextLevelPopup->EnableButton();
    // Takes the game from level 2 to 3. As 3 is a new highest level, this also removes its lock.
    ui.nextLevelPopup->NextLevel();
    ui.levelsButton->GetComponent<Runtime::Button>()->Press();
    stepped.Step();
    // The states were changed while the list was hidden, so it must read them again when shown,
    // although its buttons are not built anew.
    EXPECT_EQ(sprite(0), values.levelButton.unlockedBackground);
    EXPECT_EQ(sprite(1), values.levelButton.unlockedBackground);
    EXPECT_EQ(sprite(2), values.levelButton.currentBackground);
    EXPECT_TRUE(interactable(2));
    EXPECT_EQ(buttons.size(), 3u);  // built once

    // Picking a level does three things at once: it closes the list, brings the board back to the
    // top and starts that level, even one already won.
    buttons[0]->Object().GetComponent<Runtime::Button>()->Press();
    EXPECT_FALSE(ui.levelSelection->IsShowing());
    EXPECT_EQ(Screens::Current(), ui.gameplay);
    EXPECT_EQ(match.started.back().Index, 1);
}

TEST_F(LevelScreens, SettingsShowTheAccountAndHideFeedbackWhileReportingIsOff) {
    FinishLoading();
    ui.lobby->Object().FindChild("Settings Button")->GetComponent<Runtime::Button>()->Press();
    stepped.Step();
    ASSERT_EQ(Screens::Current(), ui.settings);
    // No game settings were given in this test, and without them reporting counts as off.
    EXPECT_FALSE(ui.settings->Object().FindChild("Feedback Button")->ActiveSelf());
    EXPECT_FALSE(
        ui.settings->Object().FindChild("Card/Version")->GetComponent<Runtime::Text>()->GetText().empty());
    ui.settings->Object().FindChild("Close Button")->GetComponent<Runtime::Button>()->Press();
    EXPECT_EQ(Screens::Current(), ui.lobby);

    // Replaces the answer to whether reporting is on, without going through the game settings. It
    // takes effect the next time the screen is shown.
    SettingsScreen::UserReportingActive = [] { return true; };
    Screens::ShowScreen<SettingsScreen>();
    EXPECT_TRUE(ui.settings->Object().FindChild("Feedback Button")->ActiveSelf());
    // The hub is static and outlives the fixture's screens, so the answer is taken out again and
    // does not reach later tests.
    SettingsScreen::UserReportingActive.Clear();
}

TEST_F(LevelScreens, BackLeavesWhatCanBeLeftAndNothingElse) {
    Screens::GoBack();  // loading ends by itself
    EXPECT_EQ(Screens::Current(), ui.loading);
    FinishLoading(3, 2);
    Screens::GoBack();  // the lobby is the bottom
    EXPECT_EQ(Screens::Current(), ui.lobby);
    ui.lobby->Object().FindChild("Settings Button")->GetComponent<Runtime::Button>()->Press();
    Screens::GoBack();
    EXPECT_EQ(Screens::Current(), ui.lobby);

    // A reward that never answers: the popup stays at "Saving" with its button disabled, and Back
    // must still be able to leave it.
    Reward::TryGetReward = [](const Reward::EarningCallback&) {};
    Play();
    BoardEvents::OnGameStateChange(GameResult::BlackIsMated);
    stepped.Step();
    ASSERT_EQ(Screens::Current(), ui.nextLevelPopup);
    Screens::GoBack();  // the won board goes home, as the header's home button does there
    EXPECT_EQ(Screens::Current(), ui.lobby);
    EXPECT_FALSE(ui.nextLevelPopup->IsShowing());
    // Opens the board again from the lobby, this time with the game in play, so that leaving an
    // unfinished board is covered too.
    Play();
    ASSERT_EQ(Screens::Current(), ui.gameplay);
    recorded.clear();
    Screens::GoBack();  // the board goes home, as the home button does
    EXPECT_EQ(Screens::Current(), ui.lobby);
    EXPECT_EQ(recorded, (std::vector<std::string>{"LobbyScreen"}));
    EXPECT_FALSE(ui.gameplay->IsShowing());
}

TEST_F(LevelScreens, ThePromotionPopupIsAScreenOfTheStack) {
    FinishLoading();
    Play();
    // Created next to the level screens under the same canvas, as the parent of the screens' root
    // is the canvas made in SetUp.
    PiecePromotionPopup* popup = CreatePromotionPopup(scene, ui.root->Parent());
    ASSERT_NE(popup, nullptr);
    recorded.clear();
    EXPECT_EQ(PiecePromotionPopup::Show(), popup);
    EXPECT_EQ(Screens::Current(), popup);
    EXPECT_TRUE(popup->IsShowing());
    // Choosing a piece closes the popup by itself and keeps the choice, which is read afterwards:
    // not a queen means the knight.
    popup->SelectKnight();
    EXPECT_FALSE(popup->IsShowing());
    EXPECT_FALSE(popup->PromoteToQueen());
    EXPECT_EQ(Screens::Current(), ui.gameplay);
    // One change for the popup opening and one for the board coming back, as with the other
    // popups.
    EXPECT_EQ(recorded, (std::vector<std::string>{"PiecePromotionPopup", "GameplayScreen"}));
}

TEST_F(LevelScreens, GatePopupTemplatesGoUnderTheCanvasWithTheUpdateButton) {
    Runtime::GameObject* canvas = ui.root->Parent();
    // The template is given its parent up front, so Instantiate needs only the scene and the popup
    // still lands under the canvas.
    Runtime::GameObject* update = MustUpdatePopupTemplate(canvas, LoadScreenValues()).Instantiate(scene);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->Parent(), canvas);
    Runtime::GameObject* button = update->FindChild("Card/Update Button");
    ASSERT_NE(button, nullptr);
    EXPECT_NE(button->GetComponent<Torvan::ForceUpdateButton>(), nullptr);
    EXPECT_NE(button->GetComponent<Runtime::Button>(), nullptr);

    Runtime::GameObject* offline = OfflinePopupTemplate(canvas, LoadScreenValues()).Instantiate(scene);
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->FindChild("Card/Title")->GetComponent<Runtime::Text>()->GetText(),
              LoadScreenValues().offlineTitle);
    EXPECT_EQ(offline->FindChild("Card/Update Button"), nullptr);  // nothing to press: the game is offline
}

// The look comes from one theme: a changed palette, type scale or shape reaches the popups
// built with it, and the ui section's values are read over the built-in ones.
TEST_F(LevelScreens, PopupsAreBuiltInTheThemeTheyAreGiven) {
    // A copy of the shipped values, changed in four places to values picked to stand out, so a
    // popup that read the shared theme instead of its argument would not match.
    ScreenValues values = LoadScreenValues();
    values.theme.palette.accent = Runtime::Color::FromHex(0x123456);
    values.theme.palette.highlight = Runtime::Color::FromHex(0x654321);
    values.theme.type.popupTitle = 99;
    values.theme.shapes.card = "white";
    Runtime::GameObject* popup = CreateMustUpdatePopup(scene, ui.root->Parent(), values);
    EXPECT_EQ(popup->FindChild("Card/Update Button")->GetComponent<Runtime::Image>()->GetColor(),
              values.theme.palette.accent);
    EXPECT_EQ(popup->FindChild("Card")->GetComponent<Runtime::Image>()->Sprite(), "white");
    auto* title = popup->FindChild("Card/Title")->GetComponent<Runtime::Text>();
    EXPECT_EQ(title->GetColor(), values.theme.palette.highlight);
    EXPECT_EQ(title->FontSize(), 99);
}

TEST(UiTheme, TheUiSectionIsReadOverTheBuiltInValues) {
    // Must exist before the theme is read, as it counts the lines logged while reading.
    RuntimeTest::LogCapture logs;
    using Torvan::Screens::Kit::Theme;
    const Theme defaults;
    // Good and bad entries are mixed on purpose: a refused entry keeps its built-in value and must
    // not stop its neighbours in the same group from being read.
    const Theme read = Theme::Read(nlohmann::json::parse(R"({
        "palette": {"accent": "#102030", "danger": "red", "toast": "#10203040", "disabledFill": "#111111"},
        "corners": {"medium": 20, "large": "round"},
        "type": {"body": 50, "hint": "big", "fine": 1e300},
        "spacing": {"wideButton": [600, 120], "sheetCard": [1, 2, 3]},
        "shapes": {"sheet": "panel"},
        "font": "DejaVu Sans"
    })"));
    EXPECT_EQ(read.palette.accent, Runtime::Color::FromHex(0x102030));
    // Eight digits carry an alpha value as well, and the second argument tells FromHex to expect
    // it.
    EXPECT_EQ(read.palette.toast, Runtime::Color::FromHex(0x10203040u, true));
    EXPECT_EQ(read.palette.danger, defaults.palette.danger);  // names are rich text's, not the palette's
    EXPECT_EQ(read.type.body, 50);
    EXPECT_EQ(read.type.hint, defaults.type.hint);
    // 1e300 is a valid JSON number but far too large for a font size, so it is refused just like a
    // value of the wrong type.
    EXPECT_EQ(read.type.fine, defaults.type.fine);
    EXPECT_EQ(read.spacing.wideButton, Runtime::Vec2(600, 120));
    // A size takes exactly two numbers; the three given are refused as a whole instead of using
    // the first two.
    EXPECT_EQ(read.spacing.sheetCard, defaults.spacing.sheetCard);
    EXPECT_EQ(read.shapes.sheet, "panel");
    EXPECT_EQ(read.font, "DejaVu Sans");
    EXPECT_EQ(read.palette.disabledFill, Runtime::Color::FromHex(0x111111));
    EXPECT_EQ(read.corners.medium, 20);
    EXPECT_EQ(read.corners.large, defaults.corners.large);
    // One line for each refused value, and none for those that were taken.
    EXPECT_EQ(logs.lines.size(), 5u);  // danger, hint, fine, sheetCard, large

    // The shipped section names the level screens' colours.
    EXPECT_EQ(Theme::Shipped().palette.dim, Runtime::Color::FromHex(0x0000008cu, true));
    EXPECT_EQ(Theme::Shipped().palette.sheet, defaults.palette.sheet);
}

// Kit buttons: the caption in its fill's content colour (on-primary on the light primary, text
// on dark fills), an icon in the caption's colour, the theme's corners and the disabled look.
TEST(UiTheme, KitButtonsTakeTheirContentColourIconCornersAndDisabledLook) {
    RuntimeTest::SteppedScene stepped;
    using namespace Torvan::Screens;
    const Kit::Theme& theme = Kit::Theme::Shipped();
    const Kit::Builder b(stepped.scene, theme);
    Runtime::GameObject* canvas = stepped.scene.CreateObject("Canvas");
    canvas->AddComponent<Runtime::UiRect>();
    canvas->AddComponent<Runtime::Canvas>();
    Runtime::Text* primaryCaption = nullptr;
    // The caption comes back through the pointer argument, and the last argument adds the icon.
    // The second button leaves both out and finds its label by path.
    Runtime::GameObject* primary = b.MakeRoundButton(canvas, "Primary", "Undo", {0, 0}, {300, 150},
                                                     theme.palette.accent, 40, &primaryCaption, "icon_undo");
    Runtime::GameObject* plain =
        b.MakeRoundButton(canvas, "Plain", "Restart", {0, 200}, {300, 150}, theme.palette.secondary, 40);
    EXPECT_EQ(primaryCaption->GetColor(), theme.palette.onAccent);
    EXPECT_EQ(plain->FindChild("Label")->GetComponent<Runtime::Text>()->GetColor(), theme.palette.text);
    auto* icon = primary->FindChild("Icon")->GetComponent<Runtime::Image>();
    EXPECT_EQ(icon->Sprite(), "icon_undo");
    EXPECT_EQ(icon->GetColor(), theme.palette.onAccent);
    EXPECT_EQ(primary->GetComponent<Runtime::Image>()->CornerRadius(), theme.corners.medium);
    // The icon stands left of the caption, which keeps clear of it.
    stepped.Step();
    // The boxes are read only after a step and a built draw list, so that the layout has placed
    // the icon and the caption.
    Runtime::BuildDrawList(stepped.scene);
    const Runtime::Rect iconBox = icon->GetComponent<Runtime::UiRect>()->ScreenBounds();
    const Runtime::Rect captionBox = primaryCaption->GetComponent<Runtime::UiRect>()->ScreenBounds();
    // The icon's right edge may touch the caption's left edge but not pass it.
    EXPECT_LE(iconBox.XMax(), captionBox.x);

    primary->GetComponent<Runtime::Button>()->SetInteractable(false);
    // The step lets the look follow the button's new state before the colours are read.
    stepped.Step();
    EXPECT_TRUE(primary->GetComponent<ButtonLook>()->ShowsDisabled());
    EXPECT_EQ(primary->GetComponent<Runtime::Image>()->GetColor(), theme.palette.disabledFill);
    // The icon has to change together with the fill; left in the accent's content colour it would
    // still look usable.
    EXPECT_EQ(icon->GetColor(), theme.palette.disabledContent);
}

}  // namespace
}  // namespace ScreensTest
