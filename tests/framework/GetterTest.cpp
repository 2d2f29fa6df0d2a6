// Cached server getters: private and shared caches, subscribe and force-refresh rules.
#include <gtest/gtest.h>

#include "framework/AWSGetter.h"
#include "framework/support/FakeHttp.h"
#include "framework/support/FrameworkReset.h"

using namespace Torvan;
using TestSupport::FakeHttp;

namespace {

struct LevelWrapper {
    int count = 0;
    TORVAN_RECORD(LevelWrapper, count)
};

// Adds the request type to the base payload's fields. The responder checks it, so a getter that
// sent a different body would fail the test.
struct LevelRequest : BasePayload {
    std::string requestType = "levels";
    TORVAN_RECORD_DERIVED(LevelRequest, BasePayload, requestType)
};

class Getters : public ::testing::Test {
protected:
    void SetUp() override {
        TorvanHTTP::Create();
        // Each successful reply carries its own running number, so a value tells which request
        // produced it: 1 from the first, 2 from the second. Failures do not advance the number.
        http.SetResponder([this](const Platform::HttpRequest& r) {
            if (fail) return FakeHttp::Reply(500, R"({"message":"down"})");
            ++served;
            EXPECT_EQ(nlohmann::json::parse(r.body)["requestType"], "levels");
            return FakeHttp::Reply(200, R"({"count":)" + std::to_string(served) + "}");
        });
    }
    TestSupport::FrameworkState state;
    FakeHttp http;
    int served = 0;
    bool fail = false;
};

// Gives an empty cache a readable form, so lists of deliveries can be compared as plain text.
std::string Text(const std::optional<LevelWrapper>& v) { return v ? std::to_string(v->count) : "absent"; }

TEST_F(Getters, CachedValueIsDeliveredWithoutARequestUnlessForced) {
    AWSGetter<LevelRequest, LevelWrapper> getter("https://x/levels", false, ServerRequestType::HTTP);
    std::vector<std::string> heard;
    auto callback = [&](const std::optional<LevelWrapper>& v) { heard.push_back(Text(v)); };
    getter.Get(callback);
    http.Pump();
    getter.Get(callback);  // cached: at once, no request
    EXPECT_EQ(http.Requests().size(), 1u);
    // The last two arguments are subscribe and force refresh. Forcing goes to the server despite
    // the cached value.
    getter.Get(callback, nullptr, false, true);  // forced
    http.Pump();
    // First the fetched 1, then the same 1 from the cache, then the forced 2: three deliveries for
    // two requests.
    EXPECT_EQ(heard, (std::vector<std::string>{"1", "1", "2"}));
    EXPECT_EQ(http.Requests().size(), 2u);
}

TEST_F(Getters, SubscribedCallbackHearsChangesNotTheCurrentValue) {
    AWSGetter<LevelRequest, LevelWrapper> getter("https://x/levels", false, ServerRequestType::HTTP);
    getter.Refresh();
    http.Pump();
    std::vector<std::string> heard;
    // Subscribing takes the place of the immediate delivery: the cached 1 is not passed on, and
    // the callback waits for the next refresh.
    getter.Get([&](const auto& v) { heard.push_back(Text(v)); }, nullptr, true, false);
    EXPECT_TRUE(heard.empty());
    getter.Refresh();
    http.Pump();
    EXPECT_EQ(heard, std::vector<std::string>{"2"});
}

// The two getters have different addresses but the same request and response types, and both are
// marked shared. A refresh through one therefore fills the cache of the other and calls its
// listeners, and the following Get needs no request.
TEST_F(Getters, SharedGettersShareOneCacheAndListeners) {
    AWSGetter<LevelRequest, LevelWrapper> a("https://x/a", true, ServerRequestType::HTTP);
    AWSGetter<LevelRequest, LevelWrapper> b("https://x/b", true, ServerRequestType::HTTP);
    std::vector<std::string> heard;
    b.Register([&](const auto& v) { heard.push_back("b:" + Text(v)); });
    a.Refresh();
    http.Pump();
    EXPECT_EQ(heard, std::vector<std::string>{"b:1"});
    EXPECT_EQ(Text(b.Cache()), "1");
    std::string got;
    b.Get([&](const auto& v) { got = Text(v); });
    EXPECT_EQ(got, "1");
    EXPECT_EQ(http.Requests().size(), 1u);
}

// The caller gets the current state at once, absent while nothing is cached, and must be ready to
// be called a second time when the reply comes.
TEST_F(Getters, GetAndRefreshDeliversTheCurrentValueFirst) {
    AWSGetter<LevelRequest, LevelWrapper> getter("https://x/levels", false, ServerRequestType::HTTP);
    std::vector<std::string> heard;
    getter.GetAndRefresh([&](const auto& v) { heard.push_back(Text(v)); });
    http.Pump();
    EXPECT_EQ(heard, (std::vector<std::string>{"absent", "1"}));
}

TEST_F(Getters, FailureLeavesTheCacheAndReportsTheError) {
    AWSGetter<LevelRequest, LevelWrapper> getter("https://x/levels", false, ServerRequestType::HTTP);
    // Fills the cache with 1 first, so there is a value that the failing request could wrongly
    // clear.
    getter.Refresh();
    http.Pump();
    fail = true;
    std::string error;
    int listenerCalls = 0;
    getter.Register([&](const auto&) { ++listenerCalls; });
    // Forced, because the cached value would otherwise be delivered and the failing server never
    // asked.
    getter.Get([](const auto&) {}, [&](const std::string& e) { error = e; }, false, true);
    http.Pump();
    EXPECT_EQ(error, "down");
    // A failure goes to the caller's error callback and the log; registered listeners hear only of
    // new values.
    EXPECT_EQ(listenerCalls, 0);
    EXPECT_EQ(Text(getter.Cache()), "1");
    EXPECT_TRUE(state.Logged("2|down"));
}

// The reply to a submit goes to the callback and is also kept, so it can be read from the setter's
// cache without another request.
TEST_F(Getters, SetterSubmitsOnce) {
    AWSSetter<LevelRequest, LevelWrapper> setter("https://x/levels", false, ServerRequestType::HTTP);
    std::string got;
    setter.Submit([&](const auto& v) { got = Text(v); });
    http.Pump();
    EXPECT_EQ(got, "1");
    EXPECT_EQ(Text(setter.Cache()), "1");
}

}  // namespace
