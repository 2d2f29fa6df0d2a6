/*
 * Builds the level screens as one tree under a canvas, plus two start-up popups that share a
 * single message layout. CreateLevelScreens makes the board screen first, because its buttons are
 * handed to the win and lose popups, and gathers the resulting pointers in the struct it returns.
 * The start-up popups stand apart from that tree: each can be made directly under a parent, or
 * wrapped in a template that builds it when its function is called.
 */
#include "game/levels/screens/LevelScreensFactory.h"

#include "framework/FrameworkComponents.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/UiKit.h"

namespace Chess::Game {

namespace {

using Runtime::Color;
using Runtime::GameObject;
using Runtime::Scene;
namespace Kit = Torvan::Screens::Kit;

// A null `buttonLabel` gives a popup of text only. The label comes as a pointer so that null can
// mean no button, which an empty string would not.
GameObject* MakeMessagePopup(Scene& scene, GameObject* parent, const ScreenValues& values,
                             const std::string& name, const std::string& title, const std::string& body,
                             const std::string* buttonLabel) {
    const Kit::Builder b(scene, values.theme);
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    GameObject* root = b.Stretched(parent, name);
    b.Fill(root, c.dim);  // blocks the pointer: the game cannot go on behind it
    // Without a button the card shrinks from 640 to 520, so its top edge drops from 320 to 260
    // above the centre. Title and body move down by 50 with it, which leaves the title's centre
    // 120 or 110 below that edge.
    GameObject* card = b.MakeCard(root, "Card", {0, 0}, {880, buttonLabel ? 640.0f : 520.0f});
    b.MakeLabel(card, "Title", title, {t.popupTitle, c.highlight, true}, {0, buttonLabel ? 200.0f : 150.0f},
                {800, 110});
    Runtime::Text* text = b.MakeLabel(card, "Body", body, {t.body, c.text, false},
                                      {0, buttonLabel ? 30.0f : -20.0f}, {780, 220});
    text->SetWrap(true);
    if (buttonLabel) {
        GameObject* button = b.MakeRoundButton(card, "Update Button", *buttonLabel, {0, -210}, {520, 130},
                                               c.accent, t.largeButton);
        // Passing any label brings this component along, so the layout as it stands serves only
        // update buttons.
        button->AddComponent<Torvan::ForceUpdateButton>();
    }
    return root;
}

}  // namespace

LevelScreenObjects CreateLevelScreens(Scene& scene, GameObject* canvas, const ScreenValues& v) {
    const Kit::Builder b(scene, v.theme);
    LevelScreenObjects out;
    out.root = b.Stretched(canvas, "Level Screens");

    // Bottom to top: the board screen, the popups over the board, the menus (which open over
    // the popups too: the settings from the win sheet's header), the loading screen.
    GameplayScreenParts gameplay = BuildGameplayScreen(b, out.root, v);
    out.gameplay = gameplay.screen;
    out.levelDisplay = gameplay.levelDisplay;
    out.moveCount = gameplay.moveCount;
    out.loseWarning = gameplay.loseWarning;
    out.levelsButton = gameplay.levelsButton;
    out.restartButton = gameplay.restartButton;
    out.undoButton = gameplay.undoButton;
    out.rewardSource = gameplay.rewardSource;
    // The levels button goes in as the popup's `rules`: on a win it slides 100 to the left and
    // undo 100 to the right, and both come back when the popup moves on.
    out.nextLevelPopup = BuildNextLevelPopup(b, out.root, v, out.levelsButton, out.undoButton);
    out.losePopup = BuildLosePopup(b, out.root, v, out.undoButton);
    out.lobby = BuildLobbyScreen(b, out.root, v);
    out.levelSelection = BuildLevelSelectionScreen(b, out.root, v);
    out.settings = BuildSettingsScreen(b, out.root, v);
    out.howToPlay = BuildHowToPlayScreen(b, out.root, v);
    out.userReporting = BuildUserReportingScreen(b, out.root, v);
    UserReporting::Connect();
    out.loading = BuildLoadingScreen(b, out.root, v);

    // The shared loading popup (around long server calls).
    out.loadingPopup = b.Stretched(out.root, "Loading Popup");
    b.Fill(out.loadingPopup, b.Colours().dim);
    GameObject* card = b.MakeCard(out.loadingPopup, "Card", {0, 0}, {520, 220});
    b.MakeFillLabel(card, "Text", v.loadingPopupText, {b.Type().button, b.Colours().text, true});
    out.loadingPopup->SetActive(false);
    // Sits on the root, not on the popup, so switching the popup off leaves the connector's own
    // object alone.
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
    // The values are captured by copy, so the template does not depend on the caller's object
    // staying alive.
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
