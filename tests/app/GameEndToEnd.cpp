// The whole game headless, as a person plays it: the embedded reference backend in this process
// with a small level pack of its own, the real scene, the pointer on the board and the buttons.
// Each test saves a PNG of its last frame in the build folder (test-data/).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>

#include "app/Backend.h"
#include "app/GameScene.h"
#include "app/support/HeadlessGame.h"
#include "chess/rules/FenUtility.h"
#include "framework/BackendConfig.h"
#include "framework/Prefs.h"
#include "framework/TorvanLoading.h"
#include "framework/support/FrameworkReset.h"
#include "game/levels/LevelPopups.h"
#include "game/levels/Levels.h"
#include "game/levels/Reward.h"
#include "game/levels/screens/UserReportingScreen.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "game/match/BoardUI.h"
#include "game/match/GameManager.h"
#include "game/match/HumanPlayer.h"
#include "game/match/Sound.h"
#include "platform/KeyValueStore.h"
#include "platform/qt/GameHost.h"
#include "runtime/Input.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"
#include "runtime/Ui.h"
#include "runtime/World.h"
#include "screens/Screens.h"
#include "wallet/Event.h"
#include "wallet/TorvanWalletController.h"

namespace fs = std::filesystem;
using namespace Chess::Game;
using Torvan::Screens::Screens;

namespace {

// Mate in one by Ra1-a8.
const char* kMateInOne = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// Mate in two: 1.Kb6 Kb8 (black's only move) 2.Rh8#.
const char* kMateInTwo = "k7/8/2K5/8/8/8/8/7R w - - 0 1";
// A rook against a bare king: no mate within two moves.
const char* kNoMate = "k7/8/8/8/8/8/8/4K2R w - - 0 1";

// The coins on their way into the wallet badge.
std::vector<Runtime::Vec2> CoinsInFlight(TestSupport::HeadlessGame& game) {
    std::vector<Runtime::Vec2> coins;
    Runtime::GameObject* spawner = game.Scene().CanvasObject()->FindChild("JuiceSpawner");
    if (!spawner) return coins;
    for (Runtime::GameObject* coin : spawner->Children())
        if (coin->ActiveInHierarchy() && coin->Name() == "Coin")
            coins.push_back(coin->GetComponent<Runtime::UiRect>()->ScreenBounds().Center());
    return coins;
}

float ShownBalance() {
    return Torvan::Wallet::Event::GetWalletAmount.IsAssigned()
               ? Torvan::Wallet::Event::GetWalletAmount.AskOr(-1)
               : -1;
}

// One start of the game against its own embedded backend, which serves `levels`.
class Game : public TestSupport::HeadlessGame {
public:
    // `requireWinProof`: the backend pays a win only for a game it replays to black's mate.
    // `store`: the local storage the game finds (a fresh one when none is given).
    Game(const std::string& name, const std::vector<std::pair<std::string, int>>& levels,
         bool requireWinProof = false, std::shared_ptr<Platform::KeyValueStore> store = nullptr)
        : _name(name) {
        TestSupport::ResetAll();
        Torvan::LocalStore::Use(store ? store : std::make_shared<Platform::MemoryKeyValueStore>());
        _dir =
            fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("e2e-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(_dir);
        fs::create_directories(_dir / "data");
        fs::create_directories(_dir / "backend");
        fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", _dir / "backend" / "server",
                 fs::copy_options::recursive);
        {
            // The shipped settings with proofs required or not, as the run asks.
            const fs::path settings = _dir / "backend" / "server" / "settings.json";
            std::ifstream in(settings);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string shipped = "\"requireWinProof\": true";
            const size_t at = text.find(shipped);
            EXPECT_NE(at, std::string::npos) << "the shipped settings no longer require win proofs";
            if (at != std::string::npos && !requireWinProof)
                text.replace(at, shipped.size(), "\"requireWinProof\": false");
            in.close();
            std::ofstream(settings) << text;
        }
        std::ofstream pack(_dir / "backend" / "levels.json");
        pack << R"({"levels":[)";
        for (size_t i = 0; i < levels.size(); ++i)
            pack << (i ? "," : "") << R"({"Fen":")" << levels[i].first << R"(","MoveLimit":)"
                 << levels[i].second << "}";
        pack << "]}";
        pack.close();
        _backendError = _backend.Start({}, (_dir / "data").string(), (_dir / "backend").string());
        StartGame();
    }
    ~Game() override {
        // The last frame, for a person to look at.
        QImage frame = Host().PaintFrame(QSize(540, 960));
        frame.save(QString::fromStdString(
            (fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("e2e-" + _name + ".png")).string()));
        StopGame();  // before the backend it talks to
        TestSupport::ResetAll();
        Torvan::LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>());
        Torvan::BackendConfig::Current() = Torvan::BackendConfig{};
    }
    void RemoveFolder() { fs::remove_all(_dir); }

