/*
 * Derives a screen's plain name from its runtime type and switches screens on and off, running
 * each hook last so that it sees the new state.
 */
#include "screens/GameScreen.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Torvan::Screens {

std::string ScreenTypeName(ScreenType type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
    // Keep the last element of the qualified name.
    std::size_t cut = name.rfind("::");
    // The extra 2 skips the separator itself, so A::B::LobbyScreen becomes LobbyScreen.
    if (cut != std::string::npos) name.erase(0, cut + 2);
    return name;
}

void GameScreen::Show() {
    Object().SetActive(true);
    _isShowing = true;
    OnShow();
}

void GameScreen::Hide() {
    Object().SetActive(false);
    _isShowing = false;
    OnHide();
}

}  // namespace Torvan::Screens
