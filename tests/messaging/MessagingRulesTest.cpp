// The message rules: which message shows at which transition, the recurring thresholds, the
// one-time conditions, with statistics switched off (this build) and on.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeCloud.h"
#include "framework/Prefs.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "framework/support/FrameworkReset.h"
#include "messaging/PlayerStats.h"
#include "messaging/TorvanMessaging.h"

namespace {

using Torvan::TorvanCommon;
using Torvan::TorvanEvents;
using Torvan::Messaging::Message;
using Torvan::Messaging::TorvanMessaging;

using MessagingTest::kMessagesLambda;

// Runs the rules without a scene or popups: ShowMessage is caught and the guid noted, while time,
// statistics and backend replies come from the test.
class MessagingRules : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::ResetAll();
        // Needed because the table tests call TearDown and SetUp again on the same fixture object,
        // where the test framework would build a new one. The statistics map and the time are not
        // put back here and keep their values between rows.
        shown.clear();
        cloud = std::make_shared<MessagingTest::FakeCloud>();
        TorvanCommon::SetServerInterface(cloud);
        shownConnection =
            TorvanMessaging::ShowMessage.Connect([this](const Message& m) { shown.push_back(m.guid); });
        // A statistic missing from the map reads 0. The -1 that some cases count on comes from
        // TorvanCommon, which answers it without asking this function while statistics are
        // switched off.
        TorvanCommon::StatValue = [this](const std::string& prop) {
            auto it = stats.find(prop);
            return it == stats.end() ? 0.0f : it->second;
        };
        // A statistic whose name begins with this prefix counts for the current run, and the
        // thresholds treat it differently from a lifetime one.
        TorvanCommon::StatsSessionPrefix = [] { return std::string("session_"); };
    }
    void TearDown() override {
        shownConnection.Disconnect();
        TestSupport::ResetAll();
    }
    // Starts the rules at `location` and answers the poll with `messages`.
    void Start(const std::string& messages, const std::string& settings = "{}",
               const std::string& location = "LobbyScreen") {
        // The order matters. The location is recorded before Init so that the rules begin there,
        // and it is the arrival of the settings after Init that sends the poll.
        TorvanEvents::RecordTransition(location);
        TorvanMessaging::Init(60, [this] { return now; });
        TorvanCommon::SetGameSettings(settings);
        // The list poll is the call to this endpoint without an op. Exactly one must be waiting,
        // or the reply below would answer something else.
        ASSERT_EQ(cloud->Count(kMessagesLambda), 1);
        cloud->Reply("{\"messages\":" + messages + "}");
    }
    std::vector<std::string> Pending() const {
        std::vector<std::string> out;
        for (const auto& m : TorvanMessaging::PendingMessages()) out.push_back(m.guid);
        return out;
    }

    TestSupport::FrameworkState state;
    std::shared_ptr<MessagingTest::FakeCloud> cloud;
    std::vector<std::string> shown;
    std::map<std::string, float> stats;
    // In the same unit as the interval given to Init. The lambda reads this member at each call,
    // so adding to it moves the clock of the rules.
    double now = 10;
    Runtime::Connection shownConnection;
};

// One row: what the backend sends, a walk through the screens, and what must show. The expected
// list is complete, so a showing too many fails as well as one too few.
struct TransitionCase {
    const char* name;
    const char* messages;
    const char* settings;
    std::vector<const char*> transitions;  // the destinations in order, from "LobbyScreen"
    std::vector<std::string> shown;        // what showed, in order
};