    // From start to the board of the first level, with the pieces landed.
    void OpenBoard() {
        ASSERT_EQ(_backendError, "");
        ASSERT_NO_FATAL_FAILURE(HeadlessGame::OpenBoard());
        EXPECT_EQ(Scene().Loading()->GetOutcome(), Torvan::TorvanLoading::Outcome::Completed);
    }

private:
    std::string _name;
    fs::path _dir;
    App::Backend _backend;
    std::string _backendError;
};

TEST(GameEndToEnd, MateInOneByDragAndMateInTwoByTapsThenTheLevelList) {
    // The backend pays only for games it replays: each win goes with its moves.
    Game game("win", {{kMateInOne, 1}, {kMateInTwo, 2}, {kNoMate, 2}, {kNoMate, 3}}, /*requireWinProof=*/true);
    ASSERT_NO_FATAL_FAILURE(game.OpenBoard());
    // A first start: the wallet welcomed the player in the lobby.
    EXPECT_TRUE(game.welcomed);
    EXPECT_EQ(game.TextOf(&game.UI().gameplay->Object(), "Top Bar/Move Count"), "Moves:1/1");

    // Level 1: one drag mates. The win popup opens with its button saving the reward first.
    game.Drag("a1", "a8");
    ASSERT_TRUE(game.WaitFor([&] { return game.Manager().CurrentResult() != GameResult::Playing; }, 5));
    EXPECT_EQ(game.Manager().CurrentResult(), GameResult::BlackIsMated);
    ASSERT_TRUE(game.WaitFor([&] { return game.UI().nextLevelPopup->IsShowing(); }, 10));
    // The reward goes to the backend's wallet first; the button says so until it is answered.
    EXPECT_EQ(game.TextOf(game.NextLevelButton(), "Label"), "Saving");

    // The paid win flies its coins from the board into the badge, and the badge counts up.
    Runtime::GameObject* badge = game.Scene().CanvasObject()->FindChild("WalletDisplay");
    ASSERT_NE(badge, nullptr);
    const Runtime::Vec2 icon =
        badge->FindChild("Icon")->GetComponent<Runtime::UiRect>()->ScreenBounds().Center();
    const Runtime::Vec2 board = (game.Square("d4") + game.Square("e5")) * 0.5f;
    const float before = ShownBalance();
    ASSERT_TRUE(game.WaitFor(
        [&] {
            float shown = ShownBalance();
            return shown > before && shown < before + 10 && !CoinsInFlight(game).empty();
        },
        10))
        << "no count-up with coins in flight; the balance shows " << ShownBalance();
    int between = 0;
    for (Runtime::Vec2 coin : CoinsInFlight(game))
        between +=
            coin.y < board.y - 100 && coin.y > icon.y + 20 && coin.x > board.x - 100 && coin.x < icon.x;
    EXPECT_GT(between, 0) << "no coin between the board and the badge";
    const std::string shownText = game.TextOf(badge, "Value");
    EXPECT_NE(shownText, "0.00");
    EXPECT_NE(shownText, "10.00");
    game.Host()
        .PaintFrame(QSize(540, 960))
        .save(QString::fromStdString(
            (fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / "e2e-win-coins.png").string()));
    ASSERT_TRUE(
        game.WaitFor([&] { return ShownBalance() == before + 10 && CoinsInFlight(game).empty(); }, 10));
    EXPECT_EQ(game.TextOf(badge, "Value"), "10.00");
    EXPECT_EQ(game.TextOf(&game.UI().nextLevelPopup->Object(), "Card/Reward Note"), "+10");
    ASSERT_TRUE(game.WaitFor([&] { return game.TextOf(game.NextLevelButton(), "Label") == "Next Level"; }));
    game.Frames(40);  // the button fades in
    game.TapObject(game.NextLevelButton());
    ASSERT_NO_FATAL_FAILURE(game.WaitForLevelStart());
    EXPECT_EQ(game.Fen().substr(0, 20), std::string(kMateInTwo).substr(0, 20));
    EXPECT_EQ(game.TextOf(&game.UI().gameplay->Object(), "Top Bar/Level Display"), "Lvl 2");

    // Level 2: two taps per move; the engine answers the only way it can.
    game.Taps("c6", "b6");
    ASSERT_FALSE(game.Manager().GetBoard().WhiteToMove) << "the taps played no move";
    ASSERT_TRUE(game.WaitForWhite());
    ASSERT_EQ(game.Manager().CurrentResult(), GameResult::Playing);
    game.Frames(15);  // the engine's move slides in
    game.Taps("h1", "h8");
    ASSERT_TRUE(game.WaitFor([&] { return game.UI().nextLevelPopup->IsShowing(); }, 10));
    EXPECT_EQ(game.Manager().CurrentResult(), GameResult::BlackIsMated);
    EXPECT_EQ(game.Manager().MoveCount(), 2);
    ASSERT_TRUE(game.WaitFor([&] { return game.TextOf(game.NextLevelButton(), "Label") == "Next Level"; }));
    // Within the server's wait between paid wins: the popup says when the next one pays, and
    // the balance stays.
    const std::string note = game.TextOf(&game.UI().nextLevelPopup->Object(), "Card/Reward Note");
    EXPECT_EQ(note.rfind("Solved! Your next paid win is ready in 0:", 0), 0u) << note;
    EXPECT_EQ(ShownBalance(), before + 10);
    game.Host()
        .PaintFrame(QSize(540, 960))
        .save(QString::fromStdString(
            (fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / "e2e-win-cooldown.png").string()));
    game.Frames(40);
    game.TapObject(game.NextLevelButton());
    ASSERT_NO_FATAL_FAILURE(game.WaitForLevelStart());

    // The level list: the two won levels open, the third current, the last still locked.
    game.TapObject(game.UI().levelsButton);
    ASSERT_TRUE(game.WaitFor([&] { return Screens::Current() == game.UI().levelSelection; }, 5));
    game.Frames(30);
    const auto& buttons = game.UI().levelSelection->Buttons();
    ASSERT_EQ(buttons.size(), 4u);
    std::vector<LevelState> states;
    for (LevelButton* button : buttons) states.push_back(button->GetLevel().State);
    EXPECT_EQ(states, (std::vector<LevelState>{LevelState::Unlocked, LevelState::Unlocked,
                                               LevelState::Current, LevelState::Locked}));
    game.RemoveFolder();
}

