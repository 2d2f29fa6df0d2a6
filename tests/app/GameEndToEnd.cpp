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
#include <functional>

#include "app/AppSetup.h"
#include "app/Backend.h"
#include "app/GameScene.h"
#include "chess/rules/FenUtility.h"
#include "framework/BackendConfig.h"
#include "framework/Prefs.h"
#include "framework/TorvanLoading.h"
#include "framework/support/FrameworkReset.h"
#include "game/levels/LevelPopups.h"
#include "game/levels/Levels.h"
#include "game/levels/Reward.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "game/match/BoardUI.h"
#include "game/match/GameManager.h"
#include "game/match/Sound.h"
#include "platform/KeyValueStore.h"
#include "platform/qt/GameHost.h"
#include "runtime/Input.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"
#include "runtime/Ui.h"
#include "runtime/World.h"
#include "screens/Screens.h"
#include "wallet/TorvanWalletController.h"

namespace fs = std::filesystem;
using namespace Chess::Game;
using Torvan::Screens::Screens;

namespace {

QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "app_e2e_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Mate in one by Ra1-a8.
const char* kMateInOne = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// Mate in two: 1.Kb6 Kb8 (black's only move) 2.Rh8#.
const char* kMateInTwo = "k7/8/2K5/8/8/8/8/7R w - - 0 1";
// A rook against a bare king: no mate within two moves.
const char* kNoMate = "k7/8/8/8/8/8/8/4K2R w - - 0 1";

void ResetProcessState() {
    TestSupport::FrameworkState::ResetAll();
    Levels::Reset();
    Reward::Reset();
    RewardWallet::Reset();
    LevelPopups::Reset();
    BoardEvents::Reset();
    BoardControls::Reset();
    Screens::Reset();
    Periphery::Sound::Clear();
    Torvan::Wallet::TorvanWalletController::ResetForTests();
    Torvan::LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>());
}

// One start of the game against its own embedded backend, which serves `levels`.
class Game {
public:
    Game(const std::string& name, const std::vector<std::pair<std::string, int>>& levels)
        : _name(name), _scene((TestApp(), _clock.AsClock())) {
        ResetProcessState();
        _dir =
            fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("e2e-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(_dir);
        fs::create_directories(_dir / "data");
        fs::create_directories(_dir / "backend");
        fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", _dir / "backend" / "server",
                 fs::copy_options::recursive);
        std::ofstream pack(_dir / "backend" / "levels.json");
        pack << R"({"levels":[)";
        for (size_t i = 0; i < levels.size(); ++i)
            pack << (i ? "," : "") << R"({"Fen":")" << levels[i].first << R"(","MoveLimit":)"
                 << levels[i].second << "}";
        pack << "]}";
        pack.close();
        _backendError = _backend.Start({}, (_dir / "data").string(), (_dir / "backend").string());
        _scene.MakeCurrent();
        _game = std::make_unique<App::GameScene>(_scene, App::SceneValues("app"));
        PlatformQt::GameHost::Options options;
        options.beforeTick = [this] { _clock.Advance(1.0 / 60.0); };
        _host = std::make_unique<PlatformQt::GameHost>(_scene, _renderer, options);
    }
    ~Game() {
        // The last frame, for a person to look at.
        QImage frame = _host->PaintFrame(QSize(540, 960));
        frame.save(QString::fromStdString(
            (fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("e2e-" + _name + ".png")).string()));
        _host.reset();
        _game.reset();
        ResetProcessState();
        Torvan::BackendConfig::Current() = Torvan::BackendConfig{};
    }
    void RemoveFolder() { fs::remove_all(_dir); }

