#pragma once
// The desktop's ad network: the same surface as a mediation SDK, with test ads of our own. Its
// settings decide the fill rate, the load latency and the failures, so pacing can be tried
// against loads that fail and ads that never load. The interstitial and the rewarded ad are a
// full-screen test ad drawn by the game, clearly marked, with a close button after a short
// count-down; the banner is a strip at the bottom of the safe area. Without drawing (headless
// runs) each ad is logged and closes itself when its count-down is over.
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/AdNetwork.h"
#include "runtime/Object.h"

namespace Runtime {
class Scene;
class Text;
}  // namespace Runtime

namespace Torvan {

class TestAdNetwork : public Platform::AdNetwork, public std::enable_shared_from_this<TestAdNetwork> {
public:
    struct Options {
        double fillRate = 1.0;         // share of loads that fill, 0 to 1
        double loadLatency = 1.0;      // seconds of game time before a load answers
        double displayFailRate = 0.0;  // share of shows that fail to display, 0 to 1
        bool neverAnswer = false;      // loads never call back (an SDK that hangs)
        double closeAfter = 5.0;       // the count-down before the close button shows
        double interRevenue = 0.004;   // US dollars per impression
        double rewardedRevenue = 0.012;
        double bannerRevenue = 0.0005;
        float bannerHeight = 0;  // canvas units; 0: a phone banner's height on this screen
        bool draw = true;        // draw the ads (else log them)
        unsigned seed = 0;       // 0: a random seed

        // The "ads.testNetwork" section of the scene values; out-of-range values are logged and
        // the defaults kept.
        static Options Read(const nlohmann::json& section);
    };

    // Draws on `canvas` (none: logs only). Its frame is driven by a TestAdNetworkDriver.
    TestAdNetwork(Runtime::Scene& scene, Options options, Runtime::GameObject* canvas);

    // One frame: answers the loads that are due and runs the count-down.
    void Tick();

    // ---- Platform::AdNetwork ----
    void SetEvents(Platform::AdNetworkEvents events) override { _events = std::move(events); }
    void ClearEvents() override { _events = {}; }
    void SetSdkKey(const std::string&) override {}
    void SetUserId(const std::string& userId) override { _userId = userId; }
    void SetHasUserConsent(bool consent) override { _consent = consent; }
    void Initialize() override;
    void LoadInterstitial(const std::string& unit) override { Load(_inter, unit); }
    bool IsInterstitialReady(const std::string& unit) const override {
        return _inter.ready && _inter.unit == unit;
    }
    void ShowInterstitial(const std::string& unit) override { Show(_inter, unit); }
    void LoadRewarded(const std::string& unit) override { Load(_rewarded, unit); }
    bool IsRewardedReady(const std::string& unit) const override {
        return _rewarded.ready && _rewarded.unit == unit;
    }
    void ShowRewarded(const std::string& unit) override { Show(_rewarded, unit); }
    void CreateBanner(const std::string& unit) override;
    void SetBannerBackgroundColor(const std::string&, const std::string& colour) override;
    void ShowBanner(const std::string& unit) override;
    void HideBanner(const std::string& unit) override;
    void ShowMediationDebugger() override;

    // What a test or a person can see of it.
    bool Consent() const { return _consent; }
    bool ShowingFullScreen() const { return _showing != nullptr; }
    bool BannerVisible() const { return _bannerVisible; }
    int Impressions() const { return _impressions; }
    // Closes the full-screen ad now, as its close button does (only once it shows).
    void CloseAd();
    // The Back key while a full-screen ad shows: it is the ad's, as on a phone, where the ad is
    // a screen of the SDK's own. It closes the ad once the close button shows and does nothing
    // during the count-down. False when no ad shows.
    bool TakeBack();

private:
    struct Slot {
        const char* format;
        std::string unit;
        bool loading = false;
        bool ready = false;
        double answerAt = 0;
    };
    void Load(Slot& slot, const std::string& unit);
    void Show(Slot& slot, const std::string& unit);
    void Answer(Slot& slot);
    void OpenFullScreen(Slot& slot);
    void FinishFullScreen();
    void BuildBanner();
    double Now() const;
    bool Chance(double share);
    Platform::AdInfo Info(const Slot& slot, double revenue) const;

    Runtime::Scene& _scene;
    Options _options;
    Runtime::Ref<Runtime::GameObject> _canvas;
    Platform::AdNetworkEvents _events;
    std::mt19937 _random;
    std::string _userId;
    bool _consent = false;
    bool _initialised = false;
    bool _pendingInit = false;
    Slot _inter{"interstitial"};
    Slot _rewarded{"rewarded"};
    // The full-screen ad on screen.
    Slot* _showing = nullptr;
    double _shownAt = 0;
    bool _closable = false;
    Runtime::Ref<Runtime::GameObject> _overlay;
    Runtime::Ref<Runtime::Text> _countdown;
    Runtime::Ref<Runtime::GameObject> _closeButton;
    // The banner.
    std::string _bannerUnit;
    std::string _bannerColour;
    bool _bannerVisible = false;
    bool _bannerLoadPending = false;
    double _bannerAnswerAt = 0;
    Runtime::Ref<Runtime::GameObject> _banner;
    int _impressions = 0;
};

// Drives a test network's frame from the scene; the network outlives it if others hold it.
class TestAdNetworkDriver : public Runtime::Component {
public:
    explicit TestAdNetworkDriver(std::shared_ptr<TestAdNetwork> network) : _network(std::move(network)) {}
    const std::shared_ptr<TestAdNetwork>& Network() const { return _network; }

protected:
    void Start() override;
    void Update() override { _network->Tick(); }

private:
    std::shared_ptr<TestAdNetwork> _network;
};

}  // namespace Torvan
