#pragma once
// Consent: asks the player once whether ads may use personal data and keeps the answer in local
// storage. The popup is a template (a factory) copied when the question is asked.
#include <functional>

#include "runtime/Object.h"

namespace Torvan {

// The popup's component: its two buttons answer through the callback.
class AdConsentPopup : public Runtime::Component {
public:
    void SetCallback(std::function<void(bool)> action) { _consentCallback = std::move(action); }
    void Accept() { Answer(true); }
    void Decline() { Answer(false); }

private:
    // A copy runs, so the callback may clear or replace the popup's own.
    void Answer(bool consent) {
        if (auto callback = _consentCallback) callback(consent);
    }
    std::function<void(bool)> _consentCallback;
};

class GDPRController : public Runtime::Component {
public:
    static constexpr const char* kHasSeenKey = "HasSeenGDPR";
    static constexpr const char* kConsentedKey = "ConsentedGDPR";

    explicit GDPRController(Runtime::Template<AdConsentPopup> popupTemplate = {})
        : _gdprPopup(std::move(popupTemplate)) {}

    bool HasSeenGDPR() const;
    bool HasConsentedGDPR() const;

    // Opens the question; the answer goes to `consentCallback`. A question already open is
    // answered only once: asking again replaces the callback and keeps the one popup.
    void ShowPopup(std::function<void(bool)> consentCallback);
    // Stores the answer, tells the remembered callback (once) and closes the popup.
    void SetConsent(bool consent);
    // For the settings switch: stores the opposite answer and returns it. The ad network hears
    // it at its next initialisation.
    bool ToggleConsent();

    // The open popup, or null.
    AdConsentPopup* Popup() const { return _popup.Get(); }

private:
    Runtime::Template<AdConsentPopup> _gdprPopup;
    Runtime::Ref<AdConsentPopup> _popup;
    std::function<void(bool)> _consentCallback;
};

}  // namespace Torvan