// Statistics switched off (as this build ships): messages are never set up, so no "init" test
// runs and the transition test sees the messages as received.
TEST_F(MessagingRules, TransitionTableWithStatisticsOff) {
    // One message at most shows per transition, and one that is not recurring shows once: in the
    // first row "one" takes GameScreen, "two" takes the lobby, and the third move shows nothing.
    // With statistics off a filter compares -1, so "> 0" fails and "< 0" holds. -1 also differs
    // from 3, yet "!-" is the operator that says so. A message without a location list fits any
    // move, while an empty list fits none.
    const std::vector<TransitionCase> cases = {
        {"lower priority wins, the other waits",
         R"([{"guid":"two","priority":2},{"guid":"one","priority":1}])",
         "{}",
         {"GameScreen", "LobbyScreen", "GameScreen"},
         {"one", "two"}},
        {"a tie goes to the earlier message",
         R"([{"guid":"first","priority":1},{"guid":"second","priority":1}])",
         "{}",
         {"GameScreen"},
         {"first"}},
        {"any into the lobby",
         R"([{"guid":"m","priority":1,"locations":[{"from":"any","to":"LobbyScreen"}]}])",
         "{}",
         {"GameScreen", "LobbyScreen"},
         {"m"}},
        {"an exact pair",
         R"([{"guid":"m","locations":[{"from":"NextLevelPopup","to":"LobbyScreen"}]}])",
         "{}",
         {"GameScreen", "LobbyScreen", "NextLevelPopup", "LobbyScreen"},
         {"m"}},
        {"an empty location list never shows",
         R"([{"guid":"m","locations":[]}])",
         "{}",
         {"GameScreen", "LobbyScreen"},
         {}},
        {"a forbidden destination shows nothing",
         R"([{"guid":"m"}])",
         R"({"forbiddenMessageLocations":["GameScreen"]})",
         {"GameScreen", "LobbyScreen"},
         {"m"}},
        {"a filter compares -1",
         R"([{"guid":"m","filters":[{"prop":"totalMoneySpent","op":">","value":0}]}])",
         "{}",
         {"GameScreen"},
         {}},
        {"a filter that -1 passes",
         R"([{"guid":"m","filters":[{"prop":"totalMoneySpent","op":"<","value":0}]}])",
         "{}",
         {"GameScreen"},
         {"m"}},
        {"!= never holds, !- is not-equal",
         R"([{"guid":"ne","priority":1,"filters":[{"prop":"x","op":"!=","value":3}]},
             {"guid":"nm","priority":2,"filters":[{"prop":"x","op":"!-","value":3}]}])",
         "{}",
         {"GameScreen", "LobbyScreen"},
         {"nm"}},
        {"an unmet one-time condition from the backend",
         R"([{"guid":"m","conditions":[{"ConditionMet":false,"prop":"wins","value":3}]}])",
         "{}",
         {"GameScreen"},
         {}},
        {"a met one-time condition from the backend",
         R"([{"guid":"m","conditions":[{"ConditionMet":true,"prop":"wins","value":3}]}])",
         "{}",
         {"GameScreen", "LobbyScreen"},
         {"m"}},
        {"recurring rules without thresholds show at matching transitions up to their maximum",
         R"([{"guid":"r","recurringConditions":{"seen":0,"maxTimesToShow":2,"currentThresholdLevel":0,
             "conditions":[{"startsOn":5,"repeatsEvery":5,"prop":"wins"}]}},
             {"guid":"next","priority":1}])",
         "{}",
         {"GameScreen", "LobbyScreen", "GameScreen", "LobbyScreen"},
         {"r", "r", "next"}},
        {"recurring, seen once before, shows once more",
         R"([{"guid":"r","recurringConditions":{"seen":1,"maxTimesToShow":2,"currentThresholdLevel":0,
             "conditions":[{"startsOn":5,"repeatsEvery":5,"prop":"wins"}]}}])",
         "{}",
         {"GameScreen", "LobbyScreen"},
         {"r"}},
        {"recurring and already seen enough: never",
         R"([{"guid":"r","recurringConditions":{"seen":2,"maxTimesToShow":2,"currentThresholdLevel":0,
             "conditions":[{"startsOn":5,"repeatsEvery":5,"prop":"wins"}]}}])",
         "{}",
         {"GameScreen", "LobbyScreen"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is reset by hand for each row so that pending messages cannot leak into the
        // next one. The test framework itself calls SetUp before the first row and TearDown after
        // the last.
        TearDown();
        SetUp();
        Start(c.messages, c.settings);
        EXPECT_TRUE(shown.empty()) << "nothing shows before a transition when statistics are off";
        EXPECT_TRUE(state.Logged("Waiting for stats to be set"));
        // Showings of a recurring message add to the "seen" it arrived with. With 0 seen and a
        // maximum of 2 it takes the first two moves and leaves the third to "next"; with 1 seen it
        // has one showing left, and with 2 none.
        for (const char* to : c.transitions) TorvanEvents::RecordTransition(to);
        EXPECT_EQ(shown, c.shown);
    }
}

