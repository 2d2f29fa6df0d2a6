/*
 * Simulates an ad network inside the game, so interstitials, rewarded videos and a banner can be
 * loaded, shown and paid without a real SDK. Load requests only note a due time. Tick, run again
 * and again on the scene's clock, answers them by chance, counts down the open ad and fires the
 * matching events. Interstitial and rewarded ads have a slot each but share one showing state, so
 * only one full-screen ad is open at a time. State is changed before the related event fires,
 * because handlers may call straight back into the network.
 */
#include "ads/TestAdNetwork.h"

#include <cmath>
#include <sstream>

#include "ads/SetPanelByBannerAd.h"
#include "framework/Debug.h"
#include "platform/Platform.h"
#include "runtime/Resources.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"
#include "screens/UiKit.h"

namespace Torvan {

namespace {

using Runtime::Vec2;
namespace Kit = Screens::Kit;

// A missing key is passed over silently; a refused or out-of-range value is logged and `out` stays
// as it was. For example a fillRate of 1.5 leaves the default. The negated test also turns away
// NaN, which fails both comparisons.
void ReadShare(const nlohmann::json& section, const char* key, double& out) {
    double value = out;
    const auto read = Runtime::ReadValue(section, key, value);
    if (read == Runtime::ValueRead::Missing) return;
    if (read == Runtime::ValueRead::Refused || !(value >= 0 && value <= 1)) {
        Debug::Log(
            std::string("[Ads] ads.testNetwork.") + key + " must be a share from 0 to 1; the default is kept",
            LogLevel::Warning);
        return;
    }
    out = value;
}

// Works as ReadShare does, with the caller's bounds, both inclusive: closeAfter is read with 0 to
// 60, so 60 is taken and 61 keeps the default.
void ReadRange(const nlohmann::json& section, const char* key, double& out, double low, double high) {
    double value = out;
    const auto read = Runtime::ReadValue(section, key, value);
    if (read == Runtime::ValueRead::Missing) return;
    if (read == Runtime::ValueRead::Refused || !(value >= low && value <= high)) {
        std::ostringstream text;
        text << "[Ads] ads.testNetwork." << key << " must be from " << low << " to " << high
             << "; the default is kept";
        Debug::Log(text.str(), LogLevel::Warning);
        return;
    }
    out = value;
}

// Fires an SDK event from a copy, so a handler may replace the handlers while it runs.
template <typename F, typename... Args>
void Fire(const F& handler, const Args&... args) {
    if (auto copy = handler) copy(args...);
}

}  // namespace

TestAdNetwork::Options TestAdNetwork::Options::Read(const nlohmann::json& section) {
    Options o;
    ReadShare(section, "fillRate", o.fillRate);
    ReadShare(section, "displayFailRate", o.displayFailRate);
    ReadRange(section, "loadLatency", o.loadLatency, 0, 600);
    ReadRange(section, "closeAfter", o.closeAfter, 0, 60);
    // Negative amounts and amounts far above Advert::kMaxRevenuePerImpression are let through, so
    // the adapter's treatment of odd revenue reports can be tried out.
    ReadRange(section, "interRevenue", o.interRevenue, -1e9, 1e9);
    ReadRange(section, "rewardedRevenue", o.rewardedRevenue, -1e9, 1e9);
    ReadRange(section, "bannerRevenue", o.bannerRevenue, -1e9, 1e9);
    Runtime::ReadValue(section, "neverAnswer", o.neverAnswer);
    Runtime::ReadValue(section, "seed", o.seed);
    return o;
}

// A seed other than 0 makes the sequence of random draws repeatable; 0 takes a fresh seed from the
// system for each network.
TestAdNetwork::TestAdNetwork(Runtime::Scene& scene, Options options, Runtime::GameObject* canvas)
    : _scene(scene),
      _options(options),
      _canvas(canvas),
      _random(options.seed ? options.seed : std::random_device{}()) {}

double TestAdNetwork::Now() const {
    return _scene.GetTime().TimeSinceStart();
}

// Shares of 0 and 1 are settled without a draw, so they are exact and do not advance the seeded
// sequence. In between, a share of 0.25 succeeds for a draw of 0.2 and fails for 0.3.
bool TestAdNetwork::Chance(double share) {
    if (share <= 0) return false;
    if (share >= 1) return true;
    return std::uniform_real_distribution<double>(0, 1)(_random) < share;
}

Platform::AdInfo TestAdNetwork::Info(const Slot& slot, double revenue) const {
    Platform::AdInfo info;
    info.adUnitId = slot.unit;
    info.networkName = "Test Network";
    info.placement = slot.format;
    info.revenue = revenue;
    info.revenuePrecision = "exact";
    return info;
}

void TestAdNetwork::Initialize() {
    _initialised = true;
    // Like an SDK, it answers on a later frame.
    _pendingInit = true;
}

// ---- loading -------------------------------------------------------------------------------

void TestAdNetwork::Load(Slot& slot, const std::string& unit) {
    // A ready ad of another unit does not stop the load: it is given up for the new unit. A
    // request made during a load is dropped, even for another unit.
    if (slot.loading || (slot.ready && slot.unit == unit)) return;  // one load at a time, one ad kept
    slot.unit = unit;
    slot.ready = false;
    slot.loading = true;
    // With a latency of 1.5, a load asked for at 10 s is answered by the first Tick at or after
    // 11.5 s. Even a latency of 0 gives no answer from within Load itself.
    slot.answerAt = Now() + _options.loadLatency;
}

void TestAdNetwork::Answer(Slot& slot) {
    // Cleared before the event fires, so a handler that asks for another load at once is not
    // turned away as a second load.
    slot.loading = false;
    // The slot's address tells the format, so callers must pass the member itself and not a copy.
    const bool isInter = &slot == &_inter;
    if (Chance(_options.fillRate)) {
        slot.ready = true;
        Fire(isInter ? _events.onInterstitialLoaded : _events.onRewardedLoaded, slot.unit, Info(slot, 0));
    } else {
        Platform::AdError error{204, "No fill"};
        Fire(isInter ? _events.onInterstitialLoadFailed : _events.onRewardedLoadFailed, slot.unit, error);
    }
}

// ---- full-screen ads -----------------------------------------------------------------------

void TestAdNetwork::Show(Slot& slot, const std::string& unit) {
    const bool isInter = &slot == &_inter;
    // A refused show leaves the slot untouched: an ad that was ready stays ready for a later try.
    // The event names the unit asked for, which may differ from the slot's.
    if (_showing || !slot.ready || slot.unit != unit) {
        Platform::AdError error{-23, _showing ? "Another ad is showing" : "Ad not ready"};
        Fire(isInter ? _events.onInterstitialDisplayFailed : _events.onRewardedDisplayFailed, unit, error);
        return;
    }
    // The ad is used up before the display can fail, so a failed display also needs a new load.
    slot.ready = false;
    if (Chance(_options.displayFailRate)) {
        Platform::AdError error{-5, "Test display failure"};
        Fire(isInter ? _events.onInterstitialDisplayFailed : _events.onRewardedDisplayFailed, unit, error);
        return;
    }
    OpenFullScreen(slot);
}

void TestAdNetwork::OpenFullScreen(Slot& slot) {
    // Set before anything is drawn or fired: from here on Show refuses other ads and Tick runs the
    // count-down.
    _showing = &slot;
    _shownAt = Now();
    _closable = false;
    ++_impressions;
    const bool isInter = &slot == &_inter;
    const double revenue = isInter ? _options.interRevenue : _options.rewardedRevenue;
    std::ostringstream line;
    line << "[Ads] Test " << slot.format << " ad shown (unit " << slot.unit << ", revenue " << revenue
         << ", personalised " << (_consent ? "yes" : "no") << ")";
    Debug::Log(line.str(), LogLevel::Info);

    // Drawing is optional. Without it the impression, the revenue and the closing still take their
    // course through Tick.
    if (_options.draw && _canvas.Get()) {
        const Kit::Theme& theme = Kit::Theme::Shipped();
        Kit::Builder b(_scene, theme);
        const Kit::Palette& c = theme.palette;
        Runtime::GameObject* root = b.MakeScreen(_canvas.Get(), "Test Ad", &c.background);
        // A full-screen ad is modal: popups that come by themselves wait until it has closed.
        root->AddComponent<Kit::Scrim>();
        root->SetActive(true);
        Runtime::GameObject* card = b.MakeCard(root, "Test Ad Card", {0, 60}, {900, 1100});
        b.MakeLabel(card, "Test Ad Mark", "TEST AD", {theme.type.display, c.highlight, true}, {0, 400},
                    {860, 160});
        b.MakeLabel(card, "Test Ad Format", isInter ? "Interstitial" : "Rewarded video",
                    {theme.type.subtitle, c.text, true}, {0, 250}, {860, 80});
        b.MakeLabel(card, "Test Ad Text",
                    "This advert comes from the game's own test ad network. Nobody is advertising anything "
                    "and nothing is tracked.",
                    {theme.type.body, c.mutedText, false}, {0, 40}, {800, 300});
        _countdown = b.MakeLabel(card, "Test Ad Countdown", "", {theme.type.small, c.mutedText, false},
                                 {0, -230}, {860, 80});
        Runtime::GameObject* close =
            b.MakeRoundButton(card, "Test Ad Close Button", "Close", {0, -400}, theme.spacing.sheetButton,
                              c.accent, theme.type.button);
        // The button holds only a weak reference, so it does not keep the network alive and a
        // press after the network is gone does nothing. This needs the network to be owned by a
        // shared_ptr.
        close->GetComponent<Runtime::Button>()->onClick.Add([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->CloseAd();
        });
        // Hidden until Tick finds the count-down over and switches it on.
        close->SetActive(false);
        _closeButton = close;
        _overlay = root;
    }
    Tick();  // the count-down text at once

    // Impression revenue, as mediation SDKs report it: when the ad displays.
    Fire(_events.onAdRevenuePaid, slot.unit, Info(slot, revenue));
    // Only rewarded ads report being displayed; for an interstitial the revenue event is the one
    // sign of it.
    if (!isInter) Fire(_events.onRewardedDisplayed, slot.unit, Info(slot, revenue));
}

void TestAdNetwork::CloseAd() {
    // Presses during the count-down are ignored, so an ad cannot be left before its time or a
    // reward skipped past.
    if (!_showing || !_closable) return;
    FinishFullScreen();
}

// Returns true whenever an ad is open, even if it cannot be closed yet, so the press counts as
// taken and the ad simply stays.
bool TestAdNetwork::TakeBack() {
    if (!_showing) return false;
    CloseAd();
    return true;
}

void TestAdNetwork::FinishFullScreen() {
    // Needs an open ad. The reference is to a member slot, so it stays valid after `_showing` is
    // cleared; clearing first lets a hidden-event handler show the next ad right away.
    Slot& slot = *_showing;
    _showing = nullptr;
    if (Runtime::GameObject* overlay = _overlay.Get()) overlay->Destroy();
    _overlay = {};
    Debug::Log(std::string("[Ads] Test ") + slot.format + " ad closed", LogLevel::Info);
    // Revenue is 0 here because the impression was already reported when the ad opened.
    const Platform::AdInfo info = Info(slot, 0);
    if (&slot == &_inter) {
        Fire(_events.onInterstitialHidden, slot.unit, info);
    } else {
        Fire(_events.onRewardedHidden, slot.unit, info);
    }
}

// ---- banner --------------------------------------------------------------------------------

void TestAdNetwork::CreateBanner(const std::string& unit) {
    _bannerUnit = unit;
    _bannerLoadPending = true;
    _bannerAnswerAt = Now() + _options.loadLatency;
}

void TestAdNetwork::SetBannerBackgroundColor(const std::string&, const std::string& colour) {
    // Read only when the strip is built, so the colour has to be set before the first ShowBanner
    // that draws.
    _bannerColour = colour;
}

void TestAdNetwork::ShowBanner(const std::string& unit) {
    // Refused until CreateBanner has named this unit and its load has been answered.
    if (unit != _bannerUnit || _bannerLoadPending || _bannerUnit.empty()) return;
    if (!_bannerVisible) Debug::Log("[Ads] Test banner shown (unit " + unit + ")", LogLevel::Info);
    _bannerVisible = true;
    BuildBanner();
    // Brings back a strip that HideBanner switched off; BuildBanner does nothing once the strip
    // exists.
    if (Runtime::GameObject* banner = _banner.Get()) banner->SetActive(true);
}

void TestAdNetwork::HideBanner(const std::string& unit) {
    if (unit != _bannerUnit) return;
    if (_bannerVisible) Debug::Log("[Ads] Test banner hidden (unit " + unit + ")", LogLevel::Info);
    _bannerVisible = false;
    if (Runtime::GameObject* banner = _banner.Get()) banner->SetActive(false);
}

// The strip sits on the bottom edge of the safe area, full width.
void TestAdNetwork::BuildBanner() {
    if (_banner || !_options.draw || !_canvas.Get()) return;
    const Kit::Theme& theme = Kit::Theme::Shipped();
    Kit::Builder b(_scene, theme);
    const float inset = SetPanelByBannerAd::SafeBottom();
    // A positive option overrides the height; otherwise it is the one SetPanelByBannerAd reckons
    // with, so the strip fills the room the panels leave.
    const float height =
        _options.bannerHeight > 0 ? _options.bannerHeight : SetPanelByBannerAd::BannerHeight();
    Runtime::GameObject* strip =
        b.Node(_canvas.Get(), "Test Banner Ad", {0, 0}, {1, 0}, {0, inset}, {0, height}, {0.5f, 0});
    Runtime::Color fill = theme.palette.panel;
    // A text that yields no colour leaves the theme's panel colour.
    if (auto colour = Runtime::Color::FromHexText(_bannerColour)) fill = *colour;
    b.Fill(strip, fill);
    b.MakeLabel(strip, "Test Banner Mark", "TEST AD", {theme.type.caption, theme.palette.highlight, true},
                {-380, 0}, {220, 80});
    b.MakeLabel(strip, "Test Banner Text", "A test banner from the game's own ad network",
                {theme.type.caption, theme.palette.mutedText, false}, {110, 0}, {760, 80});
    _banner = strip;
}

void TestAdNetwork::ShowMediationDebugger() {
    std::ostringstream text;
    text << "[Ads] Test network: fill " << _options.fillRate << ", latency " << _options.loadLatency
         << " s, display failures " << _options.displayFailRate << ", interstitial "
         << (_inter.ready     ? "ready"
             : _inter.loading ? "loading"
                              : "none")
         << ", rewarded "
         << (_rewarded.ready     ? "ready"
             : _rewarded.loading ? "loading"
                                 : "none")
         << ", user " << _userId;
    Debug::Log(text.str(), LogLevel::Info);
}

// ---- the frame -----------------------------------------------------------------------------

void TestAdNetwork::Tick() {
    const double now = Now();
    if (_pendingInit) {
        // Cleared first: a handler that leads to a full-screen ad runs Tick again from
        // OpenFullScreen, and the event must not fire twice.
        _pendingInit = false;
        Fire(_events.onInitialized);
    }
    // With neverAnswer set, loads stay pending for good and further Load calls are dropped;
    // initialisation and an ad already open still go on.
    if (!_options.neverAnswer) {
        if (_inter.loading && now >= _inter.answerAt) Answer(_inter);
        if (_rewarded.loading && now >= _rewarded.answerAt) Answer(_rewarded);
        if (_bannerLoadPending && now >= _bannerAnswerAt) {
            // Must come before the loaded event, since ShowBanner refuses while the load is
            // pending and the handler may show the banner at once.
            _bannerLoadPending = false;
            Platform::AdInfo info;
            info.adUnitId = _bannerUnit;
            info.networkName = "Test Network";
            info.placement = "banner";
            if (Chance(_options.fillRate)) {
                Fire(_events.onBannerLoaded, _bannerUnit, info);
                // A banner's impression is counted and paid on loading, not on showing. The report
                // follows the loaded event because the adapter opens a banner's paid impression
                // with its load.
                info.revenue = _options.bannerRevenue;
                ++_impressions;
                Fire(_events.onAdRevenuePaid, _bannerUnit, info);
            } else {
                Fire(_events.onBannerLoadFailed, _bannerUnit, Platform::AdError{204, "No fill"});
            }
        }
    }
    if (!_showing) return;
    // With closeAfter 5 and an ad shown at 10 s, at 12.3 s there are 2.7 s left, and rounding up
    // shows 3. The text therefore never reads 0 while the wait lasts.
    const double left = _options.closeAfter - (now - _shownAt);
    if (left > 0) {
        if (Runtime::Text* text = _countdown.Get())
            text->SetText("You can close this ad in " + std::to_string(static_cast<int>(std::ceil(left))));
        return;
    }
    // Passed once per showing, so the reward is granted a single time however many frames the ad
    // stays open afterwards.
    if (!_closable) {
        _closable = true;
        if (_showing == &_rewarded)
            Fire(_events.onRewardReceived, _rewarded.unit, std::string("coins"), Info(_rewarded, 0));
        // The reward handler may already have closed the ad, as it is closable by now;
        // FinishFullScreen must not run without an open ad.
        if (!_showing) return;
        if (Runtime::Text* text = _countdown.Get()) text->SetText("Thanks for watching");
        if (Runtime::GameObject* close = _closeButton.Get()) close->SetActive(true);
        // Nobody can press a button that is not drawn: the logged ad closes itself.
        if (!_options.draw || !_canvas.Get()) FinishFullScreen();
    }
}

// ---- the driver ----------------------------------------------------------------------------

void TestAdNetworkDriver::Start() {
    // Offers the back press to the network, which claims it only while a full-screen ad is open.
    Listen(Screens::Screens::BackTakenOverGame, [this] { return _network->TakeBack(); });
}

}  // namespace Torvan
