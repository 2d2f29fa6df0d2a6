/*
 * Holds the part of ad handling that does not depend on a network. It copies the consent answer
 * into the stored targeting flag, keeps the callbacks of a showing and records finished ads as
 * events. Loading, readiness and the showing itself go through virtual methods, so a derived
 * adapter decides what they do and calls the finish and failure methods here when its network
 * reports.
 */
#include "ads/Advert.h"

#include <utility>

#include "ads/GDPRController.h"
#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "framework/TorvanEvents.h"

namespace Torvan {

bool Advert::TargettedAdsEnabled() {
    return Prefs::GetBool(kTargettedAdsKey, false);
}

void Advert::SetTargettedAdsEnabled(bool enabled) {
    Prefs::SetBool(kTargettedAdsKey, enabled);
}

// The targeting flag changes only once the consent question has been answered; until then the
// stored value stays, which is false when nothing was stored.
void Advert::InitialiseAds(bool loadInters, bool loadRewarded, bool loadBanners) {
    if (gdprController && gdprController->HasSeenGDPR())
        SetTargettedAdsEnabled(gdprController->HasConsentedGDPR());
    if (loadInters) InitialiseInterstitialAds();
    if (loadRewarded) InitialiseRewardedAds();
    if (loadBanners) InitialiseBannerAds();
}

void Advert::ShowInterstitial() {
    Debug::Log("Show Interstitial", LogLevel::Message);
}

void Advert::ShowInterstitial(std::function<void()> success) {
    OnInterShown = std::move(success);
    Debug::Log("Show Interstitial", LogLevel::Message);
}

void Advert::ShowRewarded() {
    Debug::Log("Show Rewarded", LogLevel::Message);
}

void Advert::ShowRewarded(const std::string&) {
    Debug::Log("Show Rewarded", LogLevel::Message);
}

// Both callbacks are stored before ShowRewarded, so they are in place when the network reports.
// With no video loaded, `fail` runs before this method returns, so callers must be ready for an
// immediate answer.
void Advert::ShowRewardedVideo(const std::string& zoneId, std::function<void()> success,
                               std::function<void()> fail) {
    OnVideoSuccess = success;
    OnVideoFail = fail;
    OnVideoShownByAdID[zoneId] = success;
    if (IsRewardedLoaded(zoneId)) {
        ShowRewarded(zoneId);
    } else {
        Debug::Log("No Video Loaded", LogLevel::Message);
        if (fail) fail();
    }
}

void Advert::ShowRewardedVideo(std::function<void()> success, std::function<void()> fail) {
    OnVideoSuccess = success;
    OnVideoFail = fail;
    if (IsRewardedLoaded()) {
        ShowRewarded();
    } else {
        Debug::Log("No Video Loaded", LogLevel::Message);
        if (fail) fail();
    }
}

void Advert::ShowBanner(bool showWhenLoaded) {
    if (_bannerLoaded || !showWhenLoaded)
        LoadBanner(showWhenLoaded);
    else
        ShowBanner();
}

void Advert::OnRewardedFinished(const std::string& id) {
    TorvanEvents::RecordEventFromCurrentLocation("Ad_Finished_Rewarded", {}, id);
}

// The event is recorded first, so it is logged even when no callback is set.
void Advert::OnInterFinished(const std::string& id) {
    TorvanEvents::RecordEventFromCurrentLocation("Ad_Finished_Inter", {}, id);
    // Taken before the call: a closing reported twice runs the pacing's callback once.
    if (auto callback = std::exchange(OnInterShown, nullptr)) callback();
}

void Advert::OnVideoRequestFail(const std::string& errorMessage) {
    Debug::Log("On Video Fail failed. Error: " + errorMessage, LogLevel::Message);
}

void Advert::OnVideoRequestFail(const std::string&, const std::string&, const std::string& errorMessage) {
    Debug::Log("On Video Fail failed custom. Error: " + errorMessage, LogLevel::Message);
}

void Advert::OnInterRequestFail(const std::string& errorMessage) {
    Debug::Log("On Inter Fail failed custom. Error: " + errorMessage, LogLevel::Message);
}

}  // namespace Torvan