// The switch blocks the first move and the destination blocks the second. Neither uses the message
// up, so it shows at the third move and leaves the pending list then.
TEST_F(MessagingRules, ClearedSwitchAndForbiddenLocationKeepMessagesPending) {
    Start(R"([{"guid":"m"}])", R"({"forbiddenMessageLocations":["Shop"]})");
    TorvanCommon::CanShowMessages = false;
    TorvanEvents::RecordTransition("GameScreen");
    TorvanCommon::CanShowMessages = true;
    TorvanEvents::RecordTransition("Shop");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Pending(), std::vector<std::string>{"m"});
    TorvanEvents::RecordTransition("LobbyScreen");
    EXPECT_EQ(shown, std::vector<std::string>{"m"});
    EXPECT_TRUE(Pending().empty());
}

// One row for a rule that starts on 5 and repeats every 5, with at most three showings. seen and
// level are what the message arrives with; threshold, levelAfter and met are what set-up must make
// of them, and they are not checked in an exhausted row.
struct ThresholdCase {
    const char* name;
    float value;  // the statistic now
    const char* prop;
    int seen;
    int level;
    bool exhausted;
    float threshold;
    int levelAfter;
    bool met;
};

// Statistics on: the recurring thresholds a message gets at set-up.
TEST_F(MessagingRules, RecurringThresholdsWithStatisticsOn) {
    TorvanCommon::SetStatsEnabledForTests(true);
    // Thresholds lie at 5 + 5 x level: 5, 10, 15, 20. A lifetime value moves the level past each
    // threshold it has reached, so 7 waits for 10, and 10, being equal to one, waits for 15.
    // Exhaustion begins at 5 + (5 x 3 - 1) = 19, which is why 18.5 still waits for 20. A per-run
    // value does not move the level: 100 with level 1 still waits for 10.
    const std::vector<ThresholdCase> cases = {
        {"below the start", 0, "wins", 0, 0, false, 5, 0, false},
        {"the start already passed", 7, "wins", 0, 0, false, 10, 1, false},
        {"exactly on a threshold", 10, "wins", 0, 0, false, 15, 2, false},
        {"level taken from seen", 0, "wins", 1, 0, false, 10, 1, false},
        {"just below exhaustion", 18.5f, "wins", 0, 0, false, 20, 3, false},
        {"exhausted", 19, "wins", 0, 0, true, 0, 0, false},
        {"a per-run statistic starts from zero", 100, "session_wins", 0, 1, false, 10, 1, false},
        {"a per-run threshold at or below zero is met", 0, "session_wins", 0, 0, false, 5, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stats[c.prop] = c.value;
        Message message;
        message.guid = "r";
        // In order: times seen, the maximum of 3, the level, and one rule with its start, its
        // repeat and its statistic.
        message.recurringConditions = Torvan::Messaging::RecurringMessageCondition{
            c.seen, 3, c.level, {Torvan::Messaging::RecurringMessageConditionRule{5, 5, c.prop}}};
        TorvanMessaging::SetRecurringConditions(message);
        // Exhaustion is recorded by raising seen to the maximum, so there are no thresholds to
        // check. Leaving early also skips the clearing of the statistics, which the following rows
        // do not notice because they read another name.
        if (c.exhausted) {
            EXPECT_EQ(message.recurringConditions->seen, 3);
            continue;
        }
        ASSERT_TRUE(message.currentRecurringConditions);
        ASSERT_EQ(message.currentRecurringConditions->size(), 1u);
        EXPECT_FLOAT_EQ((*message.currentRecurringConditions)[0].value, c.threshold);
        EXPECT_EQ((*message.currentRecurringConditions)[0].ConditionMet, c.met);
        EXPECT_EQ(message.recurringConditions->currentThresholdLevel, c.levelAfter);
        stats.clear();
    }
    // A rule that does not repeat has one threshold: passing it must not step on for ever.
    stats["wins"] = 7;
    Message once;
    once.recurringConditions = Torvan::Messaging::RecurringMessageCondition{
        0, 3, 0, {Torvan::Messaging::RecurringMessageConditionRule{5, 0, "wins"}}};
    TorvanMessaging::SetRecurringConditions(once);
    EXPECT_EQ(once.recurringConditions->seen, 3) << "7 >= 5 + (0 x 3 - 1): exhausted";
    // The limit worked out for this rule is 5 + (0 x 3 - 1) = 4, and 3.5 lies under it, so the
    // rule is not exhausted and waits on its single threshold.
    stats["wins"] = 3.5f;
    Message below = once;
    // The copy carries the seen count of 3 that marked the original as exhausted, so it has to be
    // put back before set-up runs again.
    below.recurringConditions->seen = 0;
    TorvanMessaging::SetRecurringConditions(below);
    EXPECT_FLOAT_EQ((*below.currentRecurringConditions)[0].value, 5);
    stats.clear();
    // A per-run rule whose first threshold is zero is met at once.
    Message zero;
    zero.recurringConditions = Torvan::Messaging::RecurringMessageCondition{
        0, 3, 0, {Torvan::Messaging::RecurringMessageConditionRule{0, 2, "session_wins"}}};
    TorvanMessaging::SetRecurringConditions(zero);
    // A count that starts at 0 cannot rise across a threshold of 0, so without this the message
    // would wait for a crossing that does not come.
    EXPECT_TRUE((*zero.currentRecurringConditions)[0].ConditionMet);
    // Statistics off (should a message be set up anyway): every statistic reads -1, below any start.
    TorvanCommon::SetStatsEnabledForTests(false);
    Message off;
    off.recurringConditions = Torvan::Messaging::RecurringMessageCondition{
        0, 3, 0, {Torvan::Messaging::RecurringMessageConditionRule{5, 5, "wins"}}};
    TorvanMessaging::SetRecurringConditions(off);
    // At -1 no threshold counts as passed, so the message waits on the first one.
    EXPECT_FLOAT_EQ((*off.currentRecurringConditions)[0].value, 5);
    EXPECT_TRUE(state.Logged("USE_STATS Not defined when trying to Get current stats value"));
}

// Statistics on, end to end: set-up waits for the statistics, runs the "init" test, and the
// recurring message shows each time its statistic crosses the next threshold, up to its maximum.
TEST_F(MessagingRules, StatisticsOnRecurringMessageFollowsItsThresholds) {
    TorvanCommon::SetStatsEnabledForTests(true);
    // Already past the first threshold of 5, so set-up puts the recurring message on 10 and not on
    // 5.
    stats["wins"] = 7;
    Start(R"([{"guid":"r","locations":[{"from":"any","to":"LobbyScreen"}],
               "recurringConditions":{"seen":0,"maxTimesToShow":2,"currentThresholdLevel":0,
               "conditions":[{"startsOn":5,"repeatsEvery":5,"prop":"wins"}]}},
              {"guid":"once","priority":3,"locations":[{"from":"init","to":"LobbyScreen"}]}])");
    // The messages have arrived but the statistics have not, so set-up and its "init" test are
    // still waiting for OnStatsSet.
    EXPECT_TRUE(shown.empty());
    // Raised before the signal, so that a listener looking at the flag finds it set.
    TorvanCommon::GotStats = true;
    TorvanCommon::OnStatsSet.Invoke();
    TorvanCommon::OnStatsSet.Invoke();  // set up once only
    EXPECT_EQ(shown, std::vector<std::string>{"once"}) << "the init test at the current location";
    TorvanEvents::RecordTransition("GameScreen");
    TorvanEvents::RecordTransition("LobbyScreen");
    EXPECT_EQ(shown.size(), 1u) << "threshold 10 not reached yet";
    stats["wins"] = 10;
    // The arguments are the name, the old value and the new one. Going from 9 to 10 reaches the
    // threshold and marks the condition met, and it stays met until a move fits: GameScreen is not
    // in the locations, so the message shows at the lobby after it.
    TorvanCommon::OnStatValueIncreased.Invoke("wins", 9, 10);
    TorvanEvents::RecordTransition("GameScreen");
    EXPECT_EQ(shown.size(), 1u) << "not an allowed destination";
    TorvanEvents::RecordTransition("LobbyScreen");
    EXPECT_EQ(shown, (std::vector<std::string>{"once", "r"}));
    stats["wins"] = 14;
    // After the first showing the message waits on 5 + 5 x 2 = 15, and a rise from 10 to 14 stops
    // short of that.
    TorvanCommon::OnStatValueIncreased.Invoke("wins", 10, 14);
    TorvanEvents::RecordTransition("GameScreen");
    TorvanEvents::RecordTransition("LobbyScreen");
    EXPECT_EQ(shown.size(), 2u) << "the next threshold is 15";
    stats["wins"] = 15;
    // This rise reaches 15. The showing that follows is the second of two, so the message then
    // leaves the pending list.
    TorvanCommon::OnStatValueIncreased.Invoke("wins", 14, 15);
    TorvanEvents::RecordTransition("GameScreen");
    TorvanEvents::RecordTransition("LobbyScreen");
    EXPECT_EQ(shown, (std::vector<std::string>{"once", "r", "r"}));
    EXPECT_TRUE(Pending().empty()) << "shown its maximum number of times";
}

