// The ads on the game clock: the pacing's timers, ratio, transitions and banner; the adapter
// over the desktop test network (no fill, full fill, slow loads) and over a network that
// misbehaves; the revenue reports; and the consent question across two starts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ads/AdController.h"
#include "ads/AdsScene.h"
#include "ads/GDPRController.h"
#include "ads/SetPanelByBannerAd.h"
#include "ads/TorvanAdController.h"
#include "framework/Prefs.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "framework/support/FrameworkReset.h"
#include "game/match/BoardEvents.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"
#include "screens/UiKit.h"
#include "wallet/Event.h"

namespace {

using Torvan::TorvanCommon;
using Torvan::TorvanEvents;

// The default for Start, with all three ad kinds on, so that a test's ad settings alone decide
// what shows. A test about a switched-off kind passes its own config.
const char* kConfig = R"({"showInters":true,"showBanners":true,"showRewarded":true})";

// A scripted network for the faults the test network does not make: it answers nothing by
// itself; the test calls the events, as often and as late as it likes.
class ScriptedNetwork : public Platform::AdNetwork {
public:
    // Public on purpose: SetEvents stores the adapter's handlers here, and a test calls them
    // directly to play the network's part.
    Platform::AdNetworkEvents events;
    // Both kinds report ready from the start, though the load calls do nothing; a test clears a
    // flag to play a missing ad.
    bool interReady = true, rewardedReady = true;
    int interShows = 0, rewardedShows = 0, bannerShows = 0, bannerHides = 0, banners = 0;
    void SetEvents(Platform::AdNetworkEvents e) override { events = std::move(e); }
    void ClearEvents() override { events = {}; }
    void SetSdkKey(const std::string&) override {}
    void SetUserId(const std::string&) override {}
    void SetHasUserConsent(bool) override {}
    void Initialize() override {
        // The one event this network raises itself, so that start-up can finish. The handler is
        // copied first, so it stays alive even if the call replaces or clears events.
        if (auto f = events.onInitialized) f();
    }
    void LoadInterstitial(const std::string&) override {}
    bool IsInterstitialReady(const std::string&) const override { return interReady; }
    void ShowInterstitial(const std::string&) override { ++interShows; }
    void LoadRewarded(const std::string&) override {}
    bool IsRewardedReady(const std::string&) const override { return rewardedReady; }
    void ShowRewarded(const std::string&) override { ++rewardedShows; }
    void CreateBanner(const std::string&) override { ++banners; }
    void SetBannerBackgroundColor(const std::string&, const std::string&) override {}
    void ShowBanner(const std::string&) override { ++bannerShows; }
    void HideBanner(const std::string&) override { ++bannerHides; }
    void ShowMediationDebugger() override {}
};

// Runs the real ads objects in a small scene on a manual clock. A test changes values first, then
// calls Start, then moves time with Tick and Run and reads the recorded events and revenue. Start
// hands values over, so later changes to them are not a way to steer a running network.
class Ads : public ::testing::Test {
protected:
    // Some tests call TearDown and SetUp themselves to begin again. Listen comes after the resets
    // so that its connections are made on the fresh hubs, and values returns to its defaults
    // before the short latencies and fixed seeds go in.
    void SetUp() override {
        TestSupport::ResetAll();
        Torvan::AdController::Seed(11);
        Runtime::ResetHubs();
        Listen();
        values = {};
        values.testNetwork.loadLatency = 0.5;
        values.testNetwork.closeAfter = 1.0;
        values.testNetwork.draw = true;
        values.testNetwork.seed = 3;
    }
    void TearDown() override {
        // The scene goes first, so its objects are destroyed while the shared state they use still
        // stands.
        scene.reset();
        TestSupport::ResetAll();
    }
    // Also called in the middle of a test after the hubs were reset. The old records and
    // connections are dropped first, so nothing is counted twice.
    void Listen() {
        events.clear();
        revenue.clear();
        bannerRevenue.clear();
        _connections.clear();
        _connections.push_back(TorvanEvents::OnEventFired.Connect([this](const Torvan::EventData& e) {
            // Transition events are left out, since the tests raise those themselves and count the
            // ad events.
            if (e.eventDescription && *e.eventDescription != "Transition")
                events.push_back(*e.eventDescription);
        }));
        _connections.push_back(
            Torvan::Wallet::Event::OnInterWatched.Connect([this](double r) { revenue.push_back(r); }));
        _connections.push_back(
            Torvan::Wallet::Event::OnRVWatched.Connect([this](double r) { revenue.push_back(r); }));
        _connections.push_back(
            Torvan::Wallet::Event::OnBannerShown.Connect([this](double r) { bannerRevenue.push_back(r); }));
    }

