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

#include "app/Backend.h"
#include "app/support/HeadlessGame.h"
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

// Mate in one by Ra1-a8.
const char* kMateInOne = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// Mate in two: 1.Kb6 Kb8 (black's only move) 2.Rh8#.
const char* kMateInTwo = "k7/8/2K5/8/8/8/8/7R w - - 0 1";
// A rook against a bare king: no mate within two moves.
const char* kNoMate = "k7/8/8/8/8/8/8/4K2R w - - 0 1";

// One start of the game against its own embedded backend, which serves `levels`.
class Game : public TestSupport::HeadlessGame {
public:
    Game(const std::string& name, const std::vector<std::pair<std::string, int>>& levels) : _name(name) {
        TestSupport::ResetAll();
        Torvan::LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>());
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