// A message with several filters shows only when every one of them holds (the mean spend is
// the money spent over the purchases).
TEST_F(MessagingRules, SeveralFiltersMustAllHold) {
    const char* message = R"([{"guid":"m","locations":[{"from":"any","to":"LobbyScreen"}],
        "filters":[{"prop":"totalMoneySpent","op":">","value":5},
                   {"prop":"totalPurchaseCount","op":">=","value":2},
                   {"prop":"meanSpend","op":"<","value":10}]}])";
    // The mean is worked out from the other two statistics: 12 / 2 = 6 passes and 30 / 2 = 15 does
    // not. The second, third and fourth rows each break exactly one filter, so a rule that skipped
    // any of the three would be caught.
    const struct {
        const char* what;
        float spent, purchases;
        bool shown;
    } cases[] = {
        {"all three hold", 12, 2, true},
        {"the spend is too low", 4, 2, false},
        {"too few purchases", 8, 1, false},
        {"the mean spend is too high", 30, 2, false},
        {"none holds", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh start for each row; without it a message left pending by a row that shows
        // nothing would still be there in the next.
        TearDown();
        SetUp();
        TorvanCommon::SetStatsEnabledForTests(true);
        stats["totalMoneySpent"] = c.spent;
        stats["totalPurchaseCount"] = c.purchases;
        Start(message);
        TorvanEvents::RecordTransition("GameScreen");
        TorvanEvents::RecordTransition("LobbyScreen");
        EXPECT_EQ(shown, c.shown ? std::vector<std::string>{"m"} : std::vector<std::string>{});
    }
}

