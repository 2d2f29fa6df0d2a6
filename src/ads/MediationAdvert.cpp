/*
 * Drives interstitial, rewarded and banner ads through a Platform::AdNetwork. Start-up is a chain:
 * InitialiseAds fetches the game configuration, OnConfig installs the event handlers and starts
 * the network, and OnSdkInitialised passes on consent before the first loads. From then on the
 * show methods raise "open" flags and the network's events lower them, which is how repeated or
 * late reports are told from real ones. Revenue reports have flags of their own and end in the
 * wallet's events. Failed loads are retried through a small queue that Update works off.
 */
#include "ads/MediationAdvert.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include "ads/AdSettings.h"
#include "ads/GDPRController.h"
#include "ads/TorvanAdController.h"
#include "framework/Account.h"
#include "framework/Debug.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "runtime/Resources.h"
#include "runtime/Time.h"
#include "screens/UiKit.h"
#include "wallet/Event.h"

namespace Torvan {

MediationAdvert::Options MediationAdvert::Options::Read(const nlohmann::json& section) {
    Options o;
    for (auto [key, field] : {std::pair{"MediationKey", &o.MediationKey},
                              {"InterstitialAdUnitId_Android", &o.InterstitialAdUnitId_Android},
                              {"RewardedAdUnitId_Android", &o.RewardedAdUnitId_Android},
                              {"BannerAdUnitId_Android", &o.BannerAdUnitId_Android},
                              {"InterstitialAdUnitId_IOS", &o.InterstitialAdUnitId_IOS},
                              {"RewardedAdUnitId_IOS", &o.RewardedAdUnitId_IOS},
                              {"BannerAdUnitId_IOS", &o.BannerAdUnitId_IOS},
                              {"bannerBackgroundColor", &o._bannerBackgroundColor}})
        Runtime::ReadValueOrWarn(section, key, *field, "[Ads] ads");
    // The value is read into a local first, so one outside 0.1 to 600 seconds never reaches the
    // options: 0.05 or 601 leaves the default in place. The lower bound also keeps a failing load
    // from being retried on every frame.
    double retry = o.retryDelay;
    if (Runtime::ReadValue(section, "retryDelay", retry) == Runtime::ValueRead::Read && retry >= 0.1 &&
        retry <= 600)
        o.retryDelay = retry;
    return o;
}

// The platform's unit ids are chosen once and then serve both for calls to the network and for
// matching revenue reports to a format in OnRevenuePaid.
MediationAdvert::MediationAdvert(std::shared_ptr<Platform::AdNetwork> network, Options options)
    : _network(std::move(network)), _options(std::move(options)) {
    _interUnit =
        _options.runningOnIOS ? _options.InterstitialAdUnitId_IOS : _options.InterstitialAdUnitId_Android;
    _rewardedUnit = _options.runningOnIOS ? _options.RewardedAdUnitId_IOS : _options.RewardedAdUnitId_Android;
    _bannerUnit = _options.runningOnIOS ? _options.BannerAdUnitId_IOS : _options.BannerAdUnitId_Android;
}

// ---- start-up ------------------------------------------------------------------------------

void MediationAdvert::InitialiseAds(bool, bool, bool) {
    // The switches are read again from the configuration itself.
    TorvanCommon::GetGameConfig(Guard([this](const std::string& text) { OnConfig(text); }));
}

void MediationAdvert::OnConfig(const std::string& text) {
    // Without a network the start-up chain ends here, and the load and readiness methods below do
    // nothing or answer false.
    if (!_network) return;
    const AdConfigs configs = ReadAdConfigs(text);
    _config.showInters = configs.showInters;
    _config.showBanners = configs.showBanners;
    _network->SetSdkKey(_options.MediationKey);
    _network->SetUserId(Account::UID() + "#" + TorvanCommon::GameName);
    // The handlers must be installed before Initialize, since onInitialized carries the start-up
    // on; a report that came earlier would be lost.
    InstallEvents();
    _network->Initialize();
}

// Consent is handed over before the base class starts loading, so the first ad requests already
// follow it. The facade's controller is used if none was set; with neither, consent counts as
// refused. Rewarded ads are requested whatever the configuration says: with showInters and
// showBanners both false, only the rewarded load starts.
void MediationAdvert::OnSdkInitialised() {
    if (!gdprController && AdController::Instance)
        gdprController = AdController::Instance->GetGDPRController();
    _network->SetHasUserConsent(gdprController && gdprController->HasConsentedGDPR());
    Advert::InitialiseAds(_config.showInters, true, _config.showBanners);
}

// Every event handler at once; a second initialisation replaces them rather than adding more.
// Each handler is guarded, so an SDK that reports after this adapter is gone reaches nothing.
void MediationAdvert::InstallEvents() {
    Platform::AdNetworkEvents e;
    e.onInitialized = Guard([this] { OnSdkInitialised(); });

    e.onInterstitialLoadFailed = Guard([this](const std::string& unit, const Platform::AdError& error) {
        InterNetwork = unit;
        TorvanEvents::RecordEventFromCurrentLocation("Inter_Request_Failed", {}, unit, {},
                                                     std::to_string(error.code));
        // A failed load is tried again after retryDelay, without a limit on attempts. The wait
        // keeps a network that fails at once from being asked in a tight loop.
        After(_options.retryDelay, [this] { LoadInterstitial(); });
    });
    e.onInterstitialDisplayFailed = Guard([this](const std::string&, const Platform::AdError& error) {
        _interOpen = false;
        // The ad did not appear, so its impression is closed for revenue as well.
        _interRevenueOpen = false;
        OnInterRequestFail(error.message);
        LoadInterstitial();
    });
    e.onInterstitialHidden = Guard([this](const std::string& unit, const Platform::AdInfo&) {
        if (!_interOpen) return;  // a second or stray closing
        _interOpen = false;
        // _interOpen is already lowered here, so a showing started from within the callback keeps
        // its own flag.
        OnInterFinished(unit);
        LoadInterstitial();
    });

    e.onRewardedLoadFailed = Guard([this](const std::string&, const Platform::AdError&) {
        After(_options.retryDelay, [this] { LoadRewarded(); });
    });
    e.onRewardedDisplayFailed = Guard([this](const std::string& unit, const Platform::AdError& error) {
        RewardNetwork = unit;
        TorvanEvents::RecordEventFromCurrentLocation("Rewarded_Request_Failed", {}, unit, {},
                                                     std::to_string(error.code));
        // The fail callback belongs to an open showing only; without one, the failure is just
        // recorded and a new ad loaded.
        if (_rewardedOpen) {
            _rewardedOpen = false;
            _rewardedRevenueOpen = false;
            if (auto fail = std::exchange(OnVideoFail, nullptr)) fail();
            OnVideoSuccess = nullptr;
        }
        LoadRewarded();
    });
    e.onRewardReceived = Guard([this](const std::string& unit, const std::string&, const Platform::AdInfo&) {
        // Reward and closing are told apart by two flags. Reward first: success runs, and the
        // later closing finds _rewardGranted set and calls nothing. Closing without a reward: fail
        // runs. A reward reported after the closing is ignored, because that showing has already
        // had its answer.
        if (!_rewardedOpen || _rewardGranted) return;  // one reward per showing
        _rewardGranted = true;
        Debug::Log("Rewarded finished, give reward", LogLevel::Message);
        OnRewardedFinished(unit);
        // Cleared before success runs, not after, so a success callback that asks for another
        // video does not lose the fail callback it has just set.
        OnVideoFail = nullptr;
        if (auto success = std::exchange(OnVideoSuccess, nullptr)) success();
    });
    e.onRewardedHidden = Guard([this](const std::string&, const Platform::AdInfo&) {
        if (_rewardedOpen) {
            _rewardedOpen = false;
            if (!_rewardGranted) {
                Debug::Log("reward Cancelled, don't give reward", LogLevel::Message);
                OnVideoSuccess = nullptr;
                if (auto fail = std::exchange(OnVideoFail, nullptr)) fail();
            }
        }
        LoadRewarded();
    });

    e.onBannerLoaded = Guard([this](const std::string& unit, const Platform::AdInfo& info) {
        // A banner that loads after the pacing hid it (the player moved on to a screen without
        // one) waits for the next ShowBanner instead of covering that screen; one that loads
        // while a modal popup is open waits for the popup to close.
        _bannerReady = true;
        if (_bannerWanted && !HeldBack()) _network->ShowBanner(unit);
        PublishPlaced();
        BannerNetwork = info.networkName;
        // Every banner load opens one impression for revenue, so a banner that reloads can be paid
        // again, but only once per load.
        _bannerRevenueOpen = true;
        TorvanEvents::RecordEventFromCurrentLocation("Ad_Started_Banner", {}, info.networkName);
    });
    e.onBannerLoadFailed = Guard([](const std::string& unit, const Platform::AdError& error) {
        TorvanEvents::RecordEventFromCurrentLocation("Banner_Request_Failed", {}, unit, {}, error.message);
    });
    e.onAdRevenuePaid =
        Guard([this](const std::string& unit, const Platform::AdInfo& info) { OnRevenuePaid(unit, info); });
    _network->SetEvents(std::move(e));
}

// Reached from Advert::OnDestroy. The network is shared and may outlive this adapter, so its
// handlers are taken off.
void MediationAdvert::Unsubscribe() {
    if (_network) _network->ClearEvents();
}

// ---- formats -------------------------------------------------------------------------------

void MediationAdvert::InitialiseInterstitialAds() {
    LoadInterstitial();
}

void MediationAdvert::InitialiseRewardedAds() {
    LoadRewarded();
}

// Creates the banner without showing it; it appears through ShowBanner or, if already wanted, when
// it has loaded.
void MediationAdvert::InitialiseBannerAds() {
    if (_bannerCreated) return;  // one banner for the run, whatever the number of initialisations
    _bannerCreated = true;
    _network->CreateBanner(_bannerUnit);
    _network->SetBannerBackgroundColor(_bannerUnit, _options._bannerBackgroundColor);
}

void MediationAdvert::LoadInterstitial() {
    if (_network) _network->LoadInterstitial(_interUnit);
}

void MediationAdvert::LoadRewarded() {
    if (_network) _network->LoadRewarded(_rewardedUnit);
}

bool MediationAdvert::IsInterstitialLoaded() {
    return _network && _network->IsInterstitialReady(_interUnit);
}

bool MediationAdvert::IsRewardedLoaded() {
    return _network && _network->IsRewardedReady(_rewardedUnit);
}

// The zone is ignored, so ShowRewardedVideo with a zone id still works: it checks and shows the
// single rewarded unit.
bool MediationAdvert::IsRewardedLoaded(const std::string&) {
    Debug::Log("[Ads] Zone-specific rewarded ads are not supported; the one rewarded unit answers",
               LogLevel::ErrorEditorOnly);
    return IsRewardedLoaded();
}

void MediationAdvert::ShowInterstitial() {
    if (!IsInterstitialLoaded()) return;
    Advert::ShowInterstitial();
    // The flags are raised before the network call, so that a report arriving during the call is
    // accepted.
    _interOpen = _interRevenueOpen = true;
    _network->ShowInterstitial(_interUnit);
}

// With nothing loaded, `success` is neither stored nor called, so a caller that waits for it
// should check IsInterstitialLoaded first.
void MediationAdvert::ShowInterstitial(std::function<void()> success) {
    if (!IsInterstitialLoaded()) return;
    Advert::ShowInterstitial(std::move(success));
    _interOpen = _interRevenueOpen = true;
    _network->ShowInterstitial(_interUnit);
}

void MediationAdvert::ShowRewarded() {
    if (!IsRewardedLoaded()) return;
    Advert::ShowRewarded();
    _rewardedOpen = _rewardedRevenueOpen = true;
    // Must be reset before the network call: left over from the previous showing, it would block
    // this one's reward and suppress the fail callback.
    _rewardGranted = false;
    _network->ShowRewarded(_rewardedUnit);
}

void MediationAdvert::ShowRewarded(const std::string&) {
    ShowRewarded();
}

// The wish is remembered even when the banner cannot show yet. Once it has loaded or the popup is
// gone, onBannerLoaded or FollowModalPopups acts on it.
void MediationAdvert::ShowBanner() {
    _bannerWanted = true;
    if (_network && !HeldBack()) _network->ShowBanner(_bannerUnit);
    PublishPlaced();
}

void MediationAdvert::HideBanner() {
    _bannerWanted = false;
    if (_network) _network->HideBanner(_bannerUnit);
    PublishPlaced();
}

// Publishes changes only, and ignores HeldBack, so a popup does not alter the value. The HasValue
// test lets the first result through even if it equals the starting state, so listeners have
// something to read. A banner wanted and then loaded gives true; HideBanner gives false, and a
// second HideBanner publishes nothing.
void MediationAdvert::PublishPlaced() {
    const bool placed = _bannerWanted && _bannerReady;
    if (placed == _bannerPlaced && OnBannerPlaced.HasValue()) return;
    _bannerPlaced = placed;
    OnBannerPlaced.Publish(placed);
}

// The banner floats over every screen (a phone SDK draws it over the game), so it would sit on a
// modal popup's dimmed backdrop: it is held back while one shows, and while the consent question
// is still to come (it follows the start's popups), and comes back when they are gone.
bool MediationAdvert::HeldBack() const {
    if (AdController::Instance && AdController::Instance->ConsentPending()) return true;
    return Screens::Kit::Scrim::AnyShowing(GetScene());
}

// Compares with the last known state, so it can be called repeatedly and reaches the network only
// on a change. The state is updated even while no banner is wanted, so the next change is measured
// correctly. _bannerWanted is left alone, which is what lets the banner return after the popup.
void MediationAdvert::FollowModalPopups() {
    const bool held = HeldBack();
    if (held == _bannerHeld) return;
    _bannerHeld = held;
    if (!_network || !_bannerWanted) return;
    if (held) {
        _network->HideBanner(_bannerUnit);
    } else if (_bannerReady) {
        // A banner that has not loaded yet is left to onBannerLoaded.
        _network->ShowBanner(_bannerUnit);
    }
}

void MediationAdvert::ShowDebugger() {
    if (_network) _network->ShowMediationDebugger();
}

// ---- revenue -------------------------------------------------------------------------------

// Revenue goes to the wallet, which reports it to the backend: once per impression, never a
// negative or non-number amount, and never more than one impression can plausibly pay.
void MediationAdvert::OnRevenuePaid(const std::string& unit, const Platform::AdInfo& info) {
    // The pointer does two jobs: it is the format's one-report flag, and further down its address
    // selects the wallet event.
    bool* open = unit == _interUnit      ? &_interRevenueOpen
                 : unit == _rewardedUnit ? &_rewardedRevenueOpen
                 : unit == _bannerUnit   ? &_bannerRevenueOpen
                                         : nullptr;
    if (!open) {
        Debug::Log("[Ads] Revenue for an unknown ad unit \"" + unit + "\" is ignored", LogLevel::Warning);
        return;
    }
    if (!*open) {
        Debug::Log("[Ads] A second revenue report for one impression of \"" + unit + "\" is ignored",
                   LogLevel::Warning);
        return;
    }
    *open = false;
    // The flag is already spent at this point, so a report with an unusable amount uses up its
    // impression too.
    double revenue = info.revenue;
    // The isfinite test is needed for NaN, which is neither below zero nor above the limit and
    // would pass both comparisons. Zero is accepted.
    if (!std::isfinite(revenue) || revenue < 0) {
        std::ostringstream text;
        text << "[Ads] Revenue " << revenue << " for \"" << unit << "\" is not an amount; it is not reported";
        Debug::Log(text.str(), LogLevel::Warning);
        return;
    }
    // A report of 0.25 goes on as 0.1; one of exactly 0.1 is unchanged.
    if (revenue > kMaxRevenuePerImpression) {
        std::ostringstream text;
        text << "[Ads] Revenue " << revenue << " for \"" << unit << "\" is cut to "
             << kMaxRevenuePerImpression;
        Debug::Log(text.str(), LogLevel::Warning);
        revenue = kMaxRevenuePerImpression;
    }
    // Counts the reports passed to the wallet, including cut ones, but not those refused above.
    ++_revenueReports;
    std::ostringstream text;
    text << "[Ads] Impression revenue " << revenue << " (" << info.revenuePrecision << ") from "
         << (info.networkName.empty() ? std::string("the network") : info.networkName) << " for \"" << unit
         << "\" reported";
    Debug::Log(text.str(), LogLevel::Info);
    using Wallet::Event;
    if (open == &_interRevenueOpen)
        Event::OnInterWatched(revenue);
    else if (open == &_rewardedRevenueOpen)
        Event::OnRVWatched(revenue);
    else
        Event::OnBannerShown(revenue);
}

// ---- delayed work --------------------------------------------------------------------------

void MediationAdvert::After(double seconds, std::function<void()> action) {
    // Stores an absolute due time. The actions may capture `this` unguarded, because the queue is
    // a member and goes away with the adapter.
    _delayed.push_back({GetTime().TimeSinceStart() + seconds, std::move(action)});
}

// Splits the queue into waiting and due entries, keeping the order in which they were added. At
// time 10, due times 10, 12 and 9 leave 12 waiting and run 10 and then 9.
void MediationAdvert::Update() {
    if (_delayed.empty()) return;
    const double now = GetTime().TimeSinceStart();
    std::vector<Delayed> due;
    auto split = std::stable_partition(_delayed.begin(), _delayed.end(),
                                       [now](const Delayed& d) { return d.due > now; });
    std::move(split, _delayed.end(), std::back_inserter(due));
    _delayed.erase(split, _delayed.end());
    // The due actions run from their own vector because an action may call After, and growing
    // _delayed during a loop over it would invalidate the iterators. Work added here waits for a
    // later Update, even with no delay.
    for (Delayed& d : due) d.action();
}

}  // namespace Torvan
