// Analytics: locations and transitions, the event record, and the backend sender's batching,
// immediate sends, periodic sends and the batch cached across runs.
#include <gtest/gtest.h>

#include "framework/Prefs.h"
#include "framework/TorvanAWS.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "framework/support/FrameworkReset.h"

using namespace Torvan;

namespace {

// Records what reaches the cloud functions.
class RecordingLambda final : public IServerFunctions {
public:
    // One Dispatch call, with its body already parsed so that tests can look at single fields. The
    // second string argument and the reply callback are dropped.
    struct Sent {
        std::string function;
        nlohmann::json body;
        Qualifier qualifier;
    };
    std::vector<Sent> sent;
    ServerRequestType ServerFunctionType() const override { return ServerRequestType::AWS; }
    void Dispatch(const std::string& endpoint, const std::string&, const std::string& body,
                  std::function<void(const ServerReply&)>, const Qualifier& qualifier) override {
        // A body that is not valid JSON throws here instead of being recorded. The reply callback
        // is never called, so the sender gets no answer to any send in these tests.
        sent.push_back({endpoint, nlohmann::json::parse(body), qualifier});
    }
    // Descriptions per send: one list per call.
    std::vector<std::vector<std::string>> Batches() const {
        // A body with an "events" list is a batch and gives one list of names; any other body is a
        // single event and gives a list of one. A lone "Early" followed by a batch of "One" and
        // "Two" becomes {{"Early"}, {"One", "Two"}}, so the result shows both the order and the
        // grouping of sends.
        std::vector<std::vector<std::string>> out;
        for (const auto& s : sent) {
            std::vector<std::string> names;
            if (s.body.contains("events")) {
                // The conversion to a string throws on a null description, so this helper only
                // suits events recorded with one.
                for (const auto& e : s.body["events"]) names.push_back(e["eventDescription"]);
            } else {
                names.push_back(s.body["eventDescription"]);
            }
            out.push_back(names);
        }
        return out;
    }

protected:
    bool ErrorCallbackOnSuccess() const override { return true; }
};

// Runs each test on fresh process-wide state, with the recorder in place of the cloud and a clock
// that moves only when the test moves it. Time-dependent sends are therefore exact to the
// millisecond.
class Events : public ::testing::Test {
protected:
    void SetUp() override {
        TorvanCommon::SetServerInterface(lambda);
        // Reads the member at every call, so adding to `now` in a test is enough to move the
        // sender's time.
        TorvanAWS::Now = [this] { return now; };
    }
    void TearDown() override {
        // The function set in SetUp holds a pointer to this fixture. It has to be replaced before
        // the fixture goes, or a later call would read a destroyed object.
        TorvanAWS::Now = [] {
            return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
        };
    }
    // The argument is pasted in as it stands, so it must be a JSON value itself:
    // {"sendInterval":10} becomes {"awsEventSettings":{"sendInterval":10}}.
    void Settings(const std::string& awsEventSettings) {
        TorvanCommon::SetGameSettings(R"({"awsEventSettings":)" + awsEventSettings + "}");
    }