TEST_F(MessagingRules, OneTimeConditionMustBeCrossedUpwards) {
    TorvanCommon::SetStatsEnabledForTests(true);
    // The statistics count as ready before the messages arrive, so nothing here has to raise
    // OnStatsSet.
    TorvanCommon::GotStats = true;
    Start(R"([{"guid":"m","locations":[{"from":"any","to":"LobbyScreen"}],
               "conditions":[{"ConditionMet":false,"prop":"totalPurchaseCount","value":10}]}])");
    // A rise from 10 to 11 begins on the threshold and not below it, so it is no crossing, while 9
    // to 10 further down is one. The values in the signal decide this; the statistics map stays
    // empty in this test.
    TorvanCommon::OnStatValueIncreased.Invoke("totalPurchaseCount", 10, 11);
    TorvanEvents::RecordTransition("GameScreen");
    TorvanEvents::RecordTransition("LobbyScreen");
    EXPECT_TRUE(shown.empty());
    TorvanCommon::OnStatValueIncreased.Invoke("totalPurchaseCount", 9, 10);
    EXPECT_TRUE(state.Logged("condition met: True"));
    TorvanEvents::RecordTransition("GameScreen");
    TorvanEvents::RecordTransition("LobbyScreen");
    EXPECT_EQ(shown, std::vector<std::string>{"m"});
}

