/*
 * Runs the board screen and builds its widgets. The builder lays out a header, a bottom bar and a
 * hidden lose warning, attaches the components that drive them, and hands back pointers to the
 * parts other code needs. At run time the screen asks the Levels hub for the current level and
 * passes it to BoardControls to begin play. It then listens to game state changes, remembers a
 * loss, and checks each frame whether the lose popup has to come up again.
 */
#include "game/levels/screens/GameplayScreen.h"

#include "framework/FrameworkComponents.h"
#include "game/levels/LevelPopups.h"
#include "game/levels/Levels.h"
#include "game/levels/RestartButton.h"
#include "game/levels/UndoButton.h"
#include "game/levels/screens/LevelDisplay.h"
#include "game/levels/screens/LevelSelectionScreen.h"
#include "game/levels/screens/LevelTexts.h"
#include "game/levels/screens/LobbyScreen.h"
#include "game/levels/screens/LosePopup.h"
#include "game/levels/screens/LoseWarning.h"
#include "game/levels/screens/MoveCountDisplay.h"
#include "game/levels/screens/ScreenValues.h"
#include "game/levels/screens/SettingsScreen.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "runtime/Log.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/NavigateScreens.h"
#include "screens/Screens.h"
#include "screens/UiKit.h"

namespace Chess::Game {

void GameplayScreen::Awake() {
    // Listening from Awake means the handler is in place before Start begins the level, so that
    // level's state changes are not missed.
    Listen(BoardEvents::OnGameStateChange, [this](GameResult result) {
        // The human plays white, so a mated black king is the win. Every result not named here
        // counts as a loss, which would include any value added to GameResult later.
        const bool lost = result != GameResult::NotStarted && result != GameResult::Playing &&
                          result != GameResult::BlackIsMated;
        // Any result that is not a loss clears the memory: when an undo or restart brings the
        // state back to Playing, Update stops raising the popup.
        _lost = lost ? std::optional<GameResult>(result) : std::nullopt;
    });
}

void GameplayScreen::Update() {
    if (!_lost || Torvan::Screens::Screens::Current() != this) return;
    // This runs every frame, so a popup already showing must end it here or it would be raised
    // again each time. If no LosePopup is found, the call below is still made.
    if (auto* popup = Torvan::Screens::Screens::GetScreen<LosePopup>(); popup && popup->IsShowing()) return;
    LevelPopups::ShowLosePopup(*_lost);
}

void GameplayScreen::Start() {
    std::optional<Level> level = Levels::GetCurrentLevel();
    // The hub has no answer until the level list has arrived; the board is then left as it is and
    // no level begins.
    if (!level) {
        Runtime::LogWarning("GameplayScreen: no current level to start");
        return;
    }
    Runtime::LogInfo("Starting level " + std::to_string(level->Index));
    BoardControls::StartNewLevel(*level);
}

bool GameplayScreen::HandleBack() {
    // Same target and same flag as the home button built below; change the two together.
    Torvan::Screens::Screens::ShowScreen<LobbyScreen>(true);
    return true;
}

namespace {

using Runtime::Color;
using Runtime::GameObject;
using Runtime::Vec2;
using Nav = Torvan::Screens::NavigateScreens::Navigation;
namespace Kit = Torvan::Screens::Kit;

}  // namespace

// The board screen: a frame of buttons around the board, which the world shows.
GameplayScreenParts BuildGameplayScreen(const Kit::Builder& b, GameObject* parent, const ScreenValues& v) {
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    const Kit::Shapes& shapes = b.GetTheme().shapes;
    const Vec2 top{0.5f, 1}, bottom{0.5f, 0};
    GameplayScreenParts out;
    GameObject* gameplay = b.MakeScreen(parent, "Gameplay Screen", nullptr);

    // The header row: home and settings at its left end (the wallet badge takes the right end);
    // below it the level and the move counter, then a free band above the board where the
    // lose banner and the wallet's reminder appear.
    GameObject* bar = b.Node(gameplay, "Top Bar", {0, 1}, {1, 1}, {0, 0}, {0, 300}, top);
    const Vec2 topLeft{0, 1}, topRight{1, 1};
    const Vec2 iconButton{112, 112};
    GameObject* home = b.MakeIconButton(bar, "Home Button", "icon_home", topLeft, topLeft, {40, -36},
                                        iconButton, c.secondary);
    Torvan::Screens::NavigateScreens::AddTo<LobbyScreen>(*home, Nav::Show, true);
    // The x offset is the home button's left margin, its width and a gap: 40 + 112 + 16 = 168.
    GameObject* settings = b.MakeIconButton(bar, "Settings Button", "icon_gear", topLeft, topLeft,
                                            {40 + iconButton.x + 16, -36}, iconButton, c.secondary);
    Torvan::Screens::NavigateScreens::AddTo<SettingsScreen>(*settings, Nav::Show);
    Runtime::Text* level =
        b.MakeLabel(bar, "Level Display", LevelLabel(1), {t.counter, c.text, true}, {0, 0}, {460, 100});
    auto* levelRect = level->GetComponent<Runtime::UiRect>();
    levelRect->SetAnchors(topLeft, topLeft);
    levelRect->pivot = topLeft;
    // The icons end 36 + 112 = 148 below the top edge, so this row starts 32 lower and, being 100
    // high, ends at 280, inside the bar's 300.
    levelRect->SetAnchoredPosition({48, -180});
    level->SetAlignment(Runtime::TextAlign::MiddleLeft);
    out.levelDisplay = level->Object().AddComponent<LevelDisplay>(level);
    Runtime::Text* moves =
        b.MakeLabel(bar, "Move Count", MovesLabel(0, 0), {t.button, c.highlight, true}, {0, 0}, {460, 100});
    auto* movesRect = moves->GetComponent<Runtime::UiRect>();
    movesRect->SetAnchors(topRight, topRight);
    movesRect->pivot = topRight;
    movesRect->SetAnchoredPosition({-48, -180});
    moves->SetAlignment(Runtime::TextAlign::MiddleRight);
    out.moveCount = moves->Object().AddComponent<MoveCountDisplay>(moves, c.danger, c.highlight);

    // The bottom bar: each button an icon over its caption; undo is the primary action.
    GameObject* buttons = b.Node(gameplay, "Bottom Bar", {0, 0}, {1, 0}, {0, 0}, {0, 420}, bottom);
    // The callers pass x as -350, 0 and 350, so a button wider than 350 would overlap its
    // neighbour.
    auto barButton = [&](const char* name, const std::string& label, const char* icon, float x,
                         Color colour) {
        Kit::ButtonStyle style{colour, shapes.button, {t.small, c.ContentOn(colour), true}};
        style.icon = icon;
        style.iconPlace = Kit::ButtonStyle::Icon::Above;
        style.radius = b.GetTheme().corners.medium;
        GameObject* object = b.MakeButton(buttons, name, label, {x, -40}, b.Space().barButton, style);
        object->AddComponent<Runtime::FadingGroup>();
        return object;
    };
    out.levelsButton = barButton("Levels Button", v.levelsLabel, "icon_levels", -350, c.secondary);
    Torvan::Screens::NavigateScreens::AddTo<LevelSelectionScreen>(*out.levelsButton, Nav::Show);
    out.restartButton = barButton("Restart Button", v.restartLabel, "icon_restart", 0, c.secondary);
    out.restartButton->AddComponent<RestartButton>();
    out.undoButton = barButton("Undo Button", v.undoLabel, "icon_undo", 350, c.accent);
    out.undoButton->AddComponent<UndoButton>();

    // The lose warning: between the board and the buttons while a level is lost.
    GameObject* warning = b.Node(buttons, "Lose Warning", {0.5f, 1}, {0.5f, 1}, {0, -20}, {900, 110}, top);
    b.Fill(warning, c.panel, shapes.card, b.GetTheme().corners.medium);
    Runtime::Text* result =
        b.MakeLabel(warning, "Result", "", {t.body, c.danger, true}, {-170, 0}, {520, 90});
    GameObject* retry =
        b.MakeRoundButton(warning, "Retry Button", v.retryLabel, {290, 0}, {260, 86}, c.accent, t.small);
    // The component sits on the bar, not on the warning it controls, so it stays on an active
    // object while the warning is switched off.
    out.loseWarning = buttons->AddComponent<LoseWarning>(warning, result);
    // The click handler holds a Ref and checks it, so a click after the component has gone does
    // nothing.
    Runtime::Ref<LoseWarning> warningRef(out.loseWarning);
    retry->GetComponent<Runtime::Button>()->onClick.Add([warningRef] {
        if (auto* w = warningRef.Get()) w->Retry();
    });
    warning->SetActive(false);

    // The board stands at the middle of the screen, under the camera; a won level's coins burst
    // out of it.
    out.rewardSource =
        b.Centered(gameplay, "Reward Source", {0, 0}, {760, 760})->GetComponent<Runtime::UiRect>();
    out.screen = gameplay->AddComponent<GameplayScreen>();
    return out;
}

}  // namespace Chess::Game