    // Builds the ads over the test network (or `network`), hands them both documents and, with
    // `answer`, has the consent question answered already.
    void Start(const std::string& adSettings, std::shared_ptr<Platform::AdNetwork> network = nullptr,
               bool answered = true, const std::string& config = kConfig) {
        // With answered false the stored preferences are left untouched, so a second Start in one
        // test meets the answer that the first run saved.
        if (answered) {
            Torvan::Prefs::SetBool("HasSeenGDPR", true);
            Torvan::Prefs::SetBool("ConsentedGDPR", true);
        }
        scene = std::make_unique<Runtime::Scene>(clock.AsClock());
        canvas = scene->CreateObject("Canvas");
        canvas->AddComponent<Runtime::UiRect>();
        canvas->AddComponent<Runtime::Canvas>();
        ads = Torvan::AddAds(*scene, canvas, values, std::move(network));
        Tick();
        ads.facade->InitializeController();
        ads.pacing->InitializeController();
        TorvanCommon::SetGameConfig(config);
        // The argument is the inner object only: {"inters":{"ratio":1}} is sent as
        // {"adSettings":{"inters":{"ratio":1}}}.
        TorvanCommon::SetGameSettings(R"({"adSettings":)" + adSettings + "}");
        Run(1.0);  // the network initialises and the first loads answer
    }
    void Tick(double seconds = 1.0 / 60) {
        // The clock moves before the scene ticks, so the frame already sees the new time.
        clock.Advance(seconds);
        scene->Tick();
    }
    void Run(double seconds) {
        // Steps in frames of 1/60 s, so Run(0.1) makes 6. The small slack keeps rounding in the
        // summed t from adding one frame too many.
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) Tick();
    }
    void LevelStart() { Chess::Game::BoardEvents::OnMatchStart(Chess::Game::Level{}); }
    void Transition(const std::string& to) { TorvanEvents::RecordTransition(to); }
    int Count(const std::string& description) const {
        return static_cast<int>(std::count(events.begin(), events.end(), description));
    }
    // Also false when there is no test network, so the pointer is never followed when null.
    bool Showing() const { return ads.testNetwork && ads.testNetwork->ShowingFullScreen(); }
    // Waits out the count-down and presses the close button, as a player does.
    void CloseTheAd() {
        Run(values.testNetwork.closeAfter + 0.1);
        auto* button = FindButton("Test Ad Close Button");
        // A failed ASSERT leaves this helper only; the calling test goes on, and its own checks
        // then report the ad as still open.
        ASSERT_NE(button, nullptr);
        button->onClick.Invoke();
        Tick();
    }
    // Gives null for a button that is missing, destroyed or hidden, which lets a test use null as
    // proof that the player cannot press it.
    Runtime::Button* FindButton(const std::string& name) const {
        for (auto* b : scene->FindObjectsOfType<Runtime::Button>(true))
            if (!b->IsDestroyed() && b->Object().Name() == name && b->Object().ActiveInHierarchy()) return b;
        return nullptr;
    }

    // A modal popup as every screen builds one: a card on the scrim, open at once.
    Runtime::GameObject* OpenModalPopup() {
        const auto& theme = Torvan::Screens::Kit::Theme::Shipped();
        Torvan::Screens::Kit::Builder b(*scene, theme);
        Runtime::GameObject* root = b.MakeSheet(canvas, "Some Popup", theme.palette.dim, {0, 0}, {800, 600},
                                                theme.palette.sheet, theme.shapes.sheet)
                                        .root;
        // A few frames pass so that whatever watches for popups has noticed this one before the
        // test looks.
        Run(0.1);
        return root;
    }

    TestSupport::FrameworkState state;
    // Declared before the scene, which runs on it, and therefore destroyed after it.
    Runtime::ManualClock clock;
    std::unique_ptr<Runtime::Scene> scene;
    Runtime::GameObject* canvas = nullptr;
    Torvan::AdsSceneValues values;
    Torvan::AdsObjects ads;
    std::vector<std::string> events;
    std::vector<double> revenue;  // interstitial and rewarded
    std::vector<double> bannerRevenue;

private:
    std::vector<Runtime::Connection> _connections;
};

