/*
 * Runs the game's ads from two separately delivered documents, one with timing and banner settings
 * and one with a switch per ad type. Each handler stores its part and calls TryInitialise, which
 * does nothing until both are there. A show request passes the timer of its ad type first and then
 * goes to the Advert component on the same object, which does the actual loading and showing. The
 * consent question runs beside this without holding the ads back, and its answer initialises them
 * a second time.
 */
#include "ads/TorvanAdController.h"

#include <sstream>

#include "ads/Advert.h"
#include "ads/GDPRController.h"
#include "framework/Debug.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "runtime/Log.h"
#include "runtime/Routine.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"
#include "screens/ModalTurns.h"
#include "screens/UiKit.h"

namespace Torvan {

// ---- the timer -----------------------------------------------------------------------------

void AdController::AdTimer::Reset() {
    // Elapsed counts from this stamp: after Set(30) at game time 100, TimeLeft at 112 is 18 and
    // Completed turns true at 130.
    _timeStamp = static_cast<float>(_time->TimeSinceStart());
}

float AdController::AdTimer::Elapsed() const {
    return static_cast<float>(_time->TimeSinceStart()) - _timeStamp;
}

std::mt19937& AdController::Random() {
    // Both ad types draw from this one generator, and Seed reseeds it, so the order of draws
    // matters to a test that expects fixed waits.
    static std::mt19937 random{std::random_device{}()};
    return random;
}

// ---- start-up ------------------------------------------------------------------------------

void AdController::Awake() {
    TorvanPackageController::Awake();
    // The first controller to wake keeps Instance; a later one must return before it reaches the
    // assignment and KeepAlive below.
    if (Instance && Instance != this) {
        Debug::Log("[Ads] A second ad controller is removed; the first one stays", LogLevel::Warning);
        Object().Destroy();
        return;
    }
    Instance = this;
    Object().KeepAlive();
}

void AdController::Start() {
    EnsureProvider();
}

void AdController::OnDestroy() {
    // A removed duplicate also comes through here and must not clear the pointer to the controller
    // that stays.
    if (Instance == this) Instance = nullptr;
}

// Fills only the pointers that are still null, so it can be called again before each use. Either
// may stay null, which is why callers still test them.
void AdController::EnsureProvider() {
    if (!_adProvider) _adProvider = Object().GetComponent<Advert>();
    if (!_gdprController) _gdprController = Object().GetComponent<GDPRController>();
}

void AdController::Init() {
    EnsureProvider();
    // The two answers may come in either order, since both handlers end in TryInitialise.
    TorvanCommon::GetGameSettings(Guard([this](const std::string& text) { OnSettings(text); }), this);
    TorvanCommon::GetGameConfig(Guard([this](const std::string& text) { OnConfig(text); }), this);
}

void AdController::OnSettings(const std::string& text) {
    std::vector<std::string> notes;
    _settings = ReadAdSettingsWrapper(text, &notes).adSettings;
    for (const std::string& note : notes) Debug::Log("[Ads] " + note, LogLevel::Warning);
    EnsureProvider();
    // _askingConsent stays set until the question is answered, so settings delivered again
    // meanwhile do not ask twice.
    if (_gdprController && !_gdprController->HasSeenGDPR() && !_askingConsent) {
        _askingConsent = true;
        TorvanCommon::GetGameLoaded(Guard([this](bool loaded) {
            // _consentQueued is never cleared, so this controller queues the question at most
            // once.
            if (!loaded || !_askingConsent || _consentQueued) return;
            _consentQueued = true;
            StartRoutine(AskConsentWhenFree(this));
        }));
    }
    // This does not wait for the answer: if the switches are already in, the ads start now.
    TryInitialise();
}

// The question waits for what the start shows first (the wallet's welcome, its info, a message,
// a reward): it takes its turn with the other popups that come by themselves, so one card follows
// the other instead of covering it.
Runtime::Routine AdController::AskConsentWhenFree(AdController* self) {
    co_await Runtime::NextFrame();  // what loading's end opens, opens in this frame
    Screens::ModalTurns::Request(*self, [self] {
        self->ShowGDPRPopup(self->Guard([self](bool) {
            self->_askingConsent = false;
            // Calls InitialiseAds directly because TryInitialise returns early once the controller
            // is initialised. If the switches have not arrived yet this does nothing, and OnConfig
            // starts the ads later. The answer itself is ignored here; the adapter gets the
            // consent controller instead.
            self->InitialiseAds();
        }));
    });
}

void AdController::OnConfig(const std::string& text) {
    std::vector<std::string> notes;
    _configs = ReadAdConfigs(text, &notes);
    for (const std::string& note : notes) Debug::Log("[Ads] " + note, LogLevel::Warning);
    TryInitialise();
}

void AdController::TryInitialise() {
    if (!_settings || !_configs || Status() == ControllerStatus::Initialized) return;
    InitialiseAds();
    CompleteInitialization();
}

void AdController::InitialiseAds() {
    if (!_settings || !_configs) return;
    EnsureProvider();
    // Counts each pass that had both documents, even when no adapter was found.
    ++_initialisations;
    if (_adProvider) {
        _adProvider->Set(_gdprController);
        _adProvider->InitialiseAds(_configs->showInters, _configs->showRewarded, _configs->showBanners);
    }
    // ShowBanner checks the banner switch itself, so autoloading cannot bring up a banner that the
    // switches turn off.
    if (_settings->banners.autoloadBanners) ShowBanner(true);
    SetUpTimers();
}

void AdController::SetUpTimers() {
    // A type without startOnLoad gets its timer at its first check in TimerTest instead. On the
    // second pass, after the consent answer, emplace replaces a running timer and the wait begins
    // again with a new draw.
    if (_settings->inters.HasTimer() && _settings->inters.startOnLoad) {
        _interTimer.emplace(GetTime());
        _interTimer->Set(static_cast<float>(_settings->inters.FirstOrBetween().Draw(Random())));
    }
    if (_settings->rewarded.HasTimer() && _settings->rewarded.startOnLoad) {
        _rewardTimer.emplace(GetTime());
        _rewardTimer->Set(static_cast<float>(_settings->rewarded.FirstOrBetween().Draw(Random())));
    }
}

// ---- timers --------------------------------------------------------------------------------

bool AdController::TimerTest(std::optional<AdTimer>& timer, const AdTypeSettings& settings) {
    // An existing timer decides alone. Without one, a type that has no timer configured is allowed
    // at once; otherwise this very check starts the wait and refuses. With a draw of 20, a first
    // check at 50 seconds refuses, and checks pass from 70 on. Asking therefore has a side effect.
    if (timer) return timer->Completed();
    if (!settings.HasTimer()) return true;
    timer.emplace(GetTime());
    timer->Set(static_cast<float>(settings.FirstOrBetween().Draw(Random())));
    return false;
}

bool AdController::CheckInterTimer() {
    Runtime::LogInfo("Ad Start Clock 1");
    // Until settings arrive there is no wait to apply, so the ad is allowed and no timer is
    // created.
    if (!_settings) {
        Runtime::LogInfo("Ad Start Clock 2");
        Debug::Log("Ad Testing - No settings for inter timer", LogLevel::Message);
        return true;
    }
    const bool ready = TimerTest(_interTimer, _settings->inters);
    Runtime::LogInfo(std::string("Ad Start Clock 3: the interstitial's wait is ") + (ready ? "over" : "not over yet"));
    return ready;
}

bool AdController::CheckRewardTimer() {
    if (!_settings) return true;
    return TimerTest(_rewardTimer, _settings->rewarded);
}

// ---- showing -------------------------------------------------------------------------------

void AdController::ShowInterstitialAd(std::function<void()> callback) {
    if (!CheckInterTimer()) {
        std::ostringstream text;
        // A refusal leaves a timer in place, either the running one or the one just started, so -1
        // is only a fallback.
        text << "Interstitial timer not ready, wait more " << (_interTimer ? _interTimer->TimeLeft() : -1.0f);
        Debug::Log(text.str(), LogLevel::Info);
        return;
    }
    Debug::Log("Attempting Display of interstitial", LogLevel::Message);
    if (!_adProvider) {
        Debug::Log("Ad provider is null, adding it in", LogLevel::Error);
        EnsureProvider();
    }
    if (_adProvider) {
        // The next wait is drawn when the adapter calls back, not when the show is requested, and
        // after the caller's own callback has run. A show refused by the timer returns earlier and
        // never runs that callback.
        _adProvider->ShowInterstitial(Guard([this, callback = std::move(callback)] {
            if (callback) callback();
            if (!_settings || !_settings->inters.HasTimer()) return;
            // The timer can be missing here if the show was allowed before the settings arrived
            // and they have come since.
            if (!_interTimer) _interTimer.emplace(GetTime());
            _interTimer->Set(static_cast<float>(_settings->inters.BetweenOrFirst().Draw(Random())));
        }));
    }
    TorvanEvents::RecordEventFromCurrentLocation("Ad_Started_Inter", {}, InterNetwork());
}

void AdController::ShowRewardedAd(std::function<void()> success, std::function<void()> fail) {
    // On a refusal neither success nor fail is called.
    if (!CheckRewardTimer()) {
        Debug::Log("Rewarded timer not ready", LogLevel::Info);
        return;
    }
    Runtime::LogInfo(std::string("using ad provider: ") + (_adProvider ? "the mediation adapter" : "none"));
    EnsureProvider();
    if (_adProvider) _adProvider->ShowRewardedVideo(std::move(success), std::move(fail));
    TorvanEvents::RecordEventFromCurrentLocation("Ad_Started_Rewarded", {}, RewardNetwork());
}

void AdController::ShowRewardedAd(const std::string& zoneID, std::function<void()> success,
                                  std::function<void()> fail) {
    // Zones share the one reward timer, so a wait started for one zone also holds back the others.
    if (!CheckRewardTimer()) {
        Debug::Log("Rewarded timer not ready", LogLevel::Info);
        return;
    }
    Runtime::LogInfo(std::string("using ad provider: ") + (_adProvider ? "the mediation adapter" : "none"));
    EnsureProvider();
    if (_adProvider) _adProvider->ShowRewardedVideo(zoneID, std::move(success), std::move(fail));
    TorvanEvents::RecordEventFromCurrentLocation("Ad_Started_Rewarded", {}, RewardNetwork());
}

void AdController::RequestInterstitialAd() {
    Debug::Log("Requesting Interstitial", LogLevel::Error);
    if (_adProvider) _adProvider->LoadInterstitial();
}

void AdController::RequestRewardedAd() {
    if (_adProvider) _adProvider->LoadRewarded();
}

void AdController::RequestRewardedAd(const std::string& zoneID) {
    if (_adProvider) _adProvider->LoadRewarded(zoneID);
}

// Tells only whether the adapter has an ad loaded. The timer is not asked, so ShowInterstitialAd
// may still refuse while this is true.
bool AdController::IsInterstitialAdReady() const {
    return _adProvider && _adProvider->IsInterstitialLoaded();
}

bool AdController::IsRewardedAdReady() const {
    return _adProvider && _adProvider->IsRewardedLoaded();
}

bool AdController::IsRewardedAdReady(const std::string& zoneId) const {
    return _adProvider && _adProvider->IsRewardedLoaded(zoneId);
}

void AdController::ShowBanner(bool showWhenLoaded) {
    // A call made before the switches arrive is dropped, not remembered.
    if (!_configs || !_configs->showBanners || !_adProvider) return;
    _adProvider->ShowBanner(showWhenLoaded);
}

void AdController::HideBanner() {
    if (_adProvider) _adProvider->HideBanner();
}

// ---- consent -------------------------------------------------------------------------------

void AdController::ShowGDPRPopup(std::function<void(bool)> callback) {
    // Without a consent controller the callback never runs; OnSettings checks for one before it
    // queues the question.
    if (_gdprController) _gdprController->ShowPopup(std::move(callback));
}

// False also when there is no consent controller, so OnSettings tests the pointer separately.
bool AdController::HasSeenGDPR() const {
    return _gdprController && _gdprController->HasSeenGDPR();
}

bool AdController::HasConsented() const {
    return _gdprController && _gdprController->HasConsentedGDPR();
}

std::string AdController::InterNetwork() const {
    return _adProvider ? _adProvider->InterNetwork : std::string();
}

std::string AdController::RewardNetwork() const {
    return _adProvider ? _adProvider->RewardNetwork : std::string();
}

std::string AdController::BannerNetwork() const {
    return _adProvider ? _adProvider->BannerNetwork : std::string();
}

}  // namespace Torvan
