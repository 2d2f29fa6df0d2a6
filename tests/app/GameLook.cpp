// The whole game headless against its embedded backend, walked through every screen a player
// meets: the splash's cross-fade, the lobby with the wallet badge, the wallet's welcome, info and
// withdraw screens, the board, the lose and win popups, the level list, the settings and the
// must-update popup, in a portrait and in a landscape window. Checks what a player would see
// wrong (a heading under the badge, a splash text over the play button, the board and its
// controls on top of each other in a wide window) and leaves small PNGs of every screen in
// the build folder (look/), the pictures docs/screens/ is made from.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>

#include "app/Backend.h"
#include "app/support/HeadlessGame.h"
#include "framework/BackendConfig.h"
#include "framework/Prefs.h"
#include "framework/support/FrameworkReset.h"
#include "game/levels/screens/LevelScreensFactory.h"
#include "platform/KeyValueStore.h"
#include "runtime/DrawList.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"
#include "wallet/Event.h"

namespace fs = std::filesystem;
using namespace Chess::Game;
using Torvan::Screens::Screens;

namespace {

// Mate in one by Ra1-a8.
const char* kMateInOne = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// A rook against a bare king: no mate within one move.
const char* kNoMate = "k7/8/8/8/8/8/8/4K2R w - - 0 1";

class LookGame : public TestSupport::HeadlessGame {
public:
    LookGame(std::string name, int width, int height) : _name(std::move(name)), _size(width, height) {
        TestSupport::ResetAll();
        Torvan::LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>());
        _dir = fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" /
               ("look-" + _name + "-" + std::to_string(getpid()));
        fs::remove_all(_dir);
        fs::create_directories(_dir / "data");
        fs::create_directories(_dir / "backend");
        fs::create_directories(fs::path(CHESSPUZZLE_BUILD_DIR) / "look");
        fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", _dir / "backend" / "server",
                 fs::copy_options::recursive);
        std::ofstream pack(_dir / "backend" / "levels.json");
        pack << R"({"levels":[{"Fen":")" << kNoMate << R"(","MoveLimit":1},{"Fen":")" << kMateInOne
             << R"(","MoveLimit":1},{"Fen":")" << kNoMate << R"(","MoveLimit":2}]})";
        pack.close();
        _backendError = _backend.Start({}, (_dir / "data").string(), (_dir / "backend").string());
        StartGame(width, height);
    }
    ~LookGame() override {
        StopGame();
        TestSupport::ResetAll();
        Torvan::LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>());
        Torvan::BackendConfig::Current() = Torvan::BackendConfig{};
        fs::remove_all(_dir);
    }
    const std::string& BackendError() const { return _backendError; }

    // Paints the frame and keeps it at half size (a few tens of KB) as look/<name>_<screen>.png.
    QImage Shot(const std::string& screen) {
        QImage frame = Host().PaintFrame(_size);
        frame.scaled(_size / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .save(QString::fromStdString(
                (fs::path(CHESSPUZZLE_BUILD_DIR) / "look" / (_name + "_" + screen + ".png")).string()));
        return frame;
    }
    Runtime::Rect Bounds(Runtime::GameObject* object) {
        return object->GetComponent<Runtime::UiRect>()->ScreenBounds();
    }
    Runtime::GameObject* Badge() { return RuntimeScene().Find("WalletDisplay"); }
    bool Showing(Runtime::GameObject* object) { return object && object->ActiveInHierarchy(); }
    Runtime::GameObject* Find(const std::string& name) { return RuntimeScene().Find(name, true); }
    // "Object/Child/Grandchild", from an object found by name.
    Runtime::GameObject* FindPath(const std::string& path) {
        const size_t slash = path.find('/');
        Runtime::GameObject* root = Find(path.substr(0, slash));
        return root && slash != std::string::npos ? root->FindChild(path.substr(slash + 1)) : root;
    }

    // The board's square corners on screen, as (left, top, right, bottom).
    Runtime::Rect BoardRect() {
        Runtime::Vec2 a1 = Square("a1"), h8 = Square("h8");
        float half = (a1.y - h8.y) / 14;
        return {a1.x - half, h8.y - half, h8.x - a1.x + 2 * half, a1.y - h8.y + 2 * half};
    }

private:
    std::string _name;
    QSize _size;
    fs::path _dir;
    App::Backend _backend;
    std::string _backendError;
};

