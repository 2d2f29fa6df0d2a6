#pragma once
// The ad-mediation SDK as the game sees it: one network that loads, shows and reports
// interstitial, rewarded and banner ads by ad unit id. A phone build wraps the real mediation
// SDK behind this; the desktop uses the game's own test network. Every event arrives on the
// main thread; an SDK may call an event late, twice or never, so callers guard against it.
#include <functional>
#include <string>

namespace Platform {

// What an SDK reports with a load, a display or a paid impression.
struct AdInfo {
    std::string adUnitId;
    std::string networkName;
    std::string placement;
    double revenue = 0;                      // of this impression, in US dollars
    std::string revenuePrecision = "exact";  // "exact", "estimated" or "undefined"
};

struct AdError {
    int code = 0;
    std::string message;
};

// The SDK's events. Unset ones are not called.
struct AdNetworkEvents {
    std::function<void()> onInitialized;

    std::function<void(const std::string& unit, const AdInfo&)> onInterstitialLoaded;
    std::function<void(const std::string& unit, const AdError&)> onInterstitialLoadFailed;
    std::function<void(const std::string& unit, const AdError&)> onInterstitialDisplayFailed;
    std::function<void(const std::string& unit, const AdInfo&)> onInterstitialHidden;

    std::function<void(const std::string& unit, const AdInfo&)> onRewardedLoaded;
    std::function<void(const std::string& unit, const AdError&)> onRewardedLoadFailed;
    std::function<void(const std::string& unit, const AdError&)> onRewardedDisplayFailed;
    std::function<void(const std::string& unit, const AdInfo&)> onRewardedDisplayed;
    std::function<void(const std::string& unit, const AdInfo&)> onRewardedClicked;
    std::function<void(const std::string& unit, const AdInfo&)> onRewardedHidden;
    std::function<void(const std::string& unit, const std::string& reward, const AdInfo&)> onRewardReceived;

    std::function<void(const std::string& unit, const AdInfo&)> onBannerLoaded;
    std::function<void(const std::string& unit, const AdError&)> onBannerLoadFailed;

    // A paid impression of any format (interstitial, rewarded or banner).
    std::function<void(const std::string& unit, const AdInfo&)> onAdRevenuePaid;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;

    // Replaces every event handler (the adapter that drives the SDK owns them).
    virtual void SetEvents(AdNetworkEvents events) = 0;
    // Drops every event handler: nothing is called after this.
    virtual void ClearEvents() = 0;

    virtual void SetSdkKey(const std::string& key) = 0;
    virtual void SetUserId(const std::string& userId) = 0;
    virtual void SetHasUserConsent(bool consent) = 0;
    // Calls onInitialized once the SDK is ready (again for every call).
    virtual void Initialize() = 0;

    virtual void LoadInterstitial(const std::string& unit) = 0;
    virtual bool IsInterstitialReady(const std::string& unit) const = 0;
    virtual void ShowInterstitial(const std::string& unit) = 0;

    virtual void LoadRewarded(const std::string& unit) = 0;
    virtual bool IsRewardedReady(const std::string& unit) const = 0;
    virtual void ShowRewarded(const std::string& unit) = 0;

    // A banner at the bottom centre of the screen; it loads by itself once created.
    virtual void CreateBanner(const std::string& unit) = 0;
    // The banner's background, "#RRGGBB".
    virtual void SetBannerBackgroundColor(const std::string& unit, const std::string& colour) = 0;
    virtual void ShowBanner(const std::string& unit) = 0;
    virtual void HideBanner(const std::string& unit) = 0;

    virtual void ShowMediationDebugger() = 0;
};

}  // namespace Platform
