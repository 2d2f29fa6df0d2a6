#include "game/levels/screens/LevelScreensFactory.h"

#include "framework/FrameworkComponents.h"
#include "game/levels/RestartButton.h"
#include "game/levels/UndoButton.h"
#include "runtime/Log.h"
#include "runtime/Resources.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/NavigateScreens.h"

namespace Chess::Game {

namespace {

using Runtime::Color;
using Runtime::GameObject;
using Runtime::Scene;
using Runtime::Vec2;
using Nav = Torvan::Screens::NavigateScreens::Navigation;

bool ParseColor(const std::string& input, Color& out) {
    std::string text = input;
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    if (text.size() != 6 && text.size() != 8) return false;
    try {
        std::size_t used = 0;
        unsigned long v = std::stoul(text, &used, 16);
        if (used != text.size()) return false;
        out = Color::FromHex(static_cast<std::uint32_t>(v), text.size() == 8);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ReadColor(const nlohmann::json& section, const char* key, Color& out) {
    auto it = section.find(key);
    if (it == section.end()) return;
    if (!it->is_string() || !ParseColor(it->get<std::string>(), out))
        Runtime::LogWarning(std::string("screens: colour \"") + key + "\" is not #RRGGBB or #RRGGBBAA");
}

template <typename T>
void Read(const nlohmann::json& section, const char* key, T& out) {
    auto it = section.find(key);
    if (it == section.end()) return;
    try {
        out = it->get<T>();
    } catch (const std::exception&) {
        Runtime::LogWarning(std::string("screens: value \"") + key + "\" has the wrong type");
    }
}

// ---- building blocks ----

struct Builder {
    Scene& scene;
    const ScreenValues& v;

    GameObject* Node(GameObject* parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax,
                     Vec2 position, Vec2 size, Vec2 pivot = {0.5f, 0.5f}) {
        GameObject* object = scene.CreateObject(name, parent);
        auto* rect = object->AddComponent<Runtime::UiRect>();
        rect->SetAnchors(anchorMin, anchorMax);
        rect->pivot = pivot;
        rect->size = size;
        rect->SetAnchoredPosition(position);
        return object;
    }
    // Centred on a point given as an offset from the parent's centre.
    GameObject* Centered(GameObject* parent, const std::string& name, Vec2 position, Vec2 size) {
        return Node(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
    }
    GameObject* Stretched(GameObject* parent, const std::string& name, float inset = 0) {
        GameObject* object = scene.CreateObject(name, parent);
        object->AddComponent<Runtime::UiRect>()->Stretch(inset);
        return object;
    }
    Runtime::Image* Fill(GameObject* object, Color colour, const std::string& sprite = {}) {
        auto* image = object->AddComponent<Runtime::Image>(sprite);
        image->SetColor(colour);
        return image;
    }
    Runtime::Text* Label(GameObject* parent, const std::string& name, const std::string& text, float fontSize,
                         Color colour, bool bold = false, Vec2 position = {0, 0}, Vec2 size = {0, 0},
                         bool stretch = false) {
        GameObject* object = stretch ? Stretched(parent, name) : Centered(parent, name, position, size);
        auto* label = object->AddComponent<Runtime::Text>(text);
        label->SetFontSize(fontSize);
        label->SetColor(colour);
        label->SetBold(bold);
        if (!v.font.empty()) label->SetFont(v.font);
        return label;
    }
    // A rounded button with a centred label; returns its object.
    GameObject* Button(GameObject* parent, const std::string& name, const std::string& label, Vec2 position,
                       Vec2 size, Color colour, Color textColour, float fontSize = 48,
                       Runtime::Text** labelOut = nullptr) {
        GameObject* object = Centered(parent, name, position, size);
        Fill(object, colour, "button");
        object->AddComponent<Runtime::Button>();
        Runtime::Text* text = Label(object, "Label", label, fontSize, textColour, true, {}, {}, true);
        if (labelOut) *labelOut = text;
        return object;
    }
    // A full screen: an opaque background (or none) over the whole canvas, inactive until shown.
    GameObject* Screen(GameObject* parent, const std::string& name, const Color* background) {
        GameObject* object = Stretched(parent, name);
        if (background) Fill(object, *background);
        object->SetActive(false);
        return object;
    }
    // A rounded card.
    GameObject* Card(GameObject* parent, const std::string& name, Vec2 position, Vec2 size) {
        GameObject* card = Centered(parent, name, position, size);
        Fill(card, v.panel, "panel");
        return card;
    }
};

LevelButton* MakeLevelButton(Scene& scene, GameObject* parent, const ScreenValues& values) {
    Builder b{scene, values};
    GameObject* object = b.Centered(parent, "Level Button", {0, 0}, {values.levelCell, values.levelCell});
    Runtime::Image* background = b.Fill(object, Color::White(), values.levelButton.unlockedBackground);
    auto* button = object->AddComponent<Runtime::Button>();
    button->disabledColor = Color::White();  // the locked art says it all
    Runtime::Text* text = b.Label(object, "Number", "", values.levelCell * 0.36f,
                                  values.levelButton.unlockedTextColor, true, {}, {}, true);
    return object->AddComponent<LevelButton>(button, text, background, values.levelButton);
}

GameObject* MakeMessagePopup(Scene& scene, GameObject* parent, const ScreenValues& values,
                             const std::string& name, const std::string& title, const std::string& body,
                             const std::string* buttonLabel) {
    Builder b{scene, values};
    GameObject* root = b.Stretched(parent, name);
    b.Fill(root, values.dim);  // blocks the pointer: the game cannot go on behind it
    GameObject* card = b.Card(root, "Card", {0, 0}, {880, buttonLabel ? 640.0f : 520.0f});
    b.Label(card, "Title", title, 68, values.highlight, true, {0, buttonLabel ? 200.0f : 150.0f}, {800, 110});
    Runtime::Text* text =
        b.Label(card, "Body", body, 44, values.text, false, {0, buttonLabel ? 30.0f : -20.0f}, {780, 220});
    text->SetWrap(true);
    if (buttonLabel) {
        GameObject* button = b.Button(card, "Update Button", *buttonLabel, {0, -210}, {520, 130},
                                      values.accent, values.text, 54);
        button->AddComponent<Torvan::ForceUpdateButton>();
    }
    return root;
}

}  // namespace

ScreenValues ReadScreenValues(const nlohmann::json& section) {
    ScreenValues v;
    if (!section.is_object()) return v;
    ReadColor(section, "background", v.background);
    ReadColor(section, "panel", v.panel);
    ReadColor(section, "accent", v.accent);
    ReadColor(section, "secondary", v.secondary);
    ReadColor(section, "text", v.text);
    ReadColor(section, "mutedText", v.mutedText);
    ReadColor(section, "highlight", v.highlight);
    ReadColor(section, "danger", v.danger);
    ReadColor(section, "dim", v.dim);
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
    Read(section, "font", v.font);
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
    if (auto it = section.find("help"); it != section.end()) v.help = ReadHelpValues(*it);
    if (v.levelColumns < 1) v.levelColumns = 1;
    return v;
}

ScreenValues LoadScreenValues() {
    const nlohmann::json* section = Runtime::Resources::Find("screens");
    return ReadScreenValues(section ? *section : nlohmann::json::object());
}

LevelScreenObjects CreateLevelScreens(Scene& scene, GameObject* canvas, const ScreenValues& v) {
    Builder b{scene, v};
    LevelScreenObjects out;
    out.root = b.Stretched(canvas, "Level Screens");
    const Vec2 top{0.5f, 1}, bottom{0.5f, 0};

    // ---- the board screen: a frame of buttons around the board, which the world shows ----
    GameObject* gameplay = b.Screen(out.root, "Gameplay Screen", nullptr);
    {
        GameObject* bar = b.Node(gameplay, "Top Bar", {0, 1}, {1, 1}, {0, 0}, {0, 330}, top);
        GameObject* home =
            b.Button(bar, "Home Button", v.homeLabel, {-360, 60}, {250, 110}, v.secondary, v.text, 40);
        Torvan::Screens::NavigateScreens::AddTo<LobbyScreen>(*home, Nav::Show, true);
        GameObject* settings =
            b.Button(bar, "Settings Button", v.settingsLabel, {360, 60}, {250, 110}, v.secondary, v.text, 40);
        Torvan::Screens::NavigateScreens::AddTo<SettingsScreen>(*settings, Nav::Show);
        Runtime::Text* level =
            b.Label(bar, "Level Display", LevelLabel(1), 76, v.text, true, {0, 60}, {360, 110});
        out.levelDisplay = level->Object().AddComponent<LevelDisplay>(level);
        Runtime::Text* moves =
            b.Label(bar, "Move Count", MovesLabel(0, 0), 52, v.highlight, true, {0, -230}, {600, 80});
        out.moveCount = moves->Object().AddComponent<MoveCountDisplay>(moves, v.danger, v.highlight);

        GameObject* buttons = b.Node(gameplay, "Bottom Bar", {0, 0}, {1, 0}, {0, 0}, {0, 420}, bottom);
        auto barButton = [&](const char* name, const std::string& label, float x, Color colour) {
            GameObject* object = b.Button(buttons, name, label, {x, -40}, {300, 130}, colour, v.text, 48);
            object->AddComponent<Runtime::FadingGroup>();
            return object;
        };
        out.levelsButton = barButton("Levels Button", v.levelsLabel, -350, v.secondary);
        Torvan::Screens::NavigateScreens::AddTo<LevelSelectionScreen>(*out.levelsButton, Nav::Show);
        out.restartButton = barButton("Restart Button", v.restartLabel, 0, v.secondary);
        out.restartButton->AddComponent<RestartButton>();
        out.undoButton = barButton("Undo Button", v.undoLabel, 350, v.accent);
        out.undoButton->AddComponent<UndoButton>();

        // The lose warning: between the board and the buttons while a level is lost.
        GameObject* warning =
            b.Node(buttons, "Lose Warning", {0.5f, 1}, {0.5f, 1}, {0, -20}, {900, 110}, top);
        b.Fill(warning, v.panel, "panel");
        Runtime::Text* result = b.Label(warning, "Result", "", 44, v.danger, true, {-170, 0}, {520, 90});
        GameObject* retry =
            b.Button(warning, "Retry Button", v.retryLabel, {290, 0}, {260, 86}, v.accent, v.text, 40);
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
    GameObject* lobby = b.Screen(out.root, "Lobby Screen", &v.background);
    Runtime::Text* counter = nullptr;
    {
        b.Label(lobby, "Title", v.title, 110, v.text, true, {0, 560}, {960, 160});
        // The earnings line is earning-related interface: gone while the version is in review.
        b.Label(lobby, "Subtitle", v.subtitle, 44, v.mutedText, false, {0, 440}, {960, 80})
            ->Object()
            .AddComponent<Torvan::HideInReview>();
        GameObject* pill = b.Centered(lobby, "Level Pill", {0, 200}, {360, 120});
        b.Fill(pill, v.panel, "button");
        counter = b.Label(pill, "Counter", LevelLabel(1), 60, v.highlight, true, {}, {}, true);
        GameObject* play =
            b.Button(lobby, "Play Button", v.playLabel, {0, -60}, {620, 170}, v.accent, v.text, 76);
        Torvan::Screens::NavigateScreens::AddTo<GameplayScreen>(*play, Nav::Show, true);
        GameObject* settings = b.Button(lobby, "Settings Button", v.settingsLabel, {0, -280}, {620, 130},
                                        v.secondary, v.text, 52);
        Torvan::Screens::NavigateScreens::AddTo<SettingsScreen>(*settings, Nav::Show);
        GameObject* more = b.Button(lobby, "More Games Button", v.moreGamesLabel, {0, -450}, {620, 130},
                                    v.secondary, v.text, 52);
        out.lobby = lobby->AddComponent<LobbyScreen>(counter, v.moreGamesLink);
        Runtime::Ref<LobbyScreen> lobbyRef(out.lobby);
        more->GetComponent<Runtime::Button>()->onClick.Add([lobbyRef] {
            if (auto* l = lobbyRef.Get()) l->GoToMoreGames();
        });
    }

    // ---- the level list ----
    GameObject* selection = b.Screen(out.root, "Level Selection Screen", &v.background);
    {
        b.Label(selection, "Title", v.levelsTitle, 84, v.text, true, {0, -390}, {700, 120})
            ->Object()
            .GetComponent<Runtime::UiRect>()
            ->SetAnchors(top, top);
        GameObject* close = b.Node(selection, "Close Button", top, top, {-370, -130}, {240, 110});
        b.Fill(close, v.secondary, "button");
        close->AddComponent<Runtime::Button>();
        b.Label(close, "Label", v.closeLabel, 40, v.text, true, {}, {}, true);
        Torvan::Screens::NavigateScreens::AddTo<LevelSelectionScreen>(*close, Nav::Hide);

        GameObject* viewport = b.Stretched(selection, "Scroll View");
        auto* viewRect = viewport->GetComponent<Runtime::UiRect>();
        viewRect->SetAnchors({0, 0}, {1, 1});
        // Below the title, which sits below the wallet badge's top-right corner.
        viewRect->size = {-80, -560};
        viewRect->SetAnchoredPosition({0, -190});
        b.Fill(viewport, v.background);  // catches the drags
        auto* scroll = viewport->AddComponent<Runtime::ScrollView>();
        GameObject* content = b.Node(viewport, "Content", {0, 1}, {1, 1}, {0, 0}, {0, 0}, top);
        auto* grid = content->AddComponent<Runtime::GridLayout>();
        grid->cellSize = {v.levelCell, v.levelCell};
        grid->spacing = {v.levelSpacing, v.levelSpacing};
        grid->columns = v.levelColumns;
        grid->padding = {0, 0, 20, 40};
        grid->fitContentHeight = true;
        scroll->content = content->GetComponent<Runtime::UiRect>();
        Runtime::Text* empty =
            b.Label(selection, "Empty", v.noLevelsText, 52, v.mutedText, false, {0, 0}, {900, 100});
        empty->Object().SetActive(false);
        ScreenValues copy = v;
        Runtime::Template<LevelButton> prefab(
            [copy](Scene& s, GameObject* parent) { return MakeLevelButton(s, parent, copy); });
        out.levelSelection = selection->AddComponent<LevelSelectionScreen>(prefab, content, scroll, empty);
    }

    // ---- settings ----
    GameObject* settings = b.Screen(out.root, "Settings Screen", &v.background);
    {
        b.Label(settings, "Title", v.settingsTitle, 84, v.text, true, {0, 620}, {800, 120});
        AddSettingsControls(scene, settings, v);
        GameObject* card = b.Card(settings, "Card", {0, -255}, {900, 440});
        b.Label(card, "UID Label", v.uidLabel, 40, v.mutedText, false, {0, 180}, {820, 60});
        Runtime::Text* uid = b.Label(card, "UID", "", 32, v.text, true, {0, 110}, {820, 70});
        b.Label(card, "Version Label", v.versionLabel, 40, v.mutedText, false, {0, -40}, {820, 60});
        Runtime::Text* version = b.Label(card, "Version", "", 44, v.text, true, {0, -110}, {820, 70});
        GameObject* feedback = b.Button(settings, "Feedback Button", v.feedbackLabel, {0, 45}, {620, 120},
                                        v.secondary, v.text, 48);
        feedback->SetActive(false);
        Torvan::Screens::NavigateScreens::AddTo<UserReportingScreen>(*feedback, Nav::Show);
        GameObject* close =
            b.Button(settings, "Close Button", v.closeLabel, {0, -620}, {620, 130}, v.accent, v.text, 52);
        Torvan::Screens::NavigateScreens::AddTo<SettingsScreen>(*close, Nav::Return);
        out.settings = settings->AddComponent<SettingsScreen>(uid, version, feedback);
    }

    // ---- the win popup: over the board, which the camera has zoomed out ----
    GameObject* win = b.Screen(out.root, "Next Level Popup", &v.dim);
    {
        GameObject* card = b.Card(win, "Card", {0, -40}, {860, 560});
        Runtime::Text* winning =
            b.Label(card, "Winning Text", v.winningTexts.empty() ? "" : v.winningTexts[0], 92, v.highlight,
                    true, {0, 170}, {800, 130});
        b.Label(card, "Subtitle", v.winSubtitle, 46, v.mutedText, false, {0, 60}, {800, 70});
        GameObject* group = b.Centered(card, "Next Level Group", {0, -140}, {560, 150});
        auto* fading = group->AddComponent<Runtime::FadingGroup>();
        Runtime::Text* label = nullptr;
        GameObject* next = b.Button(group, "Next Level Button", NextLevelPopup::SavingLabel, {0, 0},
                                    {560, 150}, v.accent, v.text, 62, &label);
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
    GameObject* lose = b.Screen(out.root, "Lose Popup", nullptr);
    {
        Color shade = v.dim;
        shade.a = 0.35f;
        Runtime::Image* background = b.Fill(lose, shade);
        background->SetRaycastTarget(false);
        GameObject* banner = b.Node(lose, "Banner", top, top, {0, -30}, {1040, 340}, top);
        b.Fill(banner, v.panel, "panel");
        Runtime::Text* state = b.Label(banner, "State", LoseHeading(GameResult::OutOfMoves), 88, v.danger,
                                       true, {0, 30}, {900, 220});
        b.Label(banner, "Hint", v.loseHint, 38, v.mutedText, false, {0, -120}, {900, 60});
        out.losePopup = lose->AddComponent<LosePopup>(state, background, out.undoButton);
    }

    // ---- loading ----
    GameObject* loading = b.Screen(out.root, "Loading Screen", &v.background);
    {
        b.Label(loading, "Title", v.title, 110, v.text, true, {0, 300}, {960, 160});
        b.Label(loading, "Subtitle", v.subtitle, 44, v.mutedText, false, {0, 180}, {960, 80})
            ->Object()
            .AddComponent<Torvan::HideInReview>();
        GameObject* barObject = b.Centered(loading, "Loading Bar", {0, -120}, {760, 34});
        b.Fill(barObject, v.panel, "button");
        auto* slider = barObject->AddComponent<Runtime::Slider>();
        slider->SetInteractable(false);
        GameObject* fill = b.Stretched(barObject, "Fill");
        b.Fill(fill, v.accent, "button");
        slider->fillRect = fill->GetComponent<Runtime::UiRect>();
        Runtime::Text* status =
            b.Label(loading, "Status", v.loadingText, 44, v.text, false, {0, -220}, {960, 140});
        GameObject* retry =
            b.Button(loading, "Retry Button", v.retryLabel, {0, -400}, {480, 130}, v.accent, v.text, 52);
        LoadingScreen::Parts parts;
        parts.loadingBar = slider;
        parts.loadingStatus = status;
        parts.retryButton = retry;
        parts.statusColor = v.text;
        parts.errorColor = v.danger;
        parts.retryingText = v.retryingText;
        out.loading = loading->AddComponent<LoadingScreen>(parts);
    }

    // ---- help: the rules page and the feedback form, over the settings ----
    out.howToPlay = CreateHowToPlayScreen(scene, out.root, v);
    out.userReporting = CreateUserReportingScreen(scene, out.root, v);
    UserReporting::Connect();

    // ---- the shared loading popup (around long server calls) ----
    out.loadingPopup = b.Stretched(out.root, "Loading Popup");
    b.Fill(out.loadingPopup, v.dim);
    GameObject* card = b.Card(out.loadingPopup, "Card", {0, 0}, {520, 220});
    b.Label(card, "Text", v.loadingPopupText, 52, v.text, true, {}, {}, true);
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