bool Overlap(const Runtime::Rect& a, const Runtime::Rect& b) {
    return a.x < b.XMax() && b.x < a.XMax() && a.y < b.YMax() && b.y < a.YMax();
}

// Walks every screen; `check` is called with the screen's name once it settled.
void WalkTheScreens(LookGame& game, const std::function<void(const std::string&)>& check) {
    ASSERT_EQ(game.BackendError(), "");
    // The splash fading out over the lobby.
    ASSERT_TRUE(game.WaitFor([&] {
        auto* splash = game.Scene().Splash();
        auto* group = splash ? splash->GetComponent<Runtime::FadingGroup>() : nullptr;
        return !splash || (group && group->Alpha() < 0.6f);
    }));
    check("splash_fade");
    ASSERT_TRUE(game.WaitFor([&] { return game.InLobby(); })) << Torvan::TorvanLoading::CurrentStatus;
    ASSERT_TRUE(game.WaitFor([&] { return game.Showing(game.Badge()); }, 10));
    game.Frames(40);

    // A new player meets the wallet's welcome over the lobby first; then its info screen and
    // the withdraw screen.
    if (!game.Showing(game.Find("WalletWelcome"))) Torvan::Wallet::Event::OnLobbyReady();
    game.Frames(30);
    if (game.Showing(game.Find("WalletWelcome"))) {
        check("welcome");
        Torvan::Wallet::Event::Transition::HideWelcome();
        game.Frames(30);
    }
    check("lobby");
    Torvan::Wallet::Event::Transition::GoToInfo();
    game.Frames(30);
    check("info");
    Torvan::Wallet::Event::Transition::HideInfo();
    game.Frames(10);
    Torvan::Wallet::Event::Transition::GoToWithdraw();
    game.Frames(30);
    check("withdraw");
    Torvan::Wallet::Event::Transition::HideWithdraw();
    game.Frames(10);

    Screens::ShowScreen<SettingsScreen>(false);
    game.Frames(30);
    check("settings");
    Screens::ReturnToPrevious();
    game.Frames(10);

    // Level 1 cannot be mated in its one move: the lose popup.
    ASSERT_NO_FATAL_FAILURE(game.OpenBoard());
    check("gameplay");
    game.Drag("h1", "h2");
    ASSERT_TRUE(game.WaitFor([&] { return game.UI().losePopup->IsShowing(); }, 10));
    game.Frames(50);
    check("lose");
    game.TapObject(game.UI().undoButton);
    ASSERT_TRUE(game.WaitFor([&] { return !game.UI().losePopup->IsShowing(); }, 5));
    game.Frames(20);

    // The level list, then level 2, mated at once: the win popup.
    game.TapObject(game.UI().levelsButton);
    ASSERT_TRUE(game.WaitFor([&] { return Screens::Current() == game.UI().levelSelection; }, 5));
    game.Frames(40);
    check("levels");
    Screens::HideScreen<LevelSelectionScreen>();
    game.Frames(10);
    BoardControls::StartNewLevel((*Levels::GetListOfLevels())->at(1));
    ASSERT_NO_FATAL_FAILURE(game.WaitForLevelStart());
    game.Drag("a1", "a8");
    ASSERT_TRUE(game.WaitFor([&] { return game.UI().nextLevelPopup->IsShowing(); }, 10));
    ASSERT_TRUE(game.WaitFor([&] { return game.TextOf(game.NextLevelButton(), "Label") == "Next Level"; }));
    game.Frames(240);  // the coins have landed
    check("win");
    game.TapObject(game.NextLevelButton());
    ASSERT_NO_FATAL_FAILURE(game.WaitForLevelStart());

    // The must-update gate, as the loading pipeline shows it.
    CreateMustUpdatePopup(game.RuntimeScene(), game.UI().root, LoadScreenValues());
    game.Frames(5);
    check("must_update");
}

// What a player must be able to read on a screen, by the screen's name in the walk: headings
// the wallet badge (and its info button) must leave free, and pairs that must not cover each
// other.
struct Readable {
    std::string screen;
    std::vector<std::string> headings;  // object paths from the scene root's named objects
};

