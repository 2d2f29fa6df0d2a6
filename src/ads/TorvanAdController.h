#pragma once
// The one ad facade of the process: reads the ad settings and switches from the two remote
// documents, asks for consent once, initialises the ad network adapter and guards every
// interstitial and rewarded ad with a timer on the game clock, so ads come neither too early
// nor too often. It sits on one object with the adapter and the consent controller.
#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "ads/AdSettings.h"
#include "framework/TorvanPackageController.h"
#include "runtime/Routine.h"
#include "screens/ModalTurns.h"

namespace Runtime {
class Time;
}

namespace Torvan {

class Advert;
class GDPRController;

class AdController : public TorvanPackageController {
public:
    // A wait on the game clock (scaled time, so a paused game does not count).
    class AdTimer {
    public:
        explicit AdTimer(const Runtime::Time& time) : _time(&time) {}
        bool Completed() const { return Elapsed() >= _seconds; }
        float TimeLeft() const { return std::max(0.0f, _seconds - Elapsed()); }
        void Set(float seconds) {
            _seconds = seconds;
            Reset();
        }
        void Reset();
        float Seconds() const { return _seconds; }

    private:
        float Elapsed() const;
        const Runtime::Time* _time;
        float _seconds = 0;
        float _timeStamp = 0;
    };

    static inline AdController* Instance = nullptr;

    AdController() : TorvanPackageController(InitializationTime::DuringLoad) {}

    void ShowInterstitialAd() { ShowInterstitialAd(nullptr); }
    void ShowInterstitialAd(std::function<void()> callback);
    void ShowRewardedAd(std::function<void()> success, std::function<void()> fail);
    void ShowRewardedAd(const std::string& zoneID, std::function<void()> success, std::function<void()> fail);
    void RequestInterstitialAd();
    void RequestRewardedAd();
    void RequestRewardedAd(const std::string& zoneID);
    bool IsInterstitialAdReady() const;
    bool IsRewardedAdReady() const;
    bool IsRewardedAdReady(const std::string& zoneId) const;
    void ShowBanner(bool showWhenLoaded);
    void HideBanner();
    bool CheckInterTimer();
    bool CheckRewardTimer();

    void ShowGDPRPopup(std::function<void(bool)> callback);
    bool HasSeenGDPR() const;
    bool HasConsented() const;
    GDPRController* GetGDPRController() const { return _gdprController; }
    // A first start's consent question is due or open (not answered yet).
    bool ConsentPending() const { return _askingConsent; }

    std::string InterNetwork() const;
    std::string RewardNetwork() const;
    std::string BannerNetwork() const;

    Advert* Provider() const { return _adProvider; }
    const std::optional<AdSettings>& Settings() const { return _settings; }
    const std::optional<AdTimer>& InterTimer() const { return _interTimer; }
    const std::optional<AdTimer>& RewardTimer() const { return _rewardTimer; }
    // How often ads have been initialised this run (once, twice after a first consent answer).
    int Initialisations() const { return _initialisations; }
    // Timer draws in tests.
    static void Seed(unsigned seed) { Random().seed(seed); }
    // Seconds without a modal popup before the consent question comes.
    static constexpr double kConsentPause = Screens::ModalTurns::Pause;

protected:
    void Awake() override;
    void Start() override;
    void Init() override;
    void OnDestroy() override;

private:
    static std::mt19937& Random();
    void OnSettings(const std::string& text);
    void OnConfig(const std::string& text);
    void TryInitialise();
    void InitialiseAds();
    void SetUpTimers();
    bool TimerTest(std::optional<AdTimer>& timer, const AdTypeSettings& settings);
    void EnsureProvider();
    static Runtime::Routine AskConsentWhenFree(AdController* self);

    GDPRController* _gdprController = nullptr;
    Advert* _adProvider = nullptr;
    std::optional<AdSettings> _settings;
    std::optional<AdConfigs> _configs;
    std::optional<AdTimer> _interTimer;
    std::optional<AdTimer> _rewardTimer;
    bool _askingConsent = false;
    bool _consentQueued = false;
    int _initialisations = 0;
};

}  // namespace Torvan