// ---- pacing --------------------------------------------------------------------------------

TEST_F(Ads, TheFirstAttemptOnlyStartsTheFirstWaitAndTheNextAfterItShows) {
    // Equal min and max make the drawn wait exact, so the test can check both sides of 30 s and 60
    // s.
    Start(R"({"inters":{"ratio":1,"firstAd":{"min":30,"max":30},"betweenAds":{"min":60,"max":60}}})");
    EXPECT_EQ(ads.facade->Status(), Torvan::ControllerStatus::Initialized);
    EXPECT_FALSE(ads.facade->InterTimer().has_value());  // no startOnLoad: no wait yet

    LevelStart();
    EXPECT_FALSE(Showing());
    EXPECT_TRUE(state.Logged("Interstitial timer not ready, wait more 30"));
    EXPECT_EQ(Count("Ad_Started_Inter"), 0);

    // The refused attempt at 29 s must not restart the wait: 29 + 1.1 = 30.1 passes 30 only if the
    // first count goes on.
    Run(29);
    LevelStart();
    EXPECT_FALSE(Showing());
    Run(1.1);
    LevelStart();
    EXPECT_TRUE(Showing());
    EXPECT_EQ(Count("Ad_Started_Inter"), 1);
    // The ad cannot be closed before its count-down.
    EXPECT_EQ(FindButton("Test Ad Close Button"), nullptr);
    CloseTheAd();
    EXPECT_FALSE(Showing());
    EXPECT_EQ(Count("Ad_Finished_Inter"), 1);
    // After the close the wait between ads runs.
    EXPECT_NEAR(ads.facade->InterTimer()->TimeLeft(), 60, 0.1);
    LevelStart();
    EXPECT_FALSE(Showing());
    // The wait has been running since the close, so a full 60 s from here is enough.
    Run(60);
    LevelStart();
    EXPECT_TRUE(Showing());
}

// Asking BackTakenOverGame is the key press itself, not a mere query: the handler may close the ad
// while answering. True means that the ad took the key, so the screens must not act on it.
TEST_F(Ads, TheBackKeyBelongsToAFullScreenAdAndClosesItOnlyAfterTheCountDown) {
    using Torvan::Screens::Screens;
    // Without firstAd settings there is no first wait, so the first level start already shows an
    // ad.
    Start(R"({"inters":{"ratio":1}})");
    EXPECT_FALSE(Screens::BackTakenOverGame.AskOr(false));  // no ad: the screens have the key
    LevelStart();
    ASSERT_TRUE(Showing());
    // Before the count-down ends the key is swallowed but the ad stays. Passing it on would move
    // the screens behind the ad.
    EXPECT_TRUE(Screens::BackTakenOverGame.AskOr(false));
    EXPECT_TRUE(Showing());
    Run(values.testNetwork.closeAfter + 0.1);
    // This press closes the ad and still answers true, so one press does not also go back a
    // screen; the next one finds no ad and is false.
    EXPECT_TRUE(Screens::BackTakenOverGame.AskOr(false));
    EXPECT_FALSE(Showing());
    EXPECT_EQ(Count("Ad_Finished_Inter"), 1);
    EXPECT_FALSE(Screens::BackTakenOverGame.AskOr(false));
}

// The wait is drawn in whole seconds, with min included and max excluded: for 10 and 20 it is one
// of 10 to 19.
TEST_F(Ads, StartOnLoadStartsTheWaitWhenAdsInitialise) {
    Start(R"({"inters":{"startOnLoad":true,"firstAd":{"min":10,"max":20}}})");
    ASSERT_TRUE(ads.facade->InterTimer().has_value());
    const float wait = ads.facade->InterTimer()->Seconds();
    EXPECT_GE(wait, 10);
    EXPECT_LT(wait, 20);
    EXPECT_EQ(wait, std::floor(wait));
    Run(wait);
    LevelStart();
    EXPECT_TRUE(Showing());
}