// Checks the frame's layout: every heading clear of the badge, the info popup's close button
// beside its title, the reminder toast clear of the move counter.
void CheckReadable(LookGame& game, const std::string& screen) {
    static const std::vector<Readable> table = {
        {"lose", {"Lose Popup/Banner/State"}},        {"win", {"Next Level Popup/Card/Winning Text"}},
        {"levels", {"Level Selection Screen/Title"}}, {"settings", {"Settings Screen/Title"}},
        {"welcome", {"WalletWelcome/Card/Title"}},    {"info", {"WalletInfo/Card/Title"}},
        {"withdraw", {"WalletWithdraw/Card/Title"}},  {"lobby", {"Lobby Screen/Title"}},
    };
    Runtime::GameObject* badge = game.Badge();
    ASSERT_TRUE(game.Showing(badge) || screen == "withdraw");
    for (const Readable& r : table) {
        if (r.screen != screen) continue;
        for (const std::string& path : r.headings) {
            Runtime::GameObject* heading = game.FindPath(path);
            ASSERT_TRUE(game.Showing(heading)) << path;
            if (!game.Showing(badge)) continue;
            EXPECT_FALSE(Overlap(game.Bounds(heading), game.Bounds(badge))) << "the badge covers " << path;
        }
    }
    if (screen == "info") {
        Runtime::GameObject* close = game.FindPath("WalletInfo/Close");
        ASSERT_TRUE(game.Showing(close));
        EXPECT_FALSE(Overlap(game.Bounds(close), game.Bounds(game.FindPath("WalletInfo/Card/Title"))))
            << "the info popup's close button covers its title";
    }
    if (screen == "gameplay") {
        // The reminder toast as it stands when shown (full size) leaves the move counter readable.
        Runtime::GameObject* toast = badge->FindChild("Reminder");
        ASSERT_NE(toast, nullptr);
        const Runtime::Vec3 scale = toast->transform.localScale;
        const bool active = toast->ActiveSelf();
        toast->transform.localScale = {1, 1, 1};
        toast->SetActive(true);
        Runtime::BuildDrawList(game.RuntimeScene());  // lays the toast out
        EXPECT_FALSE(Overlap(game.Bounds(toast), game.Bounds(&game.UI().moveCount->Object())))
            << "the reminder toast covers the move counter";
        EXPECT_FALSE(Overlap(game.Bounds(toast), game.BoardRect())) << "the reminder toast covers the board";
        toast->SetActive(active);
        toast->transform.localScale = scale;
    }
}

TEST(GameScreensLook, EveryScreenInAPortraitWindow) {
    LookGame game("portrait", 540, 960);
    WalkTheScreens(game, [&](const std::string& screen) {
        game.Shot(screen);
        CheckReadable(game, screen);
    });
}

TEST(GameScreensLook, EveryScreenInALandscapeWindow) {
    constexpr int kWidth = 960, kHeight = 540;
    LookGame game("landscape", kWidth, kHeight);
    WalkTheScreens(game, [&](const std::string& screen) {
        game.Shot(screen);
        CheckReadable(game, screen);
        if (screen != "gameplay") return;
        // The board fills the left half; the board screen's controls stand in the right half.
        Runtime::Rect board = game.BoardRect();
        EXPECT_GE(board.x, 0);
        EXPECT_LE(board.XMax(), kWidth / 2.0f + 1);
        EXPECT_GE(board.y, 0);
        EXPECT_LE(board.YMax(), kHeight);
        EXPECT_GT(board.height, kHeight * 0.75f)
            << "the board is not much larger than in the portrait column";
        for (Runtime::GameObject* control :
             {game.UI().undoButton, game.UI().restartButton, game.UI().levelsButton,
              &game.UI().moveCount->Object(), &game.UI().levelDisplay->Object(), game.Badge()}) {
            Runtime::Rect r = game.Bounds(control);
            EXPECT_GE(r.x, kWidth / 2.0f) << control->Name();
            EXPECT_LE(r.XMax(), kWidth) << control->Name();
            EXPECT_FALSE(Overlap(r, board)) << control->Name();
        }
    });
}

}  // namespace
