// The main screens painted headless with the shipped scene values, over a real board: the
// loading screen, the lobby, the board screen with a level, the win and lose popups, the level
// list, the settings and the must-update popup. Checks that the key parts are inside the
// portrait frame, do not overlap the board, and carry their colours; leaves screens_*.png in
// the build folder for people to look at.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

#include "framework/TorvanCommon.h"
#include "framework/TorvanLoading.h"
#include "framework/support/FrameworkReset.h"
#include "game/match/MatchFixture.h"
#include "game/levels/LevelPopups.h"
#include "game/levels/Levels.h"
#include "game/levels/screens/LevelScreensFactory.h"
#include "game/levels/screens/UserReportingScreen.h"
#include "game/match/MatchSetup.h"
#include "platform/QtTestApp.h"
#include "platform/qt/Renderer.h"
#include "runtime/Resources.h"
#include "runtime/Ui.h"
#include "screens/ScreenController.h"
#include "screens/Screens.h"

namespace ScreensTest {
namespace {

using namespace Chess::Game;
using Torvan::Screens::Screens;

// Compile-time path to the assets. The renderer reads its sprites from under it, and the match
// settings are read with it too.
const std::string kAssets = CHESSPUZZLE_ASSETS_DIR;
// Pixel size of the portrait frame. The scene screen and the painted image both use it, so a
// screen coordinate from Bounds can be used directly as a pixel position.
constexpr int kWidth = 540, kHeight = 960;

// Strict comparisons, so parts that merely touch along an edge do not count as overlapping: one
// ending at x = 100 and one starting there share a width of 0.
bool Overlap(const Runtime::Rect& a, const Runtime::Rect& b) {
    Runtime::Rect both = a.Intersect(b);
    return both.width > 0 && both.height > 0;
}

// Sums the red, green and blue differences on the 0 to 255 scale, so results run from 0 (same) to
// 765 (black against white). Alpha is ignored. The casts truncate, so 0.5 becomes 127 and a match
// can be off by one per channel; the callers' limits leave room for that.
int ColourDistance(QColor a, Runtime::Color b) {
    return std::abs(a.red() - int(b.r * 255)) + std::abs(a.green() - int(b.g * 255)) +
           std::abs(a.blue() - int(b.b * 255));
}

// One complete game on screen, built anew for each case. Its constructor hands out lambdas that
// capture this, so the object must stay where it was built and is passed on by reference.
struct PaintedScreens {
    TestSupport::FrameworkState framework;
    RuntimeTest::SteppedScene stepped;
    // Refers into stepped, so stepped has to be declared first.
    Runtime::Scene& scene = stepped.scene;
    Runtime::Camera* camera = nullptr;
    MatchObjects match;
    LevelScreenObjects ui;
    ScreenValues values = LoadScreenValues();
    PlatformQt::Renderer renderer{QString::fromStdString(kAssets + "/sprites")};
    // Level 1 is unlocked and level 2 is the current one; the constructor appends the locked ones.
    // The level list check relies on this order.
    std::vector<Level> levels = {
        {1, "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 1, LevelState::Unlocked},
        {2, "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 1, LevelState::Current},
    };

    PaintedScreens() {
        TestApp();
        // Clears shared state before any hook or scene object is set up, so nothing built below is
        // undone by it.
        Reset();
        scene.MakeCurrent();
        scene.SetScreenSize(kWidth, kHeight);
        // Adds 21 locked levels, 3 to 23, for 23 in total. They reuse the first level's position,
        // as only their place in the list matters here. The new entry is built before push_back
        // may move the vector, so reading levels[0] is fine.
        for (int i = 3; i <= 23; ++i) levels.push_back({i, levels[0].Fen, 2, LevelState::Locked});
        // Index 1 is level 2, the entry marked Current, so the board and the level list agree.
        Levels::GetCurrentLevel = [this] { return levels[1]; };
        // Hands out a pointer to the member itself, so the vector must outlive its readers.
        Levels::GetListOfLevels = [this] { return &levels; };
        MatchSettings settings = ReadMatchSettings(Runtime::Resources::SceneValues(), kAssets);
        camera = scene.CreateObject("Main Camera")->AddComponent<Runtime::Camera>();
        camera->SetOrthographicSize(settings.cameraSize);
        camera->SetBackground(values.theme.palette.background);
        Runtime::GameObject* canvas = scene.CreateObject("Canvas");
        canvas->AddComponent<Runtime::Canvas>();
        match = CreateMatch(scene, settings, nullptr, canvas);
        // Both arguments are ignored, so whichever player type the game asks for, it gets a
        // ScriptedPlayer.
        match.gameManager->SetPlayerFactory([](GameManager::PlayerType, Chess::Board&) {
            return std::make_unique<MatchTest::ScriptedPlayer>();
        });
        ui = CreateLevelScreens(scene, canvas, values);
        // Comes after CreateLevelScreens because the controller is given the starting screens made
        // there.
        scene.CreateObject("Screen Controller")
            ->AddComponent<Torvan::Screens::ScreenController>(ui.startingScreens)
            ->InitializeController();
        stepped.Step();
    }
    // The destructor body runs before the members are destroyed, so the reset happens while the
    // scene, the levels and the hooks' captured object still exist.
    ~PaintedScreens() { Reset(); }
    static void Reset() { TestSupport::ResetAll(); }

    void Settle() { stepped.Step(0.1, 15); }  // let the tweens settle
    // Settles first, so a caller may press a button or show a popup and paint straight away.
    // Writes the image to the build folder and returns the full-size frame for colour checks.
    QImage Paint(const char* name) {
        Settle();
        QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it is filled before painting.
        frame.fill(Qt::black);
        QPainter painter(&frame);
        renderer.Paint(painter, scene, QRectF(0, 0, kWidth, kHeight));
        // Ends painting before the image is saved and returned.
        painter.end();
        frame.save(QString(CHESSPUZZLE_BUILD_DIR) + "/screens_" + name + ".png");
        // And at half size, as docs/screens keeps them.
        QDir().mkpath(QString(CHESSPUZZLE_BUILD_DIR) + "/look");
        // 540 x 960 becomes 270 x 480. Both sides are halved, so ignoring the aspect ratio
        // distorts nothing.
        frame.scaled(frame.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .save(QString(CHESSPUZZLE_BUILD_DIR) + "/look/screens_" + name + ".png");
        return frame;
    }
    // Rectangle in screen pixels with y growing downwards. The object must exist and carry a
    // UiRect.
    static Runtime::Rect Bounds(Runtime::GameObject* object) {
        return object->GetComponent<Runtime::UiRect>()->ScreenBounds();
    }
    // Edges may lie exactly on the frame: x = 0 with width 540 passes, x = 1 with width 540 ends
    // at 541 and fails. The width test rejects a part that has collapsed to nothing.
    static bool InFrame(const Runtime::Rect& r) {
        return r.x >= 0 && r.y >= 0 && r.XMax() <= kWidth && r.YMax() <= kHeight && r.width > 0;
    }
    // Colour at the object's centre. The object's centre has to lie within the frame.
    QColor At(const QImage& frame, Runtime::GameObject* object) const {
        Runtime::Vec2 c = Bounds(object).Center();
        return frame.pixelColor(int(c.x), int(c.y));
    }
    // The board's top and bottom edges on screen.
    std::pair<float, float> BoardSpan() const {
        // Starts from the squares of the top and bottom ranks on the first file, taken through the
        // board's transform and then the camera.
        Runtime::Vec3 top = match.boardUI->GetTransform().TransformPoint(
            match.boardUI->PositionFromCoord(Chess::Coord(0, 7)));
        Runtime::Vec3 bottom = match.boardUI->GetTransform().TransformPoint(
            match.boardUI->PositionFromCoord(Chess::Coord(0, 0)));
        // The two square centres are seven squares apart, so a fourteenth of the distance is half
        // a square. With centres at 200 and 760, half is 40 and the board spans 160 to 800.
        float half = (camera->WorldToScreen(bottom).y - camera->WorldToScreen(top).y) / 14;
        return {camera->WorldToScreen(top).y - half, camera->WorldToScreen(bottom).y + half};
    }
};

// The way to each screen from the start, as a player gets there.
void StartLoading() {
    // Sets the counters by hand, starting from two of three steps, so the loading screen is seen
    // part way through.
    Torvan::TorvanLoading::LoadingSteps = 3;
    Torvan::TorvanLoading::StepsCompleted = 2;
    Torvan::TorvanLoading::PushLoadingStep("Initializing Level Service");
}
// Lets the loading screen settle before loading is reported complete. It does not settle
// afterwards; the caller does that, or Paint does.
void OpenLobby(PaintedScreens& t) {
    StartLoading();
    t.Settle();
    Torvan::TorvanCommon::SetLoadingComplete(true);
}
Runtime::GameObject* PlayButton(PaintedScreens& t) {
    return t.ui.lobby->Object().FindChild("Play Button");
}
void OpenBoard(PaintedScreens& t) {
    OpenLobby(t);
    // The lobby has to be up before its Play button is pressed.
    t.Settle();
    PlayButton(t)->GetComponent<Runtime::Button>()->Press();
    t.Settle();
}

void Loading(PaintedScreens& t) {
    StartLoading();
    QImage loading = t.Paint("loading");
    Runtime::GameObject* bar = t.ui.loading->Object().FindChild("Loading Bar");
    EXPECT_TRUE(PaintedScreens::InFrame(PaintedScreens::Bounds(bar)));
    // Samples near the top left corner, away from the screen's parts, where the plain background
    // should show.
    EXPECT_LT(ColourDistance(loading.pixelColor(10, 10), t.values.theme.palette.background), 12);
}

void Lobby(PaintedScreens& t) {
    OpenLobby(t);
    QImage lobby = t.Paint("lobby");
    Runtime::GameObject* play = PlayButton(t);
    EXPECT_TRUE(PaintedScreens::InFrame(PaintedScreens::Bounds(play)));
    // Samples 40 pixels in from the left edge, not at the centre, where a label would give its own
    // colour.
    EXPECT_LT(ColourDistance(lobby.pixelColor(int(PaintedScreens::Bounds(play).x + 40),
                                              int(PaintedScreens::Bounds(play).Center().y)),
                             t.values.theme.palette.accent),
              40);
}

// Follows the same path as OpenBoard, but leaves the last settling to Paint.
void Gameplay(PaintedScreens& t) {
    OpenLobby(t);
    t.Settle();
    PlayButton(t)->GetComponent<Runtime::Button>()->Press();
    QImage board = t.Paint("gameplay");
    auto [boardTop, boardBottom] = t.BoardSpan();
    EXPECT_GT(boardTop, 0);
    EXPECT_LT(boardBottom, kHeight);
    for (Runtime::GameObject* button : {t.ui.undoButton, t.ui.restartButton, t.ui.levelsButton}) {
        Runtime::Rect r = PaintedScreens::Bounds(button);
        EXPECT_TRUE(PaintedScreens::InFrame(r)) << button->Name();
        EXPECT_GT(r.y, boardBottom) << button->Name();  // below the board
    }
    Runtime::Rect moves = PaintedScreens::Bounds(&t.ui.moveCount->Object());
    EXPECT_LT(moves.YMax(), boardTop);  // the counters sit above it
    // Before the first move undo cannot be used: it shows the disabled look (the palette's
    // disabled fill, opaque, not a faded accent); restart the plain secondary colour.
    auto edge = [&](Runtime::GameObject* button) {
        // Reads the fill 8 pixels inside the left edge at mid height, clear of whatever is drawn
        // in the middle.
        Runtime::Rect r = PaintedScreens::Bounds(button);
        return board.pixelColor(int(r.x + 8), int(r.Center().y));
    };
    QColor undo = edge(t.ui.undoButton), restart = edge(t.ui.restartButton);
    EXPECT_LT(ColourDistance(undo, t.values.theme.palette.disabledFill), 12);
    EXPECT_LT(ColourDistance(restart, t.values.theme.palette.secondary), 40);
}

void Lose(PaintedScreens& t) {
    OpenBoard(t);
    // The popup and the state change are raised directly, as no game is played to its end here.
    LevelPopups::ShowLosePopup(GameResult::OutOfMoves);
    BoardEvents::OnGameStateChange(GameResult::OutOfMoves);
    t.Paint("lose");
    Runtime::Rect banner = PaintedScreens::Bounds(t.ui.losePopup->Object().FindChild("Banner"));
    EXPECT_TRUE(PaintedScreens::InFrame(banner));
    EXPECT_LT(banner.YMax(), PaintedScreens::Bounds(t.ui.undoButton).y);  // undo stays free
}

void Win(PaintedScreens& t) {
    OpenBoard(t);
    // Painted twice, before and after the next level button is enabled. Only the second image is
    // checked for the accent colour.
    LevelPopups::ShowNextLevelPopup();
    t.Paint("win");
    LevelPopups::EnableNextLevelButton();
    QImage win = t.Paint("win_ready");
    Runtime::GameObject* next =
        t.ui.nextLevelPopup->Object().FindChild("Card/Next Level Group/Next Level Button");
    EXPECT_TRUE(PaintedScreens::InFrame(PaintedScreens::Bounds(next)));
    EXPECT_LT(ColourDistance(win.pixelColor(int(PaintedScreens::Bounds(next).x + 30),
                                            int(PaintedScreens::Bounds(next).Center().y)),
                             t.values.theme.palette.accent),
              60);
}

void LevelList(PaintedScreens& t) {
    OpenBoard(t);
    Screens::ShowScreen<LevelSelectionScreen>();
    t.stepped.Step();
    QImage list = t.Paint("levels");
    // An ASSERT, because the lines below index the buttons; a short list must stop the check here.
    // 23 are expected.
    ASSERT_EQ(t.ui.levelSelection->Buttons().size(), t.levels.size());
    // Index 2 is level 3, the first locked one; index 1 is level 2, the current one.
    Runtime::GameObject* third = &t.ui.levelSelection->Buttons()[2]->Object();
    Runtime::GameObject* second = &t.ui.levelSelection->Buttons()[1]->Object();
    EXPECT_TRUE(PaintedScreens::InFrame(PaintedScreens::Bounds(third)));
    // Checks only that the button is clearly unlike the dark colour (51, 66, 79), not that it has
    // a particular shade.
    EXPECT_GT(ColourDistance(t.At(list, second), Runtime::Color::FromHex(0x33424f)), 60);  // current: gold
}

void Settings(PaintedScreens& t) {
    OpenBoard(t);
    Screens::ShowScreen<SettingsScreen>();
    t.Paint("settings");
    EXPECT_TRUE(
        PaintedScreens::InFrame(PaintedScreens::Bounds(t.ui.settings->Object().FindChild("Close Button"))));
}

void MustUpdate(PaintedScreens& t) {
    OpenBoard(t);
    // Unlike the other screens, this popup is made by the check itself, under the same UI root.
    Runtime::GameObject* update = CreateMustUpdatePopup(t.scene, t.ui.root, t.values);
    QImage gate = t.Paint("must_update");
    Runtime::GameObject* updateButton = update->FindChild("Card/Update Button");
    EXPECT_TRUE(PaintedScreens::InFrame(PaintedScreens::Bounds(updateButton)));
    EXPECT_LT(ColourDistance(gate.pixelColor(int(PaintedScreens::Bounds(updateButton).x + 30),
                                             int(PaintedScreens::Bounds(updateButton).Center().y)),
                             t.values.theme.palette.accent),
              60);
}

// The settings with their switches: each part in the frame and apart from the others.
void SettingsWithHelp(PaintedScreens& t) {
    // Goes straight to the settings, without passing through the lobby or a board.
    Torvan::TorvanCommon::SetLoadingComplete(true);
    // Set before the screen is shown, so the Feedback Button is looked for with reporting switched
    // on.
    SettingsScreen::UserReportingActive = [] { return true; };
    Screens::ShowScreen<SettingsScreen>();
    t.Paint("settings_help");
    Runtime::GameObject* settings = &t.ui.settings->Object();
    std::vector<Runtime::Rect> parts;
    for (const char* path : {"Title", "Switches", "How To Play Button", "Feedback Button", "Card", "Close Button"}) {
        Runtime::GameObject* part = settings->FindChild(path);
        // Stops before Bounds would use a missing part, and names the path that was not found.
        ASSERT_NE(part, nullptr) << path;
        parts.push_back(PaintedScreens::Bounds(part));
        EXPECT_TRUE(PaintedScreens::InFrame(parts.back())) << path;
    }
    // Starting j at i + 1 compares each pair once: six parts give 15 pairs. The numbers in a
    // failure message are positions in the path list above.
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(Overlap(parts[i], parts[j])) << i << " and " << j;
    // The hook is static and would otherwise outlive this check.
    SettingsScreen::UserReportingActive.Clear();
}

// The rules page at its top and scrolled to its end: the list between the title and the close
// button, each text as tall as it wraps.
void HowToPlay(PaintedScreens& t) {
    Torvan::TorvanCommon::SetLoadingComplete(true);
    Screens::ShowScreen<HowToPlayScreen>();
    t.Paint("how_to_play");
    Runtime::GameObject* page = &t.ui.howToPlay->Object();
    Runtime::Rect view = PaintedScreens::Bounds(page->FindChild("Card"));
    EXPECT_TRUE(PaintedScreens::InFrame(view));
    EXPECT_FALSE(Overlap(view, PaintedScreens::Bounds(page->FindChild("Close Button"))));
    EXPECT_FALSE(Overlap(view, PaintedScreens::Bounds(page->FindChild("Title"))));
    Runtime::Rect firstBody = PaintedScreens::Bounds(page->FindChild("Card/Scroll View/Content/Body 1"));
    Runtime::Rect lastBody = PaintedScreens::Bounds(page->FindChild("Card/Scroll View/Content/Body 4"));
    // The 0.9 allows for heights that do not double exactly: if the first body is 100 tall, the
    // last must exceed 180.
    EXPECT_GT(lastBody.height, 2 * firstBody.height * 0.9f);  // four lines against two
    auto* scroll = page->FindChild("Card/Scroll View")->GetComponent<Runtime::ScrollView>();
    // Scrolled only after the measurements, which are taken with the list at its top. The second
    // image is for viewing; nothing is checked on it.
    scroll->SetVerticalNormalizedPosition(0);
    t.Paint("how_to_play_end");
}

// The feedback form with a refused long message: the message shows its end inside the field,
// clear of the answer under it.
void Feedback(PaintedScreens& t) {
    Torvan::TorvanCommon::SetLoadingComplete(true);
    Screens::ShowScreen<UserReportingScreen>();
    Runtime::GameObject* form = &t.ui.userReporting->Object();
    auto* field = form->FindChild("Message Field")->GetComponent<Runtime::InputField>();
    // Grows by whole 44-character sentences until it reaches 102400: 2328 copies, 102432
    // characters.
    std::string longText;
    while (longText.size() < 100 * 1024) longText += "The board is lovely but level nine is hard. ";
    field->SetText(longText);
    // Calls Send directly; the Status text checked below shows the refusal.
    t.ui.userReporting->Send();
    t.Paint("feedback_too_long");
    auto* shown = form->FindChild("Message Field/Text Area/Text")->GetComponent<Runtime::Text>();
    // Only a limited part of the long message may be shown, with room for three characters beyond
    // the limit.
    EXPECT_LE(CountCharacters(shown->GetText()), UserReportingScreen::kShownCharacters + 3);
    Runtime::Rect box = PaintedScreens::Bounds(form->FindChild("Message Field"));
    // The field is 900 x 500 canvas units with its text 30 in from each edge.
    EXPECT_LT(Runtime::UiSystem::MeasureText(*shown, 900 - 60).y, 500 - 60);
    // Painting has settled the layout by now, so these are the final positions.
    Runtime::Rect status = PaintedScreens::Bounds(form->FindChild("Status"));
    EXPECT_FALSE(Overlap(box, status));
    EXPECT_NE(form->FindChild("Status")->GetComponent<Runtime::Text>()->GetText().find("too long"), std::string::npos);
    for (const char* path : {"Send Button", "Close Button", "Counter"})
        EXPECT_TRUE(PaintedScreens::InFrame(PaintedScreens::Bounds(form->FindChild(path)))) << path;
}

// Pairs a case name, which ends up in the test's name, with the function that drives and checks
// the screen.
struct ScreenCase {
    const char* name;
    void (*check)(PaintedScreens&);
};

const ScreenCase kScreens[] = {
    {"Loading", Loading}, {"Lobby", Lobby},         {"Gameplay", Gameplay}, {"Lose", Lose},
    {"Win", Win},         {"LevelList", LevelList}, {"Settings", Settings}, {"MustUpdate", MustUpdate},
    {"SettingsWithHelp", SettingsWithHelp}, {"HowToPlay", HowToPlay}, {"Feedback", Feedback},
};

// One case per screen, each from a fresh start, so one screen that breaks hides no other.
class ScreensLook : public ::testing::TestWithParam<ScreenCase> {};

// The fixture is built and destroyed inside the test body, so its reset runs even when a check
// returns early from an ASSERT.
TEST_P(ScreensLook, FitsThePortraitFrame) {
    PaintedScreens t;
    GetParam().check(t);
}

// Names each case after its screen instead of by index, so a single one can be picked with a
// filter. GoogleTest needs these names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(MainScreens, ScreensLook, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ScreensTest