// With ratio 3, starts 1 and 2 only count, start 3 shows an ad and sets the count to 0, start 6
// does the same, and start 7 leaves the count at 1.
TEST_F(Ads, EveryRatioThLevelStartAttemptsAndARefusedAttemptStillCounts) {
    Start(R"({"inters":{"ratio":3}})");
    EXPECT_EQ(ads.pacing->adRatio, 3);
    for (int start = 1; start <= 7; ++start) {
        LevelStart();
        if (Showing()) CloseTheAd();
        Run(1.0);  // the next interstitial loads
    }
    EXPECT_EQ(Count("Ad_Started_Inter"), 2);  // starts 3 and 6
    EXPECT_EQ(ads.pacing->count, 1);

    // A timer that refuses still resets the count.
    TearDown();
    SetUp();
    // The second start reaches the ratio, but the 100 s wait refuses the ad. The count is still 0
    // afterwards, so the next attempt needs two more starts.
    Start(R"({"inters":{"ratio":2,"firstAd":{"min":100,"max":100}}})");
    LevelStart();
    LevelStart();
    EXPECT_EQ(ads.pacing->count, 0);
    EXPECT_FALSE(Showing());
}

TEST_F(Ads, InterstitialTransitionsWithAndWithoutOrigin) {
    // The high ratio keeps level starts out of it, so an ad here can come from a transition only.
    Start(R"({"inters":{"ratio":100,"transitions":[{"to":"NextLevelPopup"},
              {"to":"LobbyScreen","from":["gameplayscreen"]},{"to":"LevelSelectionScreen","from":["GameplayScreen"]}]}})");
    struct Step {
        const char* to;
        bool ad;
    };
    // NextLevelPopup names no origin and shows from anywhere. LobbyScreen shows when reached from
    // GameplayScreen, but not from SettingsScreen. The last step does come from GameplayScreen and
    // still shows nothing: an origin in the settings matches in lower case, as "gameplayscreen",
    // and not as "GameplayScreen".
    for (const Step& s :
         {Step{"GameplayScreen", false}, Step{"NextLevelPopup", true}, Step{"GameplayScreen", false},
          Step{"LobbyScreen", true}, Step{"SettingsScreen", false}, Step{"LobbyScreen", false},
          Step{"GameplayScreen", false}, Step{"LevelSelectionScreen", false}}) {
        SCOPED_TRACE(s.to);
        Transition(s.to);
        EXPECT_EQ(Showing(), s.ad);
        if (Showing()) CloseTheAd();
        // Longer than the half-second load, so a step without an ad is due to the rules and not to
        // an ad that is still loading.
        Run(1.0);
    }
}

// The lobby is the one listed target, so going anywhere else hides the banner without a setting
// for it.
TEST_F(Ads, TheBannerShowsWhereTheSettingsSayAndIsHiddenElsewhere) {
    Start(R"({"banners":{"transitions":[{"to":"LobbyScreen"}]}})");
    Transition("LobbyScreen");
    EXPECT_TRUE(ads.pacing->isBannerShowing);
    EXPECT_TRUE(ads.testNetwork->BannerVisible());
    Transition("GameplayScreen");
    EXPECT_FALSE(ads.pacing->isBannerShowing);
    EXPECT_FALSE(ads.testNetwork->BannerVisible());
    Transition("LobbyScreen");
    EXPECT_TRUE(ads.testNetwork->BannerVisible());
    // The second visit shows the banner again but adds neither a start event nor a second revenue
    // report.
    EXPECT_EQ(Count("Ad_Started_Banner"), 1);
    EXPECT_EQ(bannerRevenue, std::vector<double>{values.testNetwork.bannerRevenue});
}

// The config switch wins over autoloadBanners and the listed transition: no banner is created or
// shown. The single hide comes from GameplayScreen; the listed LobbyScreen asks for none.
TEST_F(Ads, WithoutShowBannersNoBannerIsMadeButTransitionsStillHide) {
    auto network = std::make_shared<ScriptedNetwork>();
    Start(R"({"banners":{"autoloadBanners":true,"transitions":[{"to":"LobbyScreen"}]}})", network, true,
          R"({"showInters":true,"showBanners":false})");
    Transition("LobbyScreen");
    Transition("GameplayScreen");
    EXPECT_EQ(network->banners, 0);
    EXPECT_EQ(network->bannerShows, 0);
    EXPECT_EQ(network->bannerHides, 1);
}

// Start uses 1 s of the 5 s load, and the 6 s spent on the board screen complete it. The finished
// load must not bring up a banner on a screen that is not listed.
TEST_F(Ads, ABannerThatLoadsAfterThePlayerLeftTheLobbyWaitsForTheNextLobby) {
    values.testNetwork.loadLatency = 5;
    Start(R"({"banners":{"transitions":[{"to":"LobbyScreen"}]}})");
    Transition("LobbyScreen");
    Transition("GameplayScreen");
    Run(6);  // loaded now, on the board screen
    EXPECT_FALSE(ads.testNetwork->BannerVisible());
    Transition("LobbyScreen");
    EXPECT_TRUE(ads.testNetwork->BannerVisible());
}

