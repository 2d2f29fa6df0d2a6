#pragma once
// The adapter between the ad pacing and an ad network: loads, shows and reports interstitial,
// rewarded and banner ads and keeps the callbacks of the ad being shown. One showing ends in at
// most one of its callbacks, however often or late the network reports it.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/Hub.h"
#include "runtime/Object.h"

namespace Torvan {

class GDPRController;

class Advert : public Runtime::Component {
public:
    struct Config {
        bool showInters = false;
        bool showBanners = false;
    };

    // The "TargettedAdsEnabled" local value: the consent answer handed to the network.
    static constexpr const char* kTargettedAdsKey = "TargettedAdsEnabled";
    static bool TargettedAdsEnabled();
    static void SetTargettedAdsEnabled(bool enabled);

    // Revenue reports above this (US dollars per impression) are cut to it: no ad impression
    // pays that much, and the backend funds no more per report.
    static constexpr double kMaxRevenuePerImpression = 0.1;

    // True while the banner has its strip at the bottom of the screen: asked for and loaded. It
    // stays true while the banner is hidden for a moment under a modal popup's backdrop, so the
    // panels that make way for it (SetPanelByBannerAd) do not jump under the popup.
    static inline Runtime::Document<bool> OnBannerPlaced{"Advert.OnBannerPlaced"};

    GDPRController* gdprController = nullptr;
    std::function<void()> OnInterShown;
    std::function<void()> OnVideoSuccess;
    std::function<void()> OnVideoFail;
    std::map<std::string, std::function<void()>> OnVideoShownByAdID;
    std::string RewardNetwork, InterNetwork, BannerNetwork;

    void Set(GDPRController* controller) { gdprController = controller; }
    bool BannerLoaded() const { return _bannerLoaded; }

    virtual void Unsubscribe() {}
    virtual void InitialiseAds(bool loadInters, bool loadRewarded, bool loadBanners);
    virtual void InitialiseInterstitialAds() { LoadInterstitial(); }
    virtual void InitialiseRewardedAds() { LoadRewarded(); }
    virtual void InitialiseBannerAds() { LoadBanner(true); }
    virtual void LoadInterstitial() {}
    virtual void LoadRewarded(const std::string& /*zoneID*/) {}
    virtual void LoadRewarded() {}
    virtual void LoadBanner(bool /*showWhenLoaded*/) {}
    virtual void ShowInterstitial();
    virtual void ShowInterstitial(std::function<void()> success);
    virtual void ShowRewarded();
    virtual void ShowRewarded(const std::string& zoneID);
    virtual bool IsRewardedLoaded() = 0;
    virtual bool IsRewardedLoaded(const std::string& zoneID) = 0;
    virtual bool IsInterstitialLoaded() = 0;
    virtual void ShowRewardedVideo(const std::string& zoneId, std::function<void()> success,
                                   std::function<void()> fail);
    virtual void ShowRewardedVideo(std::function<void()> success, std::function<void()> fail);
    virtual void HideBanner() {}

    void ShowBanner(bool showWhenLoaded);
    void OnRewardedFinished(const std::string& id);
    // The interstitial being shown was closed: records it and calls OnInterShown once.
    void OnInterFinished(const std::string& id);
    void OnVideoRequestFail(const std::string& errorMessage);
    void OnVideoRequestFail(const std::string& location, const std::string& zoneId,
                            const std::string& errorMessage);
    void OnInterRequestFail(const std::string& errorMessage);

protected:
    virtual void ShowBanner() {}
    virtual void OnLoadingCompleted() {}
    void OnDestroy() override { Unsubscribe(); }

    bool _bannerLoaded = false;
    Config _config;
};

}  // namespace Torvan
