#pragma once
// Decides the moments for ads: an interstitial at every `ratio`-th level start and on the screen
// transitions the settings name; the banner shown or hidden at every screen transition. The
// facade (Torvan::AdController) guards each attempt with its timer.
#include <optional>
#include <string>

#include "ads/AdSettings.h"
#include "framework/TorvanPackageController.h"

namespace Torvan {
class AdController;
}

class AdController : public Torvan::TorvanPackageController {
public:
    AdController() : Torvan::TorvanPackageController(Torvan::InitializationTime::DuringLoad) {}

    // A level start (restarts too).
    void OnMatchStarted();
    // A screen transition, with the new and the old location.
    void CheckForAds(std::string to, std::string from);
    // Attempts an interstitial at once (a debug button).
    void Try();

    int count = 0;
    int adRatio = 2;
    bool isBannerShowing = false;
    const std::optional<Torvan::AdSettings>& Settings() const { return _settings; }

protected:
    void Init() override;

private:
    void Setup(const Torvan::AdSettings& settings);

    std::optional<Torvan::AdSettings> _settings;
    Torvan::AdController* _controller = nullptr;
    bool _listening = false;
};
