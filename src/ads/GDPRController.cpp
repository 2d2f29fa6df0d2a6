/*
 * Keeps the consent answer as two stored flags, one for having answered the question and one for
 * the answer. ShowPopup remembers the caller's callback and wires a new popup to SetConsent, which
 * stores the answer, closes the popup and then calls back.
 */
#include "ads/GDPRController.h"

#include <utility>

#include "framework/Debug.h"
#include "framework/Prefs.h"

namespace Torvan {

bool GDPRController::HasSeenGDPR() const {
    return Prefs::GetBool(kHasSeenKey, false);
}

bool GDPRController::HasConsentedGDPR() const {
    return Prefs::GetBool(kConsentedKey, false);
}

void GDPRController::ShowPopup(std::function<void(bool)> consentCallback) {
    _consentCallback = std::move(consentCallback);
    if (_popup) return;  // one question at a time
    AdConsentPopup* popup = _gdprPopup.Instantiate(GetScene(), nullptr);
    if (!popup) {
        Debug::Log("[Ads] No consent popup to show; the question stays open", LogLevel::Error);
        return;
    }
    popup->SetCallback(Guard([this](bool consent) { SetConsent(consent); }));
    popup->Object().SetActive(true);
    _popup = popup;
}

void GDPRController::SetConsent(bool consent) {
    Prefs::SetBool(kHasSeenKey, true);
    Prefs::SetBool(kConsentedKey, consent);
    Debug::Log(std::string("[Ads] Consent answered: ") + (consent ? "personalised ads" : "no personal data"),
               LogLevel::Info);
    // The popup goes first, so a callback that asks again gets a new one.
    if (AdConsentPopup* popup = _popup.Get()) {
        // A further press on the old popup now does nothing, because Answer skips an empty
        // callback.
        popup->SetCallback(nullptr);
        popup->Object().Destroy();
    }
    _popup = {};
    if (auto callback = std::exchange(_consentCallback, nullptr)) callback(consent);
}

// Changes the answer alone; the flag for having seen the question stays as it was.
bool GDPRController::ToggleConsent() {
    const bool consent = !HasConsentedGDPR();
    Prefs::SetBool(kConsentedKey, consent);
    return consent;
}

}  // namespace Torvan
