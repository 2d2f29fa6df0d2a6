#include "game/levels/screens/LevelScreensFactory.h"

#include "framework/FrameworkComponents.h"
#include "game/levels/RestartButton.h"
#include "game/levels/UndoButton.h"
#include "runtime/Log.h"
#include "runtime/Resources.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/NavigateScreens.h"
#include "screens/UiKit.h"

namespace Chess::Game {

namespace {

using Runtime::Color;
using Runtime::GameObject;
using Runtime::Scene;
using Runtime::Vec2;
using Nav = Torvan::Screens::NavigateScreens::Navigation;
namespace Kit = Torvan::Screens::Kit;

// Scene values into `out`: kept, with a warning, when present but not readable.
template <typename T>
void Read(const nlohmann::json& section, const char* key, T& out) {
    if (Runtime::ReadValue(section, key, out) == Runtime::ValueRead::Refused)
        Runtime::LogWarning(std::string("screens: value \"") + key + "\" has the wrong type");
}

void ReadColor(const nlohmann::json& section, const char* key, Color& out) {
    if (Runtime::ReadValue(section, key, out) == Runtime::ValueRead::Refused)
        Runtime::LogWarning(std::string("screens: colour \"") + key + "\" is not #RRGGBB or #RRGGBBAA");
}

LevelButton* MakeLevelButton(Scene& scene, GameObject* parent, const ScreenValues& values) {
    const Kit::Builder b(scene, values.theme);
    GameObject* object = b.Centered(parent, "Level Button", {0, 0}, {values.levelCell, values.levelCell});
    Runtime::Image* background = b.Fill(object, Color::White(), values.levelButton.unlockedBackground);
    auto* button = object->AddComponent<Runtime::Button>();
    button->disabledColor = Color::White();  // the locked art says it all
    Runtime::Text* text = b.MakeFillLabel(
        object, "Number", "", {values.levelCell * 0.36f, values.levelButton.unlockedTextColor, true});
    return object->AddComponent<LevelButton>(button, text, background, values.levelButton);
}

GameObject* MakeMessagePopup(Scene& scene, GameObject* parent, const ScreenValues& values,
                             const std::string& name, const std::string& title, const std::string& body,
                             const std::string* buttonLabel) {
    const Kit::Builder b(scene, values.theme);
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    GameObject* root = b.Stretched(parent, name);
    b.Fill(root, c.dim);  // blocks the pointer: the game cannot go on behind it
    GameObject* card = b.MakeCard(root, "Card", {0, 0}, {880, buttonLabel ? 640.0f : 520.0f});
    b.MakeLabel(card, "Title", title, {t.popupTitle, c.highlight, true}, {0, buttonLabel ? 200.0f : 150.0f},
                {800, 110});
    Runtime::Text* text = b.MakeLabel(card, "Body", body, {t.body, c.text, false},
                                      {0, buttonLabel ? 30.0f : -20.0f}, {780, 220});
    text->SetWrap(true);
    if (buttonLabel) {
        GameObject* button = b.MakeRoundButton(card, "Update Button", *buttonLabel, {0, -210}, {520, 130},
                                               c.accent, t.largeButton);
        button->AddComponent<Torvan::ForceUpdateButton>();
    }
    return root;
}

}  // namespace

ScreenValues ReadScreenValues(const nlohmann::json& section) {
    ScreenValues v;
    if (!section.is_object()) return v;
    Read(section, "title", v.title);
    Read(section, "subtitle", v.subtitle);
    Read(section, "playLabel", v.playLabel);
    Read(section, "settingsLabel", v.settingsLabel);
    Read(section, "moreGamesLabel", v.moreGamesLabel);
    Read(section, "homeLabel", v.homeLabel);
    Read(section, "levelsLabel", v.levelsLabel);
    Read(section, "restartLabel", v.restartLabel);
    Read(section, "undoLabel", v.undoLabel);
    Read(section, "retryLabel", v.retryLabel);
    Read(section, "closeLabel", v.closeLabel);
    Read(section, "levelsTitle", v.levelsTitle);
    Read(section, "noLevelsText", v.noLevelsText);
    Read(section, "settingsTitle", v.settingsTitle);
    Read(section, "uidLabel", v.uidLabel);
    Read(section, "versionLabel", v.versionLabel);
    Read(section, "feedbackLabel", v.feedbackLabel);
    Read(section, "winSubtitle", v.winSubtitle);
    Read(section, "winningTexts", v.winningTexts);
    Read(section, "loseHint", v.loseHint);
    Read(section, "loadingText", v.loadingText);
    Read(section, "retryingText", v.retryingText);
    Read(section, "loadingPopupText", v.loadingPopupText);
    Read(section, "mustUpdateTitle", v.mustUpdateTitle);
    Read(section, "mustUpdateBody", v.mustUpdateBody);
    Read(section, "updateLabel", v.updateLabel);
    Read(section, "offlineTitle", v.offlineTitle);
    Read(section, "offlineBody", v.offlineBody);
    Read(section, "moreGamesLink", v.moreGamesLink);
    if (auto it = section.find("levelButton"); it != section.end() && it->is_object()) {
        const nlohmann::json& lb = *it;
        Read(lb, "unlockedBackground", v.levelButton.unlockedBackground);
        Read(lb, "currentBackground", v.levelButton.currentBackground);
        Read(lb, "lockedBackground", v.levelButton.lockedBackground);
        ReadColor(lb, "unlockedTextColor", v.levelButton.unlockedTextColor);
        ReadColor(lb, "currentTextColor", v.levelButton.currentTextColor);
        ReadColor(lb, "lockedTextColor", v.levelButton.lockedTextColor);
        Read(lb, "columns", v.levelColumns);
        Read(lb, "cell", v.levelCell);
        Read(lb, "spacing", v.levelSpacing);
    }
    if (v.levelColumns < 1) v.levelColumns = 1;
    return v;
}

ScreenValues LoadScreenValues() {
    const nlohmann::json* section = Runtime::Resources::Find("screens");
    return ReadScreenValues(section ? *section : nlohmann::json::object());
}

LevelScreenObjects CreateLevelScreens(Scene& scene, GameObject* canvas, const ScreenValues& v) {
    const Kit::Builder b(scene, v.theme);
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    const Kit::Shapes& shapes = b.GetTheme().shapes;
    LevelScreenObjects out;
    out.root = b.Stretched(canvas, "Level Screens");
    const Vec2 top{0.5f, 1}, bottom{0.5f, 0};

    // ---- the board screen: a frame of buttons around the board, which the world shows ----
    GameObject* gameplay = b.MakeScreen(out.root, "Gameplay Screen", nullptr);
    {
        GameObject* bar = b.Node(gameplay, "Top Bar", {0, 1}, {1, 1}, {0, 0}, {0, 330}, top);
        GameObject* home = b.MakeRoundButton(bar, "Home Button", v.homeLabel, {-360, 60}, b.Space().topButton,
                                             c.secondary, t.small);
        Torvan::Screens::NavigateScreens::AddTo<LobbyScreen>(*home, Nav::Show, true);
        GameObject* settings = b.MakeRoundButton(bar, "Settings Button", v.settingsLabel, {360, 60},
                                                 b.Space().topButton, c.secondary, t.small);
        Torvan::Screens::NavigateScreens::AddTo<SettingsScreen>(*settings, Nav::Show);
        Runtime::Text* level =
            b.MakeLabel(bar, "Level Display", LevelLabel(1), {t.hero, c.text, true}, {0, 60}, {360, 110});
        out.levelDisplay = level->Object().AddComponent<LevelDisplay>(level);
        Runtime::Text* moves = b.MakeLabel(bar, "Move Count", MovesLabel(0, 0), {t.button, c.highlight, true},
                                           {0, -230}, {600, 80});
        out.moveCount = moves->Object().AddComponent<MoveCountDisplay>(moves, c.danger, c.highlight);

        GameObject* buttons = b.Node(gameplay, "Bottom Bar", {0, 0}, {1, 0}, {0, 0}, {0, 420}, bottom);
        auto barButton = [&](const char* name, const std::string& label, float x, Color colour) {
            GameObject* object =
                b.MakeRoundButton(buttons, name, label, {x, -40}, b.Space().barButton, colour, t.barButton);
            object->AddComponent<Runtime::FadingGroup>();
            return object;
        };
        out.levelsButton = barButton("Levels Button", v.levelsLabel, -350, c.secondary);
        Torvan::Screens::NavigateScreens::AddTo<LevelSelectionScreen>(*out.levelsButton, Nav::Show);
        out.restartButton = barButton("Restart Button", v.restartLabel, 0, c.secondary);
        out.restartButton->AddComponent<RestartButton>();
        out.undoButton = barButton("Undo Button", v.undoLabel, 350, c.accent);
        out.undoButton->AddComponent<UndoButton>();

        // The lose warning: between the board and the buttons while a level is lost.
        GameObject* warning =
            b.Node(buttons, "Lose Warning", {0.5f, 1}, {0.5f, 1}, {0, -20}, {900, 110}, top);
        b.Fill(warning, c.panel, shapes.card);
        Runtime::Text* result =
            b.MakeLabel(warning, "Result", "", {t.body, c.danger, true}, {-170, 0}, {520, 90});
        GameObject* retry =
            b.MakeRoundButton(warning, "Retry Button", v.retryLabel, {290, 0}, {260, 86}, c.accent, t.small);
        out.loseWarning = buttons->AddComponent<LoseWarning>(warning, result);
        Runtime::Ref<LoseWarning> warningRef(out.loseWarning);
        retry->GetComponent<Runtime::Button>()->onClick.Add([warningRef] {
            if (auto* w = warningRef.Get()) w->Retry();
        });
        warning->SetActive(false);
    }
    out.gameplay = gameplay->AddComponent<GameplayScreen>();
    for (GameObject* o : {out.levelsButton, out.restartButton, out.undoButton})
        out.gameplay->_buttons.push_back(o->GetComponent<Runtime::Button>());

    // ---- the lobby ----
    GameObject* lobby = b.MakeScreen(out.root, "Lobby Screen", &c.background);
    Runtime::Text* counter = nullptr;
    {
        b.MakeLabel(lobby, "Title", v.title, {t.display, c.text, true}, {0, 560}, {960, 160});
        // The earnings line is earning-related interface: gone while the version is in review.
        b.MakeLabel(lobby, "Subtitle", v.subtitle, {t.body, c.mutedText, false}, {0, 440}, {960, 80})
            ->Object()
            .AddComponent<Torvan::HideInReview>();
        GameObject* pill = b.Centered(lobby, "Level Pill", {0, 200}, {360, 120});
        b.Fill(pill, c.panel, shapes.button);
        counter = b.MakeFillLabel(pill, "Counter", LevelLabel(1), {t.counter, c.highlight, true});
        GameObject* play =
            b.MakeRoundButton(lobby, "Play Button", v.playLabel, {0, -60}, {620, 170}, c.accent, t.hero);
        Torvan::Screens::NavigateScreens::AddTo<GameplayScreen>(*play, Nav::Show, true);
        GameObject* settings = b.MakeRoundButton(lobby, "Settings Button", v.settingsLabel, {0, -280},
                                                 b.Space().wideButton, c.secondary, t.button);
        Torvan::Screens::NavigateScreens::AddTo<SettingsScreen>(*settings, Nav::Show);
        GameObject* more = b.MakeRoundButton(lobby, "More Games Button", v.moreGamesLabel, {0, -450},
                                             b.Space().wideButton, c.secondary, t.button);
        out.lobby = lobby->AddComponent<LobbyScreen>(counter, v.moreGamesLink);
        Runtime::Ref<LobbyScreen> lobbyRef(out.lobby);
        more->GetComponent<Runtime::Button>()->onClick.Add([lobbyRef] {
            if (auto* l = lobbyRef.Get()) l->GoToMoreGames();
        });
    }

    // ---- the level list ----
    GameObject* selection = b.MakeScreen(out.root, "Level Selection Screen", &c.background);
    {
        b.MakeLabel(selection, "Title", v.levelsTitle, {t.screenTitle, c.text, true}, {0, -390}, {700, 120})
            ->Object()
            .GetComponent<Runtime::UiRect>()
            ->SetAnchors(top, top);
        GameObject* close = b.Node(selection, "Close Button", top, top, {-370, -130}, {240, 110});
        b.Fill(close, c.secondary, shapes.button);
        close->AddComponent<Runtime::Button>();
        b.MakeFillLabel(close, "Label", v.closeLabel, {t.small, c.text, true});
        Torvan::Screens::NavigateScreens::AddTo<LevelSelectionScreen>(*close, Nav::Hide);

        GameObject* viewport = b.Stretched(selection, "Scroll View");
        auto* viewRect = viewport->GetComponent<Runtime::UiRect>();
        viewRect->SetAnchors({0, 0}, {1, 1});
        // Below the title, which sits below the wallet badge's top-right corner.
        viewRect->size = {-80, -560};
        viewRect->SetAnchoredPosition({0, -190});
        b.Fill(viewport, c.background);  // catches the drags
        auto* scroll = viewport->AddComponent<Runtime::ScrollView>();
        GameObject* content = b.Node(viewport, "Content", {0, 1}, {1, 1}, {0, 0}, {0, 0}, top);
        auto* grid = content->AddComponent<Runtime::GridLayout>();
        grid->cellSize = {v.levelCell, v.levelCell};
        grid->spacing = {v.levelSpacing, v.levelSpacing};
        grid->columns = v.levelColumns;
        grid->padding = {0, 0, 20, 40};
        grid->fitContentHeight = true;
        scroll->content = content->GetComponent<Runtime::UiRect>();
        Runtime::Text* empty = b.MakeLabel(selection, "Empty", v.noLevelsText, {t.button, c.mutedText, false},
                                           {0, 0}, {900, 100});
        empty->Object().SetActive(false);
        ScreenValues copy = v;
        Runtime::Template<LevelButton> prefab(
            [copy](Scene& s, GameObject* parent) { return MakeLevelButton(s, parent, copy); });
        out.levelSelection = selection->AddComponent<LevelSelectionScreen>(prefab, content, scroll, empty);
    }

    // ---- settings ----
    GameObject* settings = b.MakeScreen(out.root, "Settings Screen", &c.background);
    {
        b.MakeLabel(settings, "Title", v.settingsTitle, {t.screenTitle, c.text, true}, {0, 620}, {800, 120});
        GameObject* card = b.MakeCard(settings, "Card", {0, 200}, {900, 520});
        b.MakeLabel(card, "UID Label", v.uidLabel, {t.small, c.mutedText, false}, {0, 180}, {820, 60});
        Runtime::Text* uid = b.MakeLabel(card, "UID", "", {t.caption, c.text, true}, {0, 110}, {820, 70});
        b.MakeLabel(card, "Version Label", v.versionLabel, {t.small, c.mutedText, false}, {0, -40},
                    {820, 60});
        Runtime::Text* version =
            b.MakeLabel(card, "Version", "", {t.body, c.text, true}, {0, -110}, {820, 70});
        GameObject* feedback = b.MakeRoundButton(settings, "Feedback Button", v.feedbackLabel, {0, -200},
                                                 b.Space().wideButton, c.secondary, t.barButton);
        feedback->SetActive(false);
        GameObject* close = b.MakeRoundButton(settings, "Close Button", v.closeLabel, {0, -420},
                                              b.Space().wideButton, c.accent, t.button);
        Torvan::Screens::NavigateScreens::AddTo<SettingsScreen>(*close, Nav::Return);
        out.settings = settings->AddComponent<SettingsScreen>(uid, version, feedback);
    }

    // ---- the win popup: over the board, which the camera has zoomed out ----
    GameObject* win = b.MakeScreen(out.root, "Next Level Popup", &c.dim);
    {
        GameObject* card = b.MakeCard(win, "Card", {0, -40}, {860, 560});
        Runtime::Text* winning =
            b.MakeLabel(card, "Winning Text", v.winningTexts.empty() ? "" : v.winningTexts[0],
                        {t.cheer, c.highlight, true}, {0, 170}, {800, 130});
        b.MakeLabel(card, "Subtitle", v.winSubtitle, {t.subtitle, c.mutedText, false}, {0, 60}, {800, 70});
        GameObject* group = b.Centered(card, "Next Level Group", {0, -140}, {560, 150});
        auto* fading = group->AddComponent<Runtime::FadingGroup>();
        Runtime::Text* label = nullptr;
        GameObject* next = b.MakeRoundButton(group, "Next Level Button", NextLevelPopup::SavingLabel, {0, 0},
                                             {560, 150}, c.accent, t.primaryButton, &label);
        next->GetComponent<Runtime::UiRect>()->Stretch();
        GameObject* spawn = b.Centered(card, "Button Spawn", {0, -340}, {10, 10});
        NextLevelPopup::Parts parts;
        parts.winningText = winning;
        parts.winningTextOptions = v.winningTexts;
        parts.nextLevelButtonGroup = fading;
        parts.nextLevelButtonText = label;
        parts.nextLevelButton = next->GetComponent<Runtime::Button>();
        parts.buttonSpawn = spawn;
        parts.rules = out.levelsButton;
        parts.undo = out.undoButton;
        out.nextLevelPopup = win->AddComponent<NextLevelPopup>(parts);
    }

    // ---- the lose popup: a banner over the top, leaving undo and restart usable ----
    GameObject* lose = b.MakeScreen(out.root, "Lose Popup", nullptr);
    {
        Color shade = c.dim;
        shade.a = 0.35f;
        Runtime::Image* background = b.Fill(lose, shade);
        background->SetRaycastTarget(false);
        GameObject* banner = b.Node(lose, "Banner", top, top, {0, -30}, {1040, 340}, top);
        b.Fill(banner, c.panel, shapes.card);
        Runtime::Text* state = b.MakeLabel(banner, "State", LoseHeading(GameResult::OutOfMoves),
                                           {t.alert, c.danger, true}, {0, 30}, {900, 220});
        b.MakeLabel(banner, "Hint", v.loseHint, {t.hint, c.mutedText, false}, {0, -120}, {900, 60});
        out.losePopup = lose->AddComponent<LosePopup>(state, background, out.undoButton);
    }

    // ---- loading ----
    GameObject* loading = b.MakeScreen(out.root, "Loading Screen", &c.background);
    {
        b.MakeLabel(loading, "Title", v.title, {t.display, c.text, true}, {0, 300}, {960, 160});
        b.MakeLabel(loading, "Subtitle", v.subtitle, {t.body, c.mutedText, false}, {0, 180}, {960, 80})
            ->Object()
            .AddComponent<Torvan::HideInReview>();
        GameObject* barObject = b.Centered(loading, "Loading Bar", {0, -120}, {760, 34});
        b.Fill(barObject, c.panel, shapes.button);
        auto* slider = barObject->AddComponent<Runtime::Slider>();
        slider->SetInteractable(false);
        GameObject* fill = b.Stretched(barObject, "Fill");
        b.Fill(fill, c.accent, shapes.button);
        slider->fillRect = fill->GetComponent<Runtime::UiRect>();
        Runtime::Text* status =
            b.MakeLabel(loading, "Status", v.loadingText, {t.body, c.text, false}, {0, -220}, {960, 140});
        GameObject* retry = b.MakeRoundButton(loading, "Retry Button", v.retryLabel, {0, -400}, {480, 130},
                                              c.accent, t.button);
        LoadingScreen::Parts parts;
        parts.loadingBar = slider;
        parts.loadingStatus = status;
        parts.retryButton = retry;
        parts.statusColor = c.text;
        parts.errorColor = c.danger;
        parts.retryingText = v.retryingText;
        out.loading = loading->AddComponent<LoadingScreen>(parts);
    }

    // ---- the shared loading popup (around long server calls) ----
    out.loadingPopup = b.Stretched(out.root, "Loading Popup");
    b.Fill(out.loadingPopup, c.dim);
    GameObject* card = b.MakeCard(out.loadingPopup, "Card", {0, 0}, {520, 220});
    b.MakeFillLabel(card, "Text", v.loadingPopupText, {t.button, c.text, true});
    out.loadingPopup->SetActive(false);
    out.root->AddComponent<Torvan::LoadingPopupConnector>(out.loadingPopup);

    ConnectLevelPopups();
    out.startingScreens = {out.lobby, out.loading};
    return out;
}

GameObject* CreateMustUpdatePopup(Scene& scene, GameObject* parent, const ScreenValues& values) {
    return MakeMessagePopup(scene, parent, values, "Must Update Popup", values.mustUpdateTitle,
                            values.mustUpdateBody, &values.updateLabel);
}

GameObject* CreateOfflinePopup(Scene& scene, GameObject* parent, const ScreenValues& values) {
    return MakeMessagePopup(scene, parent, values, "Offline Popup", values.offlineTitle, values.offlineBody,
                            nullptr);
}

namespace {

Runtime::Template<> PopupTemplate(GameObject* canvas, const ScreenValues& values,
                                  GameObject* (*create)(Scene&, GameObject*, const ScreenValues&)) {
    Runtime::Ref<GameObject> fallback(canvas);
    return Runtime::Template<>([fallback, values, create](Scene& scene, GameObject* parent) {
        return create(scene, parent ? parent : fallback.Get(), values);
    });
}

}  // namespace

Runtime::Template<> MustUpdatePopupTemplate(GameObject* canvas, const ScreenValues& values) {
    return PopupTemplate(canvas, values, &CreateMustUpdatePopup);
}

Runtime::Template<> OfflinePopupTemplate(GameObject* canvas, const ScreenValues& values) {
    return PopupTemplate(canvas, values, &CreateOfflinePopup);
}

}  // namespace Chess::Game
