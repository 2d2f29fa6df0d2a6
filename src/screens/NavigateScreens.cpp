/*
 * Carries out one configured stack action when the button on the same object is clicked or
 * Navigate is called directly, passing the request on through Screens.
 */
#include "screens/NavigateScreens.h"

#include "framework/Debug.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"

namespace Torvan::Screens {

void NavigateScreens::OnEnable() {
    // Enabling can happen repeatedly; a second handler would make one click navigate twice.
    if (_bound) return;
    _bound = true;
    if (auto* button = GetComponent<Runtime::Button>()) {
        Runtime::Ref<NavigateScreens> self(this);
        button->onClick.Add([self] {
            if (auto* me = self.Get()) me->Navigate();
        });
    }
}

void NavigateScreens::Navigate() {
    bool needsScreen = _navigation == Navigation::Show || _navigation == Navigation::Hide ||
                       _navigation == Navigation::Toggle;
    // HideAll and Return need no type, but the other three dereference _screen below, so an empty
    // one must stop here.
    if (needsScreen && !_screen) {
        Debug::Log("[NavigateScreens] No screen set on " + Object().Name(), LogLevel::Warning);
        return;
    }
    switch (_navigation) {
        case Navigation::Show:
            Screens::ShowScreenOfType(*_screen, _closeCurrent);
            break;
        case Navigation::Hide:
            Screens::HideScreenOfType(*_screen);
            break;
        case Navigation::Toggle: {
            GameScreen* current = Screens::Current();
            // Only the current screen counts: one open beneath another is asked to show, not to
            // hide.
            if (!current || current->Type() != *_screen)
                Screens::ShowScreenOfType(*_screen, false);
            else
                Screens::HideScreenOfType(*_screen);
            break;
        }
        case Navigation::HideAll:
            Screens::HideAllScreens();
            break;
        case Navigation::Return:
            Screens::ReturnToPrevious();
            break;
    }
}

}  // namespace Torvan::Screens