TEST_F(MessagingRules, BadRepliesAndPolling) {
    // A message of the wrong shape is left out; the others stay.
    Start(R"([{"guid":"bad","locations":"LobbyScreen"},{"guid":"bad2","conditions":[{"value":"x"}]},
              {"guid":"good"}])");
    // "bad" has text where a list of locations belongs, and "bad2" has text where a condition
    // needs a number.
    EXPECT_EQ(Pending(), std::vector<std::string>{"good"});
    EXPECT_TRUE(state.Logged("Message left out, it cannot be read: bad"));
    // The settings arriving again inside the poll interval do not poll again; after it they do.
    TorvanCommon::SetGameSettings("{}");
    EXPECT_EQ(cloud->Count(kMessagesLambda), 1);
    // One more than the interval of 60. Time passing sends nothing by itself; the next arrival of
    // the settings does.
    now += 61;
    TorvanCommon::SetGameSettings("{}");
    EXPECT_EQ(cloud->Count(kMessagesLambda), 2);
    cloud->Fail("boom");
    EXPECT_TRUE(state.Logged("Error retrieveing messages: boom"));
    EXPECT_EQ(Pending(), std::vector<std::string>{"good"}) << "a failed poll keeps what is pending";
    now += 61;
    TorvanCommon::SetGameSettings("{}");
    // An empty list is a proper answer, logged differently from a failure.
    cloud->Reply("{\"messages\":[]}");
    EXPECT_TRUE(state.Logged("No pending messages"));
    now += 61;
    TorvanCommon::SetGameSettings("{}");
    // Text that is not JSON is logged as a failed poll is, and no exception reaches the caller.
    cloud->Reply("not json");
    EXPECT_TRUE(state.Logged("Error retrieveing messages: The reply cannot be read"));
}

TEST_F(MessagingRules, FetchByIdShowsWithoutRulesAndAlwaysHidesTheLoadingPopup) {
    // Counts shows minus hides, so a show without its hide is left as 1 and a hide too many would
    // give -1.
    int loading = 0;
    auto show = TorvanCommon::ShowLoading.Connect([&] { ++loading; });
    auto hide = TorvanCommon::HideLoading.Connect([&] { --loading; });
    // An empty id is ignored before anything is sent.
    TorvanMessaging::GetMessageByGUID("");
    EXPECT_TRUE(cloud->requests.empty());
    // Before the first check the id waits; the check fetches it.
    TorvanMessaging::Init(60, [this] { return now; });
    TorvanCommon::OnMessageData.Invoke("push-1");
    EXPECT_EQ(cloud->Count(kMessagesLambda, "get"), 0);
    TorvanCommon::SetGameSettings(R"({"forbiddenMessageLocations":["GameScreen"]})");
    ASSERT_EQ(cloud->Count(kMessagesLambda, "get"), 1);
    // The list poll goes out before the fetch, so the fetch is the last request, and the replies
    // below answer the list first.
    EXPECT_EQ(cloud->requests.back().body["guid"], "push-1");
    cloud->Reply(R"({"messages":[]})");  // the list poll
    cloud->Reply(R"({"messages":[{"guid":"push-1","locations":[]}]})");
    EXPECT_EQ(shown, std::vector<std::string>{"push-1"}) << "no location test for a fetched message";
    EXPECT_EQ(loading, 1) << "the popup controller hides it when it shows";
    // Put back by hand, since there is no popup controller in this test to hide the loading popup.
    loading = 0;
    // After the check: fetched at once, unless the current location is forbidden.
    TorvanEvents::RecordTransition("GameScreen");
    // Dropped and not kept for later: the move to the lobby below sends nothing for it, and the
    // count reaches 2 with "push-3" alone.
    TorvanCommon::OnMessageData.Invoke("push-2");
    EXPECT_EQ(cloud->Count(kMessagesLambda, "get"), 1);
    TorvanEvents::RecordTransition("LobbyScreen");
    TorvanCommon::OnMessageData.Invoke("push-3");
    ASSERT_EQ(cloud->Count(kMessagesLambda, "get"), 2);
    cloud->Reply(R"({"messages":[]})");
    EXPECT_EQ(loading, 0) << "an empty reply hides the loading popup";
    TorvanCommon::OnMessageData.Invoke("push-4");
    cloud->Fail("gone");
    EXPECT_EQ(loading, 0);
    EXPECT_EQ(shown.size(), 1u);
}

}  // namespace