    const std::string& BackendError() const { return _backendError; }
    App::GameScene& Scene() { return *_game; }
    GameManager& Manager() { return *_game->Match().gameManager; }
    const LevelScreenObjects& UI() { return _game->Screens(); }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) _host->RunHeadless(1);
    }
    // Frames until `done` holds, with a bound in wall time (the backend and the engine run in
    // real time beside the stepped frames).
    bool WaitFor(const std::function<bool()>& done, double seconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frames(1);
        }
        return true;
    }

    void Pointer(Runtime::Vec2 at, bool pressed) {
        _scene.GetInput().SetPointer(at, pressed, false);
        Frames(1);
    }
    void TapAt(Runtime::Vec2 at) {
        Pointer(at, true);
        Pointer(at, false);
    }
    void TapObject(Runtime::GameObject* object) {
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->ActiveInHierarchy()) << object->Name();
        TapAt(object->GetComponent<Runtime::UiRect>()->ScreenBounds().Center());
    }
    Runtime::Vec2 Square(const std::string& name) {
        BoardUI* view = _game->Match().boardUI;
        Runtime::Vec3 local = view->PositionFromCoord(Chess::Coord(name[0] - 'a', name[1] - '1'));
        return _game->Camera()->WorldToScreen(view->Object().transform.TransformPoint(local));
    }
    void Drag(const std::string& from, const std::string& to) {
        Pointer(Square(from), true);
        Pointer((Square(from) + Square(to)) * 0.5f, true);
        Pointer(Square(to), true);
        Pointer(Square(to), false);
    }
    void Taps(const std::string& from, const std::string& to) {
        TapAt(Square(from));
        TapAt(Square(to));
    }

    // From start to the board of the first level, with the pieces landed.
    void OpenBoard() {
        ASSERT_EQ(_backendError, "");
        ASSERT_TRUE(WaitFor([&] { return Screens::Current() == UI().lobby && !_game->Splash(); }))
            << "no lobby: " << Torvan::TorvanLoading::CurrentStatus;
        EXPECT_EQ(_game->Loading()->GetOutcome(), Torvan::TorvanLoading::Outcome::Completed);
        TapObject(UI().lobby->Object().FindChild("Play Button"));
        ASSERT_TRUE(WaitFor([&] { return Screens::Current() == UI().gameplay; }, 5));
        WaitForLevelStart();
    }
    void WaitForLevelStart() {
        ASSERT_TRUE(WaitFor([&] {
            return Manager().CurrentResult() == GameResult::Playing && Manager().GetBoard().WhiteToMove &&
                   Manager().MoveCount() == 0;
        }));
        Frames(75);  // the pieces drop in for up to 1.1 s
    }
    bool WaitForWhite() {
        return WaitFor([&] {
            return Manager().GetBoard().WhiteToMove || Manager().CurrentResult() != GameResult::Playing;
        });
    }
    std::string Fen() { return Chess::FenUtility::CurrentFen(Manager().GetBoard()); }
    std::string TextOf(Runtime::GameObject* root, const std::string& path) {
        Runtime::GameObject* object = root ? root->FindChild(path) : nullptr;
        auto* text = object ? object->GetComponent<Runtime::Text>() : nullptr;
        return text ? text->GetText() : "(none)";
    }
    Runtime::GameObject* NextLevelButton() {
        return UI().nextLevelPopup->Object().FindChild("Card/Next Level Group/Next Level Button");
    }

private:
    std::string _name;
    fs::path _dir;
    App::Backend _backend;  // first, so it goes last
    std::string _backendError;
    Runtime::ManualClock _clock;
    Runtime::Scene _scene;
    PlatformQt::Renderer _renderer{QString(CHESSPUZZLE_ASSETS_DIR) + "/sprites"};
    std::unique_ptr<App::GameScene> _game;
    std::unique_ptr<PlatformQt::GameHost> _host;
};

TEST(GameEndToEnd, MateInOneByDragAndMateInTwoByTapsThenTheLevelList) {
    Game game("win", {{kMateInOne, 1}, {kMateInTwo, 2}, {kNoMate, 2}, {kNoMate, 3}});
    ASSERT_NO_FATAL_FAILURE(game.OpenBoard());
    EXPECT_EQ(game.TextOf(&game.UI().gameplay->Object(), "Top Bar/Move Count"), "Moves:1/1");

    // Level 1: one drag mates. The win popup opens with its button saving the reward first.
    game.Drag("a1", "a8");
    ASSERT_TRUE(game.WaitFor([&] { return game.Manager().CurrentResult() != GameResult::Playing; }, 5));
    EXPECT_EQ(game.Manager().CurrentResult(), GameResult::BlackIsMated);
    ASSERT_TRUE(game.WaitFor([&] { return game.UI().nextLevelPopup->IsShowing(); }, 10));
    // The reward goes to the backend's wallet first; the button says so until it is answered.
    EXPECT_EQ(game.TextOf(game.NextLevelButton(), "Label"), "Saving");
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

}  // namespace