TEST(GameEndToEnd, AnUnplayableLevelIsLeftOutAndTheOthersKeepTheServersNumbers) {
    // The server's level 2 is over before it starts (white is mated): the game leaves it out.
    Game game("numbers", {{kMateInOne, 1}, {"8/8/8/8/8/5k2/6q1/7K w - - 0 1", 1}, {kMateInTwo, 2}});
    ASSERT_NO_FATAL_FAILURE(game.OpenBoard());
    game.Drag("a1", "a8");
    ASSERT_TRUE(game.WaitFor([&] { return game.TextOf(game.NextLevelButton(), "Label") == "Next Level"; }));
    game.Frames(40);
    game.TapObject(game.NextLevelButton());
    ASSERT_NO_FATAL_FAILURE(game.WaitForLevelStart());
    EXPECT_EQ(game.Fen().substr(0, 20), std::string(kMateInTwo).substr(0, 20));
    EXPECT_EQ(game.TextOf(&game.UI().gameplay->Object(), "Top Bar/Level Display"), "Lvl 3");

    game.TapObject(game.UI().levelsButton);
    ASSERT_TRUE(game.WaitFor([&] { return Screens::Current() == game.UI().levelSelection; }, 5));
    game.Frames(30);
    std::vector<std::string> labels;
    for (LevelButton* button : game.UI().levelSelection->Buttons())
        labels.push_back(game.TextOf(&button->Object(), "Number"));
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "3"}));
    game.RemoveFolder();
}

