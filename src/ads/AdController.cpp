/*
 * Turns match starts and screen transitions into calls on the ad facade. Init subscribes to match
 * starts and requests the game settings; once they arrive, Setup stores them, takes over the ratio
 * and subscribes to transitions if a list names some. Until then adRatio keeps its initial value
 * and CheckForAds does nothing.
 */
#include "ads/AdController.h"

#include "ads/Advert.h"
#include "ads/TorvanAdController.h"
#include "framework/Debug.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "game/match/BoardEvents.h"
#include "runtime/Log.h"

void AdController::Init() {
    Listen(Chess::Game::BoardEvents::OnMatchStart, [this](const Chess::Game::Level&) { OnMatchStarted(); });
    // The facade logs what it had to mend in the same document.
    Torvan::TorvanCommon::GetGameSettings(
        Guard([this](const std::string& text) { Setup(Torvan::ReadAdSettingsWrapper(text).adSettings); }),
        this);
}

void AdController::Setup(const Torvan::AdSettings& settings) {
    _settings = settings;
    _controller = Torvan::AdController::Instance;
    adRatio = settings.inters.ratio;  // at least 1: the reader mends lower ones
    // The flag keeps a repeated Setup from adding a second listener, which would handle each
    // transition twice.
    if (!_listening && (!settings.inters.transitions.empty() || !settings.banners.transitions.empty())) {
        _listening = true;
        Listen(Torvan::TorvanEvents::OnTransition,
               [this](const Torvan::OptText& to, const Torvan::OptText& from) {
                   CheckForAds(to.value_or(std::string()), from.value_or(std::string()));
               });
    }
    if (Status() != Torvan::ControllerStatus::Initialized) CompleteInitialization();
}

void AdController::OnMatchStarted() {
    ++count;
    Runtime::LogInfo("Ad Start 1");
    // With adRatio 3, starts one and two return here; the third resets the count and attempts the
    // ad.
    if (count < adRatio) return;
    Runtime::LogInfo("Ad Start 2");
    count = 0;
    if (Torvan::AdController::Instance) Torvan::AdController::Instance->ShowInterstitialAd();
}

void AdController::CheckForAds(std::string to, std::string from) {
    // TransitionsMatch expects both locations in lower case.
    to = Torvan::ToLower(std::move(to));
    from = Torvan::ToLower(std::move(from));
    Torvan::AdController* controller = Torvan::AdController::Instance;
    if (!_settings || !controller) return;
    if (Torvan::TransitionsMatch(_settings->inters.transitions, from, to)) controller->ShowInterstitialAd();
    if (Torvan::TransitionsMatch(_settings->banners.transitions, from, to)) {
        isBannerShowing = true;
        controller->ShowBanner(true);
    } else {
        // A transition that matches no banner entry hides the banner, so with an empty banner list
        // each transition handled here hides it.
        isBannerShowing = false;
        if (controller->Provider()) controller->Provider()->HideBanner();
    }
}

void AdController::Try() {
    if (Torvan::AdController::Instance) Torvan::AdController::Instance->ShowInterstitialAd();
}