TEST_F(Ads, TheBannerKeepsOutOfModalPopupsAndPanelsMakeRoomWhileItShows) {
    Start(R"({"banners":{"transitions":[{"to":"LobbyScreen"}]}})");
    Runtime::GameObject* screens = scene->CreateObject("Screens", canvas);
    screens->AddComponent<Runtime::UiRect>()->Stretch();
    auto* panel = screens->AddComponent<Torvan::SetPanelByBannerAd>(true);
    Tick();
    // No banner yet, so the panel gives up no room.
    EXPECT_EQ(panel->Inset(), 0);

    Transition("LobbyScreen");
    Tick();
    ASSERT_TRUE(ads.testNetwork->BannerVisible());
    const float room = Torvan::SetPanelByBannerAd::BannerHeight();
    ASSERT_GT(room, 0);
    EXPECT_FLOAT_EQ(panel->Inset(), room);
    // The panel is stretched over the 1920-high canvas, so what it loses in height is exactly the
    // banner's room.
    EXPECT_FLOAT_EQ(screens->GetComponent<Runtime::UiRect>()->RectSize().y, 1920 - room);

    // A popup's scrim: the banner goes while it is open and comes back after; the panel keeps
    // its room meanwhile, so nothing moves under the popup.
    Runtime::GameObject* popup = OpenModalPopup();
    EXPECT_FALSE(ads.testNetwork->BannerVisible());
    EXPECT_FLOAT_EQ(panel->Inset(), room);
    popup->SetActive(false);
    Tick();
    EXPECT_TRUE(ads.testNetwork->BannerVisible());
    // A scrim left open but faded out covers nothing.
    popup->SetActive(true);
    Run(0.1);
    EXPECT_FALSE(ads.testNetwork->BannerVisible());
    // The popup object stays active and only its scrim turns transparent, so the check has to look
    // at the colour and not just at whether the object is active.
    popup->GetComponent<Runtime::Image>()->SetColor(Runtime::Color(0, 0, 0, 0));
    Tick();
    EXPECT_TRUE(ads.testNetwork->BannerVisible());

    // Leaving the lobby ends the banner for good, unlike the popup case, so here the panel takes
    // its room back.
    Transition("GameplayScreen");
    Tick();
    EXPECT_FALSE(ads.testNetwork->BannerVisible());
    EXPECT_EQ(panel->Inset(), 0);
}

// ---- the adapter over the test network -----------------------------------------------------

TEST_F(Ads, WithNoFillNothingShowsLoadsAreRetriedAndThePacingGoesOn) {
    values.testNetwork.fillRate = 0;
    Start(R"({"inters":{"ratio":1,"betweenAds":{"min":5,"max":5},"startOnLoad":true}})");
    // Loads already fail during Start, so the later check compares against this number and not
    // against 0.
    const int failedAtStart = Count("Inter_Request_Failed");
    EXPECT_GE(failedAtStart, 1);
    // One round takes 3 + 0.5 = 3.5 s, so 10 s hold at least two more failures.
    Run(10);
    // Every 3 s (plus the load's own half second) another try.
    EXPECT_GE(Count("Inter_Request_Failed") - failedAtStart, 2);
    LevelStart();
    EXPECT_FALSE(Showing());
    EXPECT_EQ(Count("Ad_Started_Inter"), 1);  // the attempt is recorded
    // No ad was shown, so the 5 s wait between ads does not begin and the next level start may try
    // again at once.
    LevelStart();
    EXPECT_EQ(Count("Ad_Started_Inter"), 2);  // and the timer stays completed
    EXPECT_TRUE(revenue.empty());
    EXPECT_TRUE(bannerRevenue.empty());
}

// Start's 1 s and the 20 s here exceed the 20 s load. The first level start goes on without an ad,
// and the second finds one ready.
TEST_F(Ads, ASlowLoadIsNotWaitedForTheNextOpportunityShowsIt) {
    values.testNetwork.loadLatency = 20;
    Start(R"({"inters":{"ratio":1}})");
    LevelStart();
    EXPECT_FALSE(Showing());
    Run(20);
    LevelStart();
    EXPECT_TRUE(Showing());
}

