/*
 * Builds the main menu and keeps it in step with loading. BuildLobbyScreen lays out the labels and
 * buttons, then attaches the component that holds the counter text and the link. Showing the lobby
 * and finishing loading can come in either order, so both OnShow and the callback registered in
 * Awake refresh the counter, and the later of the two raises the first lobby-ready signal. The
 * _loaded flag is the state they share.
 */
#include "game/levels/screens/LobbyScreen.h"

#include "framework/Debug.h"
#include "framework/FrameworkComponents.h"
#include "framework/TorvanCommon.h"
#include "game/levels/Levels.h"
#include "game/levels/screens/GameplayScreen.h"
#include "game/levels/screens/LevelTexts.h"
#include "game/levels/screens/ScreenValues.h"
#include "game/levels/screens/SettingsScreen.h"
#include "platform/Device.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/NavigateScreens.h"
#include "screens/UiKit.h"
#include "wallet/Event.h"

namespace Chess::Game {

void LobbyScreen::Awake() {
    // The lobby is first shown under the loading screen, before the level list has arrived and
    // before the wallet listens: count again, and tell the wallet, once loading is complete.
    Torvan::TorvanCommon::GetGameLoaded(Guard([this](bool) {
        _loaded = true;
        UpdateCounter();
        // If loading ends while the lobby is hidden, nothing is raised here; the next OnShow finds
        // _loaded set and does it.
        if (IsShowing()) Torvan::Wallet::Event::OnLobbyReady();
    }));
}

void LobbyScreen::OnShow() {
    if (_loaded) Torvan::Wallet::Event::OnLobbyReady();
    UpdateCounter();
}

void LobbyScreen::UpdateCounter() {
    std::optional<Level> level =
        Levels::GetCurrentLevel.IsAssigned() ? Levels::GetCurrentLevel() : std::nullopt;
    // With no current level, or no way to ask for one yet, the text stays as it was, which at
    // first is the LevelLabel(1) placeholder from BuildLobbyScreen.
    if (auto* counter = _counter.Get(); counter && level) counter->SetText(LevelLabel(level->Index));
}

void LobbyScreen::GoToMoreGames() {
    // An empty link never reaches the browser: it goes straight to the warning, as does a link
    // that OpenUrl reports as not opened.
    if (_moreGamesLink.empty() || !Platform::GetBrowser().OpenUrl(_moreGamesLink))
        Torvan::Debug::Log("[LobbyScreen] Could not open \"" + _moreGamesLink + "\"",
                           Torvan::LogLevel::Warning);
}

namespace {

using Runtime::GameObject;
using Nav = Torvan::Screens::NavigateScreens::Navigation;
namespace Kit = Torvan::Screens::Kit;

}  // namespace

LobbyScreen* BuildLobbyScreen(const Kit::Builder& b, GameObject* parent, const ScreenValues& v) {
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    GameObject* lobby = b.MakeScreen(parent, "Lobby Screen", &c.background);
    b.MakeLabel(lobby, "Title", v.title, {t.display, c.text, true}, {0, 560}, {960, 160});
    // The earnings line is earning-related interface: gone while the version is in review.
    b.MakeLabel(lobby, "Subtitle", v.subtitle, {t.body, c.mutedText, false}, {0, 440}, {960, 80})
        ->Object()
        .AddComponent<Torvan::HideInReview>();
    GameObject* pill = b.Centered(lobby, "Level Pill", {0, 200}, {360, 120});
    b.Fill(pill, c.panel, b.GetTheme().shapes.button, b.GetTheme().corners.pill);
    Runtime::Text* counter = b.MakeFillLabel(pill, "Counter", LevelLabel(1), {t.counter, c.highlight, true});
    GameObject* play =
        b.MakeRoundButton(lobby, "Play Button", v.playLabel, {0, -60}, {620, 170}, c.accent, t.hero);
    Torvan::Screens::NavigateScreens::AddTo<GameplayScreen>(*play, Nav::Show, true);
    GameObject* settings =
        b.MakeRoundButton(lobby, "Settings Button", v.settingsLabel, {0, -280}, b.Space().wideButton,
                          c.secondary, t.button, nullptr, "icon_gear");
    Torvan::Screens::NavigateScreens::AddTo<SettingsScreen>(*settings, Nav::Show);
    GameObject* more = b.MakeRoundButton(lobby, "More Games Button", v.moreGamesLabel, {0, -450},
                                         b.Space().wideButton, c.secondary, t.button);
    // Attached after the counter exists, because the constructor takes it, and before the More
    // Games handler, which calls back into this component.
    auto* screen = lobby->AddComponent<LobbyScreen>(counter, v.moreGamesLink);
    Runtime::Ref<LobbyScreen> lobbyRef(screen);
    // The handler holds a Ref, not the raw pointer, so a press after the component is gone does
    // nothing.
    more->GetComponent<Runtime::Button>()->onClick.Add([lobbyRef] {
        if (auto* l = lobbyRef.Get()) l->GoToMoreGames();
    });
    return screen;
}

}  // namespace Chess::Game