namespace {

using Torvan::Messaging::PlayerStats;

// Our statistics source: off, it provides nothing and the hub answers -1; on, it counts wins from
// the analytics events, keeps lifetime values in local storage and per-run ones in memory, and a
// message waiting on a win threshold shows once the threshold is crossed.
TEST_F(MessagingRules, PlayerStatsCountWinsOnlyWhenSwitchedOn) {
    // The fixture's own statistics source is taken out, so the answers below come from PlayerStats
    // or from the hub's default.
    TorvanCommon::StatValue = nullptr;
    TorvanCommon::StatsSessionPrefix = nullptr;
    PlayerStats::Start();
    EXPECT_FALSE(TorvanCommon::GotStats);
    // An event of this name at this location is what counts as one win. With statistics off it
    // changes nothing.
    TorvanEvents::RecordEvent(std::string("NextLevelPopup"), std::string("Sat_Collected"));
    EXPECT_FLOAT_EQ(TorvanCommon::GetCurrentStatValue("levelsWon"), -1);
    EXPECT_FALSE(TorvanCommon::GetStatsSessionPrefix());

    TorvanCommon::SetStatsEnabledForTests(true);
    // A lifetime value is stored under the statistic's name with "stat_" in front. The 4 stored
    // here and one win make 5, which crosses the first message's threshold, while the per-run
    // count goes from 0 to 1 and crosses the second's.
    Torvan::Prefs::SetFloat("stat_levelsWon", 4);  // from earlier runs
    // This is the fixture's helper and not PlayerStats::Start, so the messages arrive first and
    // the statistics become ready after them.
    Start(R"([{"guid":"fifth-win","locations":[{"from":"any","to":"LobbyScreen"}],
               "conditions":[{"ConditionMet":false,"prop":"levelsWon","value":5}]},
              {"guid":"first-win-this-run","priority":2,"locations":[{"from":"any","to":"LobbyScreen"}],
               "conditions":[{"ConditionMet":false,"prop":"session_levelsWon","value":1}]}])");
    PlayerStats::Start();
    EXPECT_TRUE(TorvanCommon::GotStats);
    EXPECT_EQ(TorvanCommon::GetStatsSessionPrefix(), std::optional<std::string>("session_"));
    // Loading the stored 4 is not a win and stays under 5, so neither condition is met by starting
    // up.
    EXPECT_TRUE(shown.empty()) << "no threshold crossed yet";
    TorvanEvents::RecordEvent(std::string("NextLevelPopup"), std::string("Sat_Collected"));
    EXPECT_FLOAT_EQ(TorvanCommon::GetCurrentStatValue("levelsWon"), 5);
    EXPECT_FLOAT_EQ(TorvanCommon::GetCurrentStatValue("session_levelsWon"), 1);
    // The new total is in storage as soon as the win is counted, so a later run would go on from
    // 5.
    EXPECT_FLOAT_EQ(Torvan::Prefs::GetFloat("stat_levelsWon"), 5);
    // Both conditions are met by the same win, but a transition shows one message. The first
    // arrival in the lobby takes "fifth-win", GameScreen fits neither, and the second arrival
    // takes the message with priority 2.
    TorvanEvents::RecordTransition("LobbyScreen");
    TorvanEvents::RecordTransition("GameScreen");
    TorvanEvents::RecordTransition("LobbyScreen");
    EXPECT_EQ(shown, (std::vector<std::string>{"fifth-win", "first-win-this-run"}));
}

}  // namespace