TEST(GameEndToEnd, TheTapOnNextLevelDoesNotSelectThePieceBeneathItOnTheNewBoard) {
    // Level 2 has a rook on e3. The win sheet keeps its button below the board; the test puts
    // the button over e3, as a popup over the board has it, so the tap lands on the rook.
    const char* kRookUnderTheButton = "6k1/5ppp/8/8/8/4R3/8/6K1 w - - 0 1";
    Game game("next-tap", {{kMateInOne, 1}, {kRookUnderTheButton, 1}});
    ASSERT_NO_FATAL_FAILURE(game.OpenBoard());
    game.Drag("a1", "a8");
    ASSERT_TRUE(game.WaitFor([&] { return game.TextOf(game.NextLevelButton(), "Label") == "Next Level"; }));
    game.Frames(60);  // the button has risen into its place
    {
        Runtime::GameObject* group = game.NextLevelButton()->Parent();
        const Runtime::Vec2 from =
            game.NextLevelButton()->GetComponent<Runtime::UiRect>()->ScreenBounds().Center();
        const Runtime::Vec2 to = game.Square("e3");
        const float unitsPerPixel =
            1 / game.Scene().CanvasObject()->GetComponent<Runtime::Canvas>()->ScaleFactor();
        group->transform.localPosition.x += (to.x - from.x) * unitsPerPixel;
        group->transform.localPosition.y -= (to.y - from.y) * unitsPerPixel;
        game.Frames(1);
    }
    const Runtime::Vec2 at = game.NextLevelButton()->GetComponent<Runtime::UiRect>()->ScreenBounds().Center();
    ASSERT_EQ(game.Square("e3").y > at.y - 40 && game.Square("e3").y < at.y + 40, true)
        << "set-up: the button is not over e3";
    // A quick tap: pressed and released between two frames.
    game.RuntimeScene().GetInput().SetPointer(at, true, false);
    game.RuntimeScene().GetInput().SetPointer(at, false, false);
    game.Frames(1);
    ASSERT_NO_FATAL_FAILURE(game.WaitForLevelStart());
    EXPECT_EQ(game.Fen().substr(0, 20), std::string(kRookUnderTheButton).substr(0, 20));
    auto* human = dynamic_cast<HumanPlayer*>(game.Manager().WhitePlayer());
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(human->CurrentState(), HumanPlayer::InputState::None);
    // The rook is still the player's to move.
    game.Drag("e3", "e8");
    ASSERT_TRUE(game.WaitFor([&] { return game.UI().nextLevelPopup->IsShowing(); }, 10));
    EXPECT_EQ(game.Manager().CurrentResult(), GameResult::BlackIsMated);
    game.RemoveFolder();
}

TEST(GameEndToEnd, OutOfMovesThenUndoClosesThePopupWithOneMoveLeft) {
    Game game("lose", {{kNoMate, 2}, {kMateInOne, 1}});
    ASSERT_NO_FATAL_FAILURE(game.OpenBoard());

    game.Drag("h1", "h2");
    ASSERT_TRUE(game.WaitForWhite());
    ASSERT_EQ(game.Manager().CurrentResult(), GameResult::Playing);
    game.Frames(15);
    const std::string beforeLast = game.Fen();
    game.Taps("h2", "h3");
    ASSERT_TRUE(game.WaitFor([&] { return game.UI().losePopup->IsShowing(); }, 10));
    EXPECT_EQ(game.Manager().CurrentResult(), GameResult::OutOfMoves);
    const std::string heading = game.TextOf(&game.UI().losePopup->Object(), "Banner/State");
    EXPECT_NE(heading.find("You Lose!"), std::string::npos) << heading;
    EXPECT_NE(heading.find("Out Of Moves"), std::string::npos) << heading;
    EXPECT_EQ(game.TextOf(&game.UI().gameplay->Object(), "Top Bar/Move Count"), "Moves:0/2");
    game.Frames(60);

    // Undo: back one full move, the popup closes, one move left.
    game.TapObject(game.UI().undoButton);
    ASSERT_TRUE(game.WaitFor([&] { return !game.UI().losePopup->IsShowing(); }, 5));
    game.Frames(30);
    EXPECT_EQ(game.Manager().CurrentResult(), GameResult::Playing);
    EXPECT_EQ(game.Manager().MoveCount(), 1);
    EXPECT_TRUE(game.Manager().GetBoard().WhiteToMove);
    EXPECT_EQ(game.Fen().substr(0, game.Fen().find(' ')), beforeLast.substr(0, beforeLast.find(' ')));
    EXPECT_EQ(game.TextOf(&game.UI().gameplay->Object(), "Top Bar/Move Count"), "Moves:1/2");
    game.RemoveFolder();
}