    // Declared first so that the reset happens before the other members are made and before SetUp
    // installs the recorder and the clock; its destructor, which resets again, runs last.
    TestSupport::FrameworkState state;
    std::shared_ptr<RecordingLambda> lambda = std::make_shared<RecordingLambda>();
    // A fixed moment 18250 days after the clock's epoch, far later than MinDateTime, so a first
    // periodic send is already due.
    DateTime now = DateTime{std::chrono::hours(24 * 365 * 50)};
};

using Batches = std::vector<std::vector<std::string>>;

TEST_F(Events, TransitionsMoveTheLocations) {
    std::vector<std::string> heard;
    TorvanEvents::SubscribeToTransition([&](const OptText& to, const OptText& from) {
        heard.push_back(to.value_or("null") + "<-" + from.value_or("null"));
    });
    std::vector<EventData> events;
    TorvanEvents::Subscribe([&](const EventData& e) { events.push_back(e); });

    TorvanEvents::RecordEventFromCurrentLocation(std::string("Boot"));  // no location yet
    TorvanEvents::RecordTransition(std::string("B"));
    TorvanEvents::RecordTransition(std::string("A"));
    EXPECT_EQ(TorvanEvents::LastRecordedLocation(), "A");
    EXPECT_EQ(TorvanEvents::PreviousLocation(), "B");
    TorvanEvents::RecordEvent(std::string("A"), std::string("Tap"));  // same location: previous stays
    EXPECT_EQ(TorvanEvents::PreviousLocation(), "B");
    // Goes from A to the previous location B and makes A the previous one, so the pair is swapped
    // rather than popped from a history.
    TorvanEvents::RecordBackTransition();
    EXPECT_EQ(TorvanEvents::LastRecordedLocation(), "B");
    EXPECT_EQ(TorvanEvents::PreviousLocation(), "A");

    // Three entries for five recorded events: "Boot" and "Tap" are plain events and do not reach
    // the transition listeners.
    EXPECT_EQ(heard, (std::vector<std::string>{"B<-null", "A<-B", "B<-A"}));
    // In order: Boot, the transitions to B and to A, Tap, and the transition back to B. Each
    // transition is an event too, with the new location in `location` and the one it came from in
    // `eventDescription2`.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_FALSE(events[0].location);
    EXPECT_EQ(events[2].location, "A");
    EXPECT_EQ(events[2].eventDescription, "Transition");
    EXPECT_EQ(events[2].eventDescription2, "B");
    EXPECT_EQ(events[4].eventDescription2, "A");
    // Each location is listed once, in order of first use. The absent one comes from "Boot", and
    // neither the tap in A nor the return to B adds an entry.
    EXPECT_EQ(TorvanCommon::SessionLocations(), (std::vector<OptText>{std::nullopt, "B", "A"}));
}

TEST_F(Events, ABackTransitionFromTheFirstLocationSwapsInTheAbsentOne) {
    std::vector<std::string> heard;
    TorvanEvents::SubscribeToTransition([&](const OptText& to, const OptText& from) {
        heard.push_back(to.value_or("null") + "<-" + from.value_or("null"));
    });
    std::vector<EventData> events;
    TorvanEvents::Subscribe([&](const EventData& e) { events.push_back(e); });

    TorvanEvents::RecordTransition(std::string("Lobby"));
    ASSERT_FALSE(TorvanEvents::PreviousLocation());
    // Back from the only location there is: to the absent one, and the two swap all the same.
    TorvanEvents::RecordBackTransition();
    EXPECT_FALSE(TorvanEvents::LastRecordedLocation());
    EXPECT_EQ(TorvanEvents::PreviousLocation(), "Lobby");
    ASSERT_EQ(events.size(), 2u);
    // The move to the absent location is still recorded as an event, with no location of its own
    // but with the lobby as its origin.
    EXPECT_FALSE(events[1].location);
    EXPECT_EQ(events[1].eventDescription, "Transition");
    EXPECT_EQ(events[1].eventDescription2, "Lobby");
    // Back once more: the lobby is current again, nothing before it.
    TorvanEvents::RecordBackTransition();
    EXPECT_EQ(TorvanEvents::LastRecordedLocation(), "Lobby");
    EXPECT_FALSE(TorvanEvents::PreviousLocation());
    EXPECT_EQ(heard, (std::vector<std::string>{"Lobby<-null", "null<-Lobby", "Lobby<-null"}));
}

// The throwing listener is subscribed before the one that stores the event, so `got` being set
// shows that the failure did not keep the event from the next listener.
TEST_F(Events, RecordIsStampedAndListenerFailuresAreContained) {
    TorvanCommon::GameName = "Chess";
    TorvanEvents::Set(DeviceInfo{"idfa", "Pixel", "Android 14"}, AccountInfo{"u1", "db1", "GB"}, 7);
    TorvanEvents::Subscribe([](const EventData&) { throw std::runtime_error("listener broke"); });
    std::optional<EventData> got;
    TorvanEvents::Subscribe([&](const EventData& e) { got = e; });
    // The last argument takes the place of the account's "u1" in UID, while DBID still comes from
    // Set. A second number that was not given is written as 0.0, but descriptions that were not
    // given are written as null.
    TorvanEvents::RecordEvent(std::string("Lobby"), std::string("Sat_Collected"), 2.5f, std::nullopt, std::nullopt,
                              std::nullopt, std::string("override"));
    ASSERT_TRUE(got);
    EXPECT_EQ(Json::Write(*got),
              R"({"UID":"override","DBID":"db1","gameName":"Chess","sessionID":"7","version":"1.0.0","IDFA":"idfa",)"
              R"("deviceModel":"Pixel","os":"Android 14","country":"GB","location":"Lobby","numberInfo":2.5,)"
              R"("numberInfo2":0.0,"eventDescription":"Sat_Collected","eventDescription2":null,"eventDescription3":null})");
    EXPECT_TRUE(state.Logged("2|Error on event fired: listener broke"));
}

TEST_F(Events, EventsGoOutAloneUntilSettingsSayBatch) {
    TorvanAWS::Init("EU");
    TorvanEvents::InitUserInfo();
    TorvanEvents::RecordEvent(std::string("Loading"), std::string("Early"));
    // "Early" has already gone out alone by now. From here on events are held, except that the one
    // named in the list triggers a send.
    Settings(R"({"batchEvents":true,"sendInterval":60,"immediateSendEvents":["Lobby_Ready"]})");
    TorvanEvents::RecordEvent(std::string("Lobby"), std::string("One"));
    TorvanEvents::RecordEvent(std::string("Lobby"), std::string("Two"));
    EXPECT_EQ(lambda->Batches(), (Batches{{"Early"}}));
    // The immediate list sends the whole batch, that event included; LastSendTime stays.
    TorvanEvents::RecordEvent(std::string("Lobby"), std::string("Lobby_Ready"));
    EXPECT_EQ(lambda->Batches(), (Batches{{"Early"}, {"One", "Two", "Lobby_Ready"}}));
    EXPECT_EQ(lambda->sent[1].function, "Framework-RecordEventBatch");
    // An immediate send does not count as a periodic one, so it does not push the next periodic
    // send back.
    EXPECT_EQ(TorvanAWS::LastSendTime(), MinDateTime);
    // The stored copy must go once the batch is sent, or the next run would send the same events
    // again.
    EXPECT_FALSE(Prefs::HasKey("BatchedEvents"));
}

TEST_F(Events, PeriodicSendFollowsTheInterval) {
    TorvanAWS::Init("EU");
    TorvanAWS::FixedTick();  // no settings yet: nothing
    Settings(R"({"batchEvents":true,"sendInterval":10})");
    TorvanEvents::RecordEvent(std::string("L"), std::string("A"));
    TorvanAWS::FixedTick();  // LastSendTime starts at the minimum date: sends at once
    EXPECT_EQ(lambda->Batches(), (Batches{{"A"}}));
    TorvanEvents::RecordEvent(std::string("L"), std::string("B"));
    // One millisecond short of the 10 s interval, so nothing may go out. The next step makes it
    // exactly 10000 ms, which is enough: the limit itself counts as due.
    now += std::chrono::milliseconds(9999);
    TorvanAWS::FixedTick();
    EXPECT_EQ(lambda->Batches().size(), 1u);
    now += std::chrono::milliseconds(1);
    TorvanAWS::FixedTick();
    EXPECT_EQ(lambda->Batches(), (Batches{{"A"}, {"B"}}));
    // Nothing batched: only logged.
    now += std::chrono::seconds(10);
    // Drops earlier lines, so the check below can only match what this tick logs.
    state.ClearLines();
    TorvanAWS::FixedTick();
    EXPECT_EQ(lambda->Batches().size(), 2u);
    EXPECT_TRUE(state.Logged("No Events recorded"));
}

TEST_F(Events, WithoutEventSettingsEverythingGoesAloneAndNoPeriodicSend) {
    TorvanAWS::Init("EU");
    // Settings have arrived but hold no awsEventSettings, which leaves batching off. The tick
    // after the two events adds no third send.
    TorvanCommon::SetGameSettings(R"({"other":1})");
    TorvanEvents::RecordEvent(std::string("L"), std::string("A"));
    TorvanEvents::RecordEvent(std::string("L"), std::string("B"));
    TorvanAWS::FixedTick();
    EXPECT_EQ(lambda->Batches(), (Batches{{"A"}, {"B"}}));
}

TEST_F(Events, BatchOfLastRunIsSentFirstAndNewEventsAreSavedAfter) {
    // Last run left two events.
    EventData a, b;
    a.eventDescription = "OldA";
    b.eventDescription = "OldB";
    // Stored before Init and Settings, in the same form the sender itself writes, so it looks like
    // the remains of an earlier run.
    Prefs::SetString("BatchedEvents", Json::Write(std::vector<EventData>{a, b}));

    TorvanAWS::Init("EU");
    // Has to come before Settings: that call already sends the old batch, and the qualifier "v7"
    // is expected on it.
    TorvanCommon::SetGameConfig(R"({"isLive":true,"awsQualifier":"v7"})");
    Settings(R"({"batchEvents":true,"sendInterval":60,"immediateSendEvents":["Now"]})");
    EXPECT_EQ(lambda->Batches(), (Batches{{"OldA", "OldB"}}));
    EXPECT_EQ(lambda->sent[0].qualifier, "v7");
    EXPECT_FALSE(Prefs::HasKey("BatchedEvents"));

    TorvanEvents::RecordEvent(std::string("L"), std::string("New"));
    // The new event is stored under the key that held the old batch, and a size of 1 shows that
    // the old events were not written back. Parse gives a result around an optional, hence the two
    // checks and the double dereference.
    auto stored = Json::Parse<std::vector<EventData>>(Prefs::GetString("BatchedEvents"));
    ASSERT_TRUE(stored.Ok() && *stored);
    ASSERT_EQ((*stored)->size(), 1u);
    EXPECT_EQ((**stored)[0].eventDescription, "New");
}

TEST_F(Events, ExplicitSendBeforeTheCachedBatchSendsThatFirst) {
    EventData old;
    old.eventDescription = "Old";
    Prefs::SetString("BatchedEvents", Json::Write(std::vector<EventData>{old}));
    // Neither Init nor settings came first, so the cached batch is still waiting. This call sends
    // it, and the second call finds nothing left to send.
    TorvanAWS::SendBatchedEvents();
    EXPECT_EQ(lambda->Batches(), (Batches{{"Old"}}));
    EXPECT_TRUE(state.Logged("Cached events from last session have not been sent off"));
    TorvanAWS::SendBatchedEvents();
    EXPECT_TRUE(state.Logged("No Events recorded"));
}

TEST_F(Events, UnreadableCachedBatchIsDiscarded) {
    // An object where a list is expected. The key is removed as well, so the same text is not met
    // again at the next start.
    Prefs::SetString("BatchedEvents", R"({"not":"a list"})");
    TorvanAWS::Init("EU");
    Settings(R"({"batchEvents":true,"sendInterval":60})");
    EXPECT_TRUE(lambda->sent.empty());
    EXPECT_FALSE(Prefs::HasKey("BatchedEvents"));
    EXPECT_TRUE(state.Logged("Discarding cached events"));
}

TEST_F(Events, LoadingCompleteClearsFirstLaunchAndRecordsLobbyReady) {
    TorvanAWS::Init("EU");
    TorvanCommon::SetLoadingComplete(true);
    // The fallback is 1, so a key that was never written would fail this check.
    EXPECT_EQ(Prefs::GetInt("FirstLaunch", 1), 0);
    EXPECT_EQ(lambda->Batches(), (Batches{{"Lobby_Ready"}}));
    // Without settings the event goes out alone, and its body is the record itself rather than an
    // "events" list.
    EXPECT_EQ(lambda->sent[0].body["location"], "Lobby");
}

}  // namespace