// A usual amount passes unchanged, one far too large is cut to the cap and reported once, and a
// negative amount or NaN gives no report at all.
TEST_F(Ads, EachImpressionReportsItsRevenueOnceWithinBounds) {
    struct Case {
        const char* name;
        double paid;
        int reports;
        double reported;
    };
    for (const Case& c :
         {Case{"ordinary", 0.004, 1, 0.004}, Case{"absurd", 1e6, 1, Torvan::Advert::kMaxRevenuePerImpression},
          Case{"negative", -3, 0, 0}, Case{"not a number", std::nan(""), 0, 0}}) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh start. The revenue is set after SetUp, because SetUp puts values
        // back to its defaults.
        TearDown();
        SetUp();
        values.testNetwork.interRevenue = c.paid;
        Start(R"({"inters":{"ratio":1}})");
        LevelStart();
        ASSERT_TRUE(Showing());
        CloseTheAd();
        // ASSERT, since the next step reads revenue[0] and must not do so on an empty list.
        ASSERT_EQ(static_cast<int>(revenue.size()), c.reports);
        if (c.reports) {
            EXPECT_DOUBLE_EQ(revenue[0], c.reported);
        }
    }
}

// ---- a network that misbehaves -------------------------------------------------------------

TEST_F(Ads, CallbacksTwiceOrLateRunTheirEffectOnce) {
    auto network = std::make_shared<ScriptedNetwork>();
    Start(R"({"inters":{"ratio":1}})", network);
    // The callbacks carry a unit id, and the adapter reacts to its own, so the test asks the
    // adapter for it.
    const std::string unit = ads.adapter->InterstitialUnit();
    int closed = 0;
    // Called on the facade directly, past the pacing, so no ratio or wait decides whether it
    // shows.
    ads.facade->ShowInterstitialAd([&closed] { ++closed; });
    ASSERT_EQ(network->interShows, 1);
    Platform::AdInfo info;
    info.revenue = 0.01;
    network->events.onAdRevenuePaid(unit, info);
    network->events.onAdRevenuePaid(unit, info);
    network->events.onInterstitialHidden(unit, info);
    network->events.onInterstitialHidden(unit, info);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Count("Ad_Finished_Inter"), 1);
    EXPECT_EQ(revenue.size(), 1u);
    // Revenue of an impression nobody showed is not reported.
    network->events.onAdRevenuePaid(unit, info);
    // A foreign unit id is ignored as well, so the list still holds the one entry.
    network->events.onAdRevenuePaid("some-other-unit", info);
    EXPECT_EQ(revenue.size(), 1u);

    // Rewarded: one showing ends in one of its two callbacks, whatever the order.
    const std::string rv = ads.adapter->RewardedUnit();
    int success = 0, fail = 0;
    auto show = [&] { ads.facade->ShowRewardedAd([&] { ++success; }, [&] { ++fail; }); };
    show();
    // Hidden without a reward ends this showing as a failure; the reward that comes late finds it
    // finished and gives no success.
    network->events.onRewardedHidden(rv, info);  // closed before the reward
    network->events.onRewardReceived(rv, "coins", info);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(fail, 1);
    show();
    // Now the reward comes first and settles the showing as a success. Its repeat and the
    // following hidden event change neither counter.
    network->events.onRewardReceived(rv, "coins", info);
    network->events.onRewardReceived(rv, "coins", info);
    network->events.onRewardedHidden(rv, info);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(fail, 1);
    // With nothing ready the failure callback runs at once, without any event from the network, so
    // a caller is not left waiting.
    network->rewardedReady = false;
    show();
    EXPECT_EQ(fail, 2);  // "No Video Loaded"
}

// Start-up must not depend on the network's answer: the facade is initialised anyway, and each of
// the three level starts is recorded as an attempt though nothing shows.
TEST_F(Ads, ANetworkThatNeverAnswersLeavesTheGameGoing) {
    values.testNetwork.neverAnswer = true;
    Start(R"({"inters":{"ratio":1},"banners":{"transitions":[{"to":"LobbyScreen"}]}})");
    EXPECT_EQ(ads.facade->Status(), Torvan::ControllerStatus::Initialized);
    for (int i = 0; i < 3; ++i) {
        LevelStart();
        Transition("LobbyScreen");
        Run(5);
    }
    EXPECT_FALSE(Showing());
    EXPECT_FALSE(ads.testNetwork->BannerVisible());
    EXPECT_EQ(Count("Ad_Started_Inter"), 3);
}

