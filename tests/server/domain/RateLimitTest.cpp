// What one identity and one client address may send is bounded, counted in the store: feedback
// messages, analytics events (by number and by size) and issued credentials; feedback and events
// are kept only for the identity's own UID; and a server keeps a bounded number of credentials in
// memory, reading the others from the store.
#include <gtest/gtest.h>

#include "server/support/ServerFixture.h"

using namespace ServerTest;

namespace {

class RateLimits : public ServerFixture {
protected:
    std::string Overrides() const override {
        return R"({"identitiesPerAddressPerMinute": 1000, "identitiesPerNetworkPerMinute": 1000,
                   "credentialCacheSize": 64,
                   "rateLimits": {"feedbackPerHour": {"identity": 3, "address": 5},
                                  "eventsPerMinute": {"identity": 10, "address": 16},
                                  "eventBytesPerMinute": {"identity": 50000, "address": 1048576},
                                  "credentialsPerHour": {"identity": 3, "address": 400}}})";
    }
    std::vector<std::string> TrustedProxies() const override { return {"127.0.0.1"}; }
    std::unique_ptr<TestClient> From(const std::string& address) {
        auto client = NewClient(false);
        client->forwardedFor = address;
        EXPECT_TRUE(client->Login()) << address;
        return client;
    }
    Reply Feedback(TestClient& client, const std::string& uid) {
        json body = Payload(uid, {{"text", "The rook is stuck"}, {"appVersion", "1.0.0"},
                                  {"deviceModel", "Pixel 7"}, {"operatingSystem", "Android 14"}});
        return client.Signed("/live/feedback", {}, TestClient::Distinct(body).dump(), "execute-api");
    }
    // A batch of `count` events for `uid`, each with `padding` bytes of description.
    Reply Events(TestClient& client, const std::string& uid, int count, size_t padding = 0) {
        json events = json::array();
        for (int i = 0; i < count; ++i)
            events.push_back({{"UID", uid}, {"eventDescription", "Transition" + std::string(padding, 'x')}});
        return client.Invoke("Framework-RecordEventBatch", json{{"events", events}});
    }
};

}  // namespace

TEST_F(RateLimits, FeedbackIsBoundedPerIdentityAndPerAddress) {
    auto first = From("203.0.113.1");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Feedback(*first, "one").status, 200) << i;
    Reply refused = Feedback(*first, "one");
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.Json().value("message", "").find("try again later"), std::string::npos) << refused.body;
    // The same address, another identity: two more, and then the address's bound.
    auto second = From("203.0.113.1");
    EXPECT_EQ(Feedback(*second, "two").status, 200);
    EXPECT_EQ(Feedback(*second, "two").status, 200);
    EXPECT_EQ(Feedback(*second, "two").status, 400);
    EXPECT_EQ(Feedback(*From("198.51.100.1"), "three").status, 200) << "another address has its own";
    EXPECT_EQ(Players().CountRows("feedback"), 6);
    now += 3600 * 1000;
    ASSERT_TRUE(first->Refresh());
    EXPECT_EQ(Feedback(*first, "one").status, 200) << "the next hour allows more";
}

TEST_F(RateLimits, EventsAreBoundedByNumberAndSize) {
    auto client = From("203.0.113.2");
    EXPECT_FALSE(Events(*client, "p", 6).functionError);
    EXPECT_FALSE(Events(*client, "p", 4).functionError);
    Reply refused = Events(*client, "p", 1);
    EXPECT_TRUE(refused.functionError) << "the eleventh event of the minute: " << refused.body;
    EXPECT_EQ(Players().CountRows("events"), 10);
    now += 60000;
    ASSERT_TRUE(client->Refresh());
    EXPECT_TRUE(Events(*client, "p", 2, 30000).functionError) << "60 KB of events in a minute";
    EXPECT_FALSE(Events(*client, "p", 1, 30000).functionError);
    // The address's bound: other identities of it share the rest of the minute.
    auto other = From("203.0.113.2");
    EXPECT_FALSE(Events(*other, "q", 10).functionError);
    auto third = From("203.0.113.2");
    EXPECT_TRUE(Events(*third, "r", 6).functionError) << "17 events from one address";
    EXPECT_FALSE(Events(*third, "r", 5).functionError) << "16 are allowed";
    EXPECT_EQ(Players().CountRows("events"), 26);
}

TEST_F(RateLimits, FeedbackAndEventsAreKeptOnlyForTheIdentitysOwnUid) {
    auto player = From("203.0.113.3");
    ASSERT_EQ(Feedback(*player, "mine").status, 200) << "the first UID is the identity's";
    struct Case {
        const char* what;
        std::string uid;
    } others[] = {{"a UID nobody plays", "nobody"}, {"another player's UID", "theirs"}};
    auto theirs = From("198.51.100.3");
    ASSERT_EQ(Feedback(*theirs, "theirs").status, 200);
    for (const Case& c : others) {
        EXPECT_EQ(Feedback(*player, c.uid).status, 403) << c.what;
        Reply events = Events(*player, c.uid, 1);
        EXPECT_EQ(events.status, 403) << c.what << ": " << events.body;
    }
    // An event without a UID is kept without one.
    EXPECT_FALSE(Events(*player, "", 1).functionError);
    EXPECT_FALSE(Events(*player, "mine", 1).functionError);
    EXPECT_EQ(Players().CountRows("feedback"), 2);
    EXPECT_EQ(Players().CountRows("events"), 2);
}

TEST_F(RateLimits, CredentialsAreBoundedPerIdentityAndTheServerKeepsABoundedNumber) {
    auto client = From("203.0.113.4");  // its first credentials
    EXPECT_TRUE(client->Refresh());
    EXPECT_TRUE(client->Refresh());
    Reply refused = client->Cognito("GetCredentialsForIdentity", json{{"IdentityId", client->identityId}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.Json().value("__type", ""), "TooManyRequestsException") << refused.body;
    EXPECT_EQ(Players().CountRows("credentials"), 3);

    // Many identities' credentials: the server keeps at most 64 of them, and every one is still
    // good, read from the store when not kept.
    std::vector<std::unique_ptr<TestClient>> many;
    for (int i = 0; i < 200; ++i) many.push_back(From("198.51.100." + std::to_string(i % 250)));
    EXPECT_LE(Players().Identity().CachedCredentials(), 64u);
    for (auto* each : {many.front().get(), many[100].get(), many.back().get()}) {
        Reply got = each->Wallet(Payload("p" + each->identityId.substr(each->identityId.size() - 8),
                                         {{"requestType", "get"}, {"deviceInfo", "{}"}}));
        EXPECT_EQ(got.status, 200) << got.body;
    }
    EXPECT_LE(Players().Identity().CachedCredentials(), 64u);
}
