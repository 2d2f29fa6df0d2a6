#pragma once
// The adapter in use: drives the platform's ad-mediation SDK (Platform::AdNetwork), picks the
// ad unit ids of the running platform, retries failed loads, records the ad analytics events
// and reports each paid impression's revenue to the wallet, once per impression.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/Advert.h"
#include "platform/AdNetwork.h"

namespace Torvan {

class MediationAdvert : public Advert {
public:
    // Editor values (the "ads" section of the scene values).
    struct Options {
        std::string MediationKey;
        std::string InterstitialAdUnitId_Android = "inter-android";
        std::string RewardedAdUnitId_Android = "rewarded-android";
        std::string BannerAdUnitId_Android = "banner-android";
        std::string InterstitialAdUnitId_IOS = "inter-ios";
        std::string RewardedAdUnitId_IOS = "rewarded-ios";
        std::string BannerAdUnitId_IOS = "banner-ios";
        std::string _bannerBackgroundColor;  // "#RRGGBB"; empty: the theme's panel colour
        bool runningOnIOS = false;
        // Wait before a failed load is tried again, in seconds of game time.
        double retryDelay = 3.0;

        static Options Read(const nlohmann::json& section);
    };

    MediationAdvert(std::shared_ptr<Platform::AdNetwork> network, Options options);

    const std::string& InterstitialUnit() const { return _interUnit; }
    const std::string& RewardedUnit() const { return _rewardedUnit; }
    const std::string& BannerUnit() const { return _bannerUnit; }

    void InitialiseAds(bool loadInters, bool loadRewarded, bool loadBanners) override;
    void InitialiseInterstitialAds() override;
    void InitialiseRewardedAds() override;
    void InitialiseBannerAds() override;
    void LoadInterstitial() override;
    void LoadRewarded() override;
    void LoadRewarded(const std::string&) override { LoadRewarded(); }
    void ShowInterstitial() override;
    void ShowInterstitial(std::function<void()> success) override;
    void ShowRewarded() override;
    void ShowRewarded(const std::string& zoneID) override;
    bool IsInterstitialLoaded() override;
    bool IsRewardedLoaded() override;
    bool IsRewardedLoaded(const std::string& zoneID) override;
    void HideBanner() override;
    void Unsubscribe() override;
    void ShowDebugger();

    // Accepted revenue reports so far (tests and the log read them).
    int RevenueReports() const { return _revenueReports; }

protected:
    void ShowBanner() override;
    void Update() override;
    // After the frame's routines, which open popups.
    void LateUpdate() override { FollowModalPopups(); }

private:
    void OnConfig(const std::string& text);
    void OnSdkInitialised();
    void InstallEvents();
    void After(double seconds, std::function<void()> action);
    void OnRevenuePaid(const std::string& unit, const Platform::AdInfo& info);
    // Whether the banner must keep out of the way now: a modal popup is open, or the consent
    // question is still to come.
    bool HeldBack() const;
    // Hides the banner while it is held back and brings it back after.
    void FollowModalPopups();
    void PublishPlaced();

    std::shared_ptr<Platform::AdNetwork> _network;
    Options _options;
    std::string _interUnit, _rewardedUnit, _bannerUnit;
    bool _bannerCreated = false;
    bool _bannerWanted = false;  // the pacing asked for the banner and has not hidden it since
    bool _bannerReady = false;   // the network has loaded the banner
    bool _bannerHeld = false;    // last HeldBack(): the banner keeps out of the way
    bool _bannerPlaced = false;  // last published OnBannerPlaced
    // The showing in progress of each format: its events count only while it is open.
    bool _interOpen = false, _rewardedOpen = false, _rewardGranted = false;
    // One paid impression each: opened by a show (or a banner load), closed by its first report.
    bool _interRevenueOpen = false, _rewardedRevenueOpen = false, _bannerRevenueOpen = false;
    int _revenueReports = 0;
    struct Delayed {
        double due;
        std::function<void()> action;
    };
    std::vector<Delayed> _delayed;
};

}  // namespace Torvan