// ---- consent -------------------------------------------------------------------------------

TEST_F(Ads, ConsentIsAskedOnceAfterLoadingAndAdsStartAgainWithTheAnswer) {
    // Nothing is stored yet, so the ads start once before the question is answered and once more
    // with the answer.
    Start(R"({"inters":{"ratio":1}})", nullptr, /*answered=*/false);
    EXPECT_EQ(ads.facade->Initialisations(), 1);
    EXPECT_EQ(ads.consent->Popup(), nullptr);  // not before loading is complete
    TorvanCommon::SetLoadingComplete(true);
    Run(Torvan::AdController::kConsentPause + 0.1);  // what loading's end opens comes first
    ASSERT_NE(ads.consent->Popup(), nullptr);
    Tick();
    auto* decline = FindButton("Consent Decline Button");
    ASSERT_NE(decline, nullptr);
    decline->onClick.Invoke();
    Run(1.0);
    EXPECT_EQ(ads.consent->Popup(), nullptr);
    EXPECT_TRUE(Torvan::Prefs::GetBool("HasSeenGDPR"));
    EXPECT_FALSE(Torvan::Prefs::GetBool("ConsentedGDPR"));
    // The default of true is what a missing key would give, so only a stored false passes this
    // check.
    EXPECT_FALSE(Torvan::Prefs::GetBool("TargettedAdsEnabled", true));
    EXPECT_EQ(ads.facade->Initialisations(), 2);
    EXPECT_FALSE(ads.testNetwork->Consent());
    LevelStart();
    EXPECT_TRUE(Showing());  // ads work after the answer

    // The settings switch turns the answer over; the network hears it at its next start.
    EXPECT_TRUE(ads.consent->ToggleConsent());
    EXPECT_TRUE(Torvan::Prefs::GetBool("ConsentedGDPR"));

    // The next start: same device, no question.
    scene.reset();
    // Resets the shared state as a new process would have it, but not the preferences, so the
    // stored answer is still there. The listeners have to be connected again after the hub reset.
    TorvanCommon::ResetForTests();
    TorvanEvents::ResetForTests();
    Runtime::ResetHubs();
    Listen();
    // Again with answered false: if Start wrote the answer itself, this run could not show that it
    // was remembered.
    Start(R"({"inters":{"ratio":1}})", nullptr, /*answered=*/false);
    TorvanCommon::SetLoadingComplete(true);
    Run(1.0);
    EXPECT_EQ(ads.consent->Popup(), nullptr);
    // With no question asked there is no second start. The consent turned on by the switch reaches
    // the network in this first one.
    EXPECT_EQ(ads.facade->Initialisations(), 1);
    EXPECT_TRUE(ads.testNetwork->Consent());
    EXPECT_TRUE(Torvan::Prefs::GetBool("TargettedAdsEnabled"));
}

// The pause before the question counts from the moment the last popup is gone, not from the end of
// loading: 3 s under the welcome popup do not bring it up.
TEST_F(Ads, TheConsentQuestionWaitsForThePopupsTheStartOpensFirst) {
    Start(R"({"banners":{"transitions":[{"to":"LobbyScreen"}]}})", nullptr, /*answered=*/false);
    Transition("LobbyScreen");
    Runtime::GameObject* welcome = OpenModalPopup();  // what a first start greets the player with
    TorvanCommon::SetLoadingComplete(true);
    Run(3);
    EXPECT_EQ(ads.consent->Popup(), nullptr);
    EXPECT_FALSE(ads.testNetwork->BannerVisible());

    welcome->SetActive(false);
    Tick();
    EXPECT_FALSE(ads.testNetwork->BannerVisible());  // nor in the moment before the question
    Run(Torvan::AdController::kConsentPause + 0.1);
    ASSERT_NE(ads.consent->Popup(), nullptr);
    EXPECT_FALSE(ads.testNetwork->BannerVisible());  // the question is a modal popup too
    FindButton("Consent Accept Button")->onClick.Invoke();
    Run(1.0);
    EXPECT_EQ(ads.consent->Popup(), nullptr);
    EXPECT_TRUE(ads.testNetwork->Consent());
    // The lobby was entered before the answer, and the ads started again since. The banner still
    // appears, without a new transition.
    EXPECT_TRUE(ads.testNetwork->BannerVisible());
}

}  // namespace