// Settings as a player uses them: the sound switch kept across a restart of the game, the rules
// page, and a message sent through the feedback form to the game's own backend; Escape walks
// back to the lobby one screen at a time.
TEST(GameEndToEnd, SettingsSwitchesTheRulesPageAndFeedbackSentToTheBackend) {
    // A player who has met the wallet's welcome before.
    auto store = std::make_shared<Platform::MemoryKeyValueStore>();
    store->SetInt("TorvanWallet_NewPlayer", 0);
    {
        Game game("settings", {{kMateInOne, 1}}, false, store);
        ASSERT_TRUE(game.WaitFor([&] { return game.InLobby(); }, 30));
        game.Frames(30);
        Runtime::GameObject* settings = &game.UI().settings->Object();
        game.TapObject(game.UI().lobby->Object().FindChild("Settings Button"));
        ASSERT_TRUE(game.WaitFor([&] { return Screens::Current() == game.UI().settings; }, 5));
        game.TapObject(settings->FindChild("Switches/Sound Switch"));
        EXPECT_EQ(game.TextOf(settings, "Switches/Sound Switch/Label"), "Off");
        EXPECT_FALSE(Periphery::Sound::SoundOn());
        game.RemoveFolder();
    }
    {
        // A new start that finds the switch in local storage. (The rest of the first start's
        // storage names an identity that only the first start's backend knew.)
        auto next = std::make_shared<Platform::MemoryKeyValueStore>();
        ASSERT_EQ(store->GetInt("soundOn"), std::optional<int32_t>(0));
        next->SetInt("soundOn", 0);
        next->SetInt("TorvanWallet_NewPlayer", 0);
        Game game("settings", {{kMateInOne, 1}}, false, next);
        ASSERT_TRUE(game.WaitFor([&] { return game.InLobby(); }, 30));
        game.Frames(30);
        Runtime::GameObject* settings = &game.UI().settings->Object();
        game.TapObject(game.UI().lobby->Object().FindChild("Settings Button"));
        ASSERT_TRUE(game.WaitFor([&] { return Screens::Current() == game.UI().settings; }, 5));
        EXPECT_EQ(game.TextOf(settings, "Switches/Sound Switch/Label"), "Off");
        EXPECT_EQ(game.TextOf(settings, "Switches/Music Switch/Label"), "On");

        game.TapObject(settings->FindChild("How To Play Button"));
        ASSERT_TRUE(game.WaitFor([&] { return Screens::Current() == game.UI().howToPlay; }, 5));
        game.Frames(10);
        game.Host().PaintFrame(QSize(540, 960)).save(QString::fromStdString(
            (fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / "e2e-how-to-play.png").string()));
        game.RuntimeScene().GetInput().AddKey(Runtime::Key::Escape);
        game.Frames(2);
        ASSERT_EQ(Screens::Current(), game.UI().settings);

        // The shipped game settings turn the feedback form on.
        Runtime::GameObject* feedback = settings->FindChild("Feedback Button");
        ASSERT_TRUE(feedback->ActiveSelf());
        game.TapObject(feedback);
        ASSERT_TRUE(game.WaitFor([&] { return Screens::Current() == game.UI().userReporting; }, 5));
        Runtime::GameObject* form = &game.UI().userReporting->Object();
        game.TapObject(form->FindChild("Message Field"));
        game.RuntimeScene().GetInput().AddText("The rook slid under the wallet badge");
        game.Frames(2);
        game.TapObject(form->FindChild("Send Button"));
        ASSERT_TRUE(game.WaitFor(
            [&] { return game.UI().userReporting->GetState() != UserReportingScreen::State::Sending; }, 10));
        EXPECT_EQ(game.UI().userReporting->GetState(), UserReportingScreen::State::Sent)
            << game.TextOf(form, "Status");
        EXPECT_EQ(game.TextOf(form, "Status"), "Thank you! Your message was sent.");
        game.Frames(10);
        game.Host().PaintFrame(QSize(540, 960)).save(QString::fromStdString(
            (fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / "e2e-feedback-sent.png").string()));

        for (GameScreen* expected : {static_cast<GameScreen*>(game.UI().settings),
                                     static_cast<GameScreen*>(game.UI().lobby),
                                     static_cast<GameScreen*>(game.UI().lobby)}) {
            game.RuntimeScene().GetInput().AddKey(Runtime::Key::Escape);
            game.Frames(2);
            EXPECT_EQ(Screens::Current(), expected);
        }
        game.RemoveFolder();
    }
}

}  // namespace
