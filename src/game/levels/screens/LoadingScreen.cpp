/*
 * Shows loading progress and status until the game has loaded, then hides itself. Start subscribes
 * to the loading events and the level list failure; their handlers write to the bar, the status
 * text and the retry button passed in through Parts. A failed level list sets _levelsFailed, which
 * freezes the status text until Retry clears it and asks for the list again.
 */
#include "game/levels/screens/LoadingScreen.h"

#include "framework/FrameworkComponents.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanLoading.h"
#include "game/levels/Levels.h"
#include "game/levels/screens/ScreenValues.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"
#include "screens/UiKit.h"

namespace Chess::Game {

using Torvan::Screens::Screens;

void LoadingScreen::Start() {
    Runtime::Ref<LoadingScreen> self(this);
    // The flag is ignored: the screen hides whichever value arrives.
    Torvan::TorvanCommon::GetGameLoaded([self](bool) {
        if (self) Screens::HideScreen<LoadingScreen>();
    });
    Listen(Torvan::TorvanLoading::OnLoadingStep, [self] {
        auto* me = self.Get();
        if (!me) return;
        // The bar is updated before the failure check, so progress keeps moving even while the
        // status text is held.
        if (auto* bar = me->_parts.loadingBar) bar->SetValue(Torvan::TorvanLoading::CurrentProgress());
        // The later steps of loading must not hide why it cannot end.
        if (me->_levelsFailed) return;
        if (auto* status = me->_parts.loadingStatus) {
            status->SetText(Torvan::TorvanLoading::CurrentStatus);
            status->SetColor(me->_parts.statusColor);
        }
    });
    // Leaves _levelsFailed alone, so the next loading step may replace this text and restore the
    // normal colour.
    Listen(Torvan::TorvanLoading::OnLoadingError, [self] {
        auto* me = self.Get();
        if (!me) return;
        if (auto* status = me->_parts.loadingStatus) {
            status->SetText(Torvan::TorvanLoading::CurrentStatus);
            status->SetColor(me->_parts.errorColor);
        }
    });
    // Loading would wait for the level list without end: say so, and offer to ask again.
    Listen(Levels::OnLevelListFailed, [self](const std::string& message) {
        auto* me = self.Get();
        if (!me) return;
        // From here on, loading steps leave the message in place until Retry.
        me->_levelsFailed = true;
        if (auto* status = me->_parts.loadingStatus) {
            status->SetText(message);
            status->SetColor(me->_parts.errorColor);
        }
        if (auto* retry = me->_parts.retryButton) retry->SetActive(true);
    });
    if (auto* retry = _parts.retryButton) {
        // Hidden until the level list fails; the click handler is attached now all the same.
        retry->SetActive(false);
        if (auto* button = retry->GetComponent<Runtime::Button>()) {
            button->onClick.Add([self] {
                if (auto* me = self.Get()) me->Retry();
            });
        }
    }
    // Starts the bar empty instead of at whatever value the slider was built with.
    if (auto* bar = _parts.loadingBar) bar->SetValue(0);
}

// Puts the screen back to its waiting look before asking again, so the button cannot be pressed
// twice for one failure.
void LoadingScreen::Retry() {
    _levelsFailed = false;
    if (auto* retry = _parts.retryButton) retry->SetActive(false);
    if (auto* status = _parts.loadingStatus) {
        status->SetText(_parts.retryingText);
        status->SetColor(_parts.statusColor);
    }
    // Kept last: if the call reports a failure at once, the handler's message and button stay.
    // Called earlier, they would be overwritten by the retrying text and hidden again.
    Levels::RetryLevelList();
}

namespace {

using Runtime::GameObject;
namespace Kit = Torvan::Screens::Kit;

}  // namespace

LoadingScreen* BuildLoadingScreen(const Kit::Builder& b, GameObject* parent, const ScreenValues& v) {
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    const Kit::Shapes& shapes = b.GetTheme().shapes;
    GameObject* loading = b.MakeScreen(parent, "Loading Screen", &c.background);
    b.MakeLabel(loading, "Title", v.title, {t.display, c.text, true}, {0, 300}, {960, 160});
    b.MakeLabel(loading, "Subtitle", v.subtitle, {t.body, c.mutedText, false}, {0, 180}, {960, 80})
        ->Object()
        .AddComponent<Torvan::HideInReview>();
    GameObject* barObject = b.Centered(loading, "Loading Bar", {0, -120}, {760, 34});
    b.Fill(barObject, c.panel, shapes.button, b.GetTheme().corners.pill);
    auto* slider = barObject->AddComponent<Runtime::Slider>();
    // The slider only displays progress, so the player must not be able to drag it.
    slider->SetInteractable(false);
    GameObject* fill = b.Stretched(barObject, "Fill");
    b.Fill(fill, c.accent, shapes.button, b.GetTheme().corners.pill);
    // The slider drives this rect, which has the track's shape and corners so that the two line
    // up.
    slider->fillRect = fill->GetComponent<Runtime::UiRect>();
    Runtime::Text* status =
        b.MakeLabel(loading, "Status", v.loadingText, {t.body, c.text, false}, {0, -220}, {960, 140});
    GameObject* retry =
        b.MakeRoundButton(loading, "Retry Button", v.retryLabel, {0, -400}, {480, 130}, c.accent, t.button);
    // The colours and the retrying text travel in Parts, so the component needs neither the theme
    // nor the screen values once it is running.
    LoadingScreen::Parts parts;
    parts.loadingBar = slider;
    parts.loadingStatus = status;
    parts.retryButton = retry;
    parts.statusColor = c.text;
    parts.errorColor = c.danger;
    parts.retryingText = v.retryingText;
    return loading->AddComponent<LoadingScreen>(parts);
}

}  // namespace Chess::Game
