// The server call layer over HTTP: registry, qualifiers, callback conventions, payloads.
#include <gtest/gtest.h>

#include "framework/Account.h"
#include "framework/ServerCalls.h"
#include "framework/TorvanCommon.h"
#include "framework/support/FakeHttp.h"
#include "framework/support/FrameworkReset.h"

using Torvan::ServerRequestType;
using Torvan::TorvanCommon;
using TestSupport::FakeHttp;

namespace {

// The field list given to TORVAN_RECORD is what lets CallServer<CountryResponse> fill this type
// from JSON. The parse test below expects the field name to turn up in the error text.
struct CountryResponse {
    std::string country;
    TORVAN_RECORD(CountryResponse, country)
};

class ServerCalls : public ::testing::Test {
protected:
    // Declared before http, so the reset runs first and the fake transport is installed
    // afterwards. Destruction goes the other way: the fake gives up its place before the final
    // reset. Keep this order when adding members.
    TestSupport::FrameworkState state;
    FakeHttp http;
};

TEST_F(ServerCalls, QualifierComposition) {
    struct Case {
        std::string endpoint;
        // An absent qualifier and an empty one differ. With std::nullopt the fallback "dev" is
        // used and gives dev/wallet; an empty argument counts as given, so the fallback is ignored
        // and {0} stays in the address. An endpoint without {0} is left as it is, and one with two
        // markers gets both replaced.
        Torvan::Qualifier argument;
        Torvan::Qualifier fallback;
        std::string expected;
    };
    const std::string base = "https://api.example/";
    const Case cases[] = {
        {base + "{0}/wallet", "live", "dev", base + "live/wallet"},
        {base + "{0}/wallet", std::nullopt, "dev", base + "dev/wallet"},
        {base + "{0}/wallet", "", "dev", base + "{0}/wallet"},
        {base + "{0}/wallet", std::nullopt, std::nullopt, base + "{0}/wallet"},
        {base + "{0}/wallet", std::nullopt, "", base + "{0}/wallet"},
        {base + "live/geo", "beta", "dev", base + "live/geo"},
        {base + "{0}/a/{0}", "q", std::nullopt, base + "q/a/q"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Torvan::TorvanHTTP::ComposeEndpoint(c.endpoint, c.argument, c.fallback), c.expected) << c.endpoint;
    }

    // End to end: the default qualifier comes from the configuration.
    Torvan::TorvanHTTP::Create();
    TorvanCommon::SetHttpQualifier(std::string("live"));
    // The handler has to exist by now, because a call made without one is dropped. This call names
    // no qualifier and so takes "live"; the next one passes "beta", which wins for that call.
    TorvanCommon::CallServer(ServerRequestType::HTTP, base + "{0}/wallet");
    TorvanCommon::CallServer(ServerRequestType::HTTP, base + "{0}/wallet", std::string("beta"));
    // FakeHttp records a request as it is sent, so the addresses can be checked without a Pump.
    ASSERT_EQ(http.Requests().size(), 2u);
    EXPECT_EQ(http.Requests()[0].url, base + "live/wallet");
    EXPECT_EQ(http.Requests()[1].url, base + "beta/wallet");
}

TEST_F(ServerCalls, CallsBeforeRegistrationAreLoggedAndDropped) {
    bool called = false;
    TorvanCommon::CallServer(ServerRequestType::AWS, "Framework-Messages-2",
                             Torvan::RawCallback([&](const std::string&, const std::string&) { called = true; }));
    TorvanCommon::CallServer(ServerRequestType::HTTP, "https://x/live/geo",
                             Torvan::ErrorCallback([&](const std::string&) { called = true; }));
    TorvanCommon::SetAWSQualifier(std::string("v1"));
    // The responder is needed for the check to mean something: had a request slipped out, Pump
    // would answer it and set called. Without a responder, called would stay false either way.
    http.SetResponder([](const auto&) { return FakeHttp::Reply(200, "{}"); });
    http.Pump();
    EXPECT_FALSE(called);
    EXPECT_TRUE(http.Requests().empty());
    // The leading "2|" is the numeric log channel, which FrameworkState puts in front of the text
    // of each captured line.
    EXPECT_TRUE(state.Logged("2|Attempted to call server function of type not initialised: AWS"));
    EXPECT_TRUE(state.Logged("2|Attempted to call server function of type not initialised: HTTP"));
}

// A second Create still returns a usable object, but it doesn't replace the registered handler.
// Setting its qualifier to "two" therefore has no effect on CallServer, which goes on using "one".
TEST_F(ServerCalls, FirstRegistrationStays) {
    auto first = Torvan::TorvanHTTP::Create();
    auto second = Torvan::TorvanHTTP::Create();
    first->SetQualifier(std::string("one"));
    second->SetQualifier(std::string("two"));
    TorvanCommon::CallServer(ServerRequestType::HTTP, "https://x/{0}/wallet");
    ASSERT_EQ(http.Requests().size(), 1u);
    EXPECT_EQ(http.Requests()[0].url, "https://x/one/wallet");
    EXPECT_TRUE(state.Logged("Server functions already contains a handler for HTTP"));
}

// Sends the same request with the three callback kinds and compares what they receive. The raw
// form gets error and text, the one-argument form runs on failure alone, and the typed form gets
// the error and an optional record.
TEST_F(ServerCalls, HttpCallbackConventions) {
    Torvan::TorvanHTTP::Create();
    struct Case {
        const char* name;
        Platform::HttpResponse response;
        std::string rawError;
        std::string rawText;
    };
    // The error text is chosen in steps: the transport's own error if nothing came back, then a
    // non-empty "message" from a JSON object, and otherwise "HTTP " with the status. So the 403
    // row gives "not yours", while an empty message, a body that is not JSON and an array fall
    // back to the status.
    const Case cases[] = {
        {"success", FakeHttp::Reply(200, R"({"country":"GB"})"), "", R"({"country":"GB"})"},
        {"transport", FakeHttp::TransportFailure("Connection refused"), "Connection refused", ""},
        {"error message", FakeHttp::Reply(403, R"({"message":"not yours"})"), "not yours", ""},
        {"not json", FakeHttp::Reply(502, "<html>Bad gateway</html>"), "HTTP 502", ""},
        {"empty message", FakeHttp::Reply(400, R"({"message":""})"), "HTTP 400", ""},
        {"array body", FakeHttp::Reply(500, R"(["message"])"), "HTTP 500", ""},
    };
    for (const auto& c : cases) {
        // The lambda holds c by reference and the callbacks hold log by reference, so the Pump
        // must stay inside this loop body.
        http.SetResponder([&](const auto&) { return c.response; });
        std::vector<std::string> log;
        TorvanCommon::CallServer(ServerRequestType::HTTP, "https://x/live/geo",
                                 Torvan::RawCallback([&](const std::string& e, const std::string& t) {
                                     log.push_back("raw:" + e + "|" + t);
                                 }));
        TorvanCommon::CallServer(ServerRequestType::HTTP, "https://x/live/geo",
                                 Torvan::ErrorCallback([&](const std::string& e) { log.push_back("err:" + e); }));
        TorvanCommon::CallServer<CountryResponse>(
            ServerRequestType::HTTP, "https://x/live/geo",
            Torvan::TypedCallback<CountryResponse>([&](const std::string& e, const auto& r) {
                log.push_back("typed:" + e + "|" + (r ? r->country : std::string("absent")));
            }));
        http.Pump();
        // Replies arrive in the order of sending, which fixes the order of the log. The 403 row
        // expects "raw:not yours|", "err:not yours" and "typed:not yours|absent"; the success row
        // has two entries, as the one-argument callback stays silent.
        std::vector<std::string> expected = {"raw:" + c.rawError + "|" + c.rawText};
        if (!c.rawError.empty()) expected.push_back("err:" + c.rawError);  // one-argument: failures only
        expected.push_back("typed:" + c.rawError + "|" + (c.rawError.empty() ? "GB" : "absent"));
        EXPECT_EQ(log, expected) << c.name;
    }
}

TEST_F(ServerCalls, TypedReplyThatDoesNotParseIsAnError) {
    Torvan::TorvanHTTP::Create();
    http.SetResponder([](const auto&) { return FakeHttp::Reply(200, R"({"country":42})"); });
    // Both start with values that fail the checks, so a callback that never runs can't pass
    // unnoticed.
    std::string error = "unset";
    bool hasResponse = true;
    TorvanCommon::CallServer<CountryResponse>(ServerRequestType::HTTP, "https://x/live/geo",
                                              Torvan::TypedCallback<CountryResponse>([&](const auto& e, const auto& r) {
                                                  error = e;
                                                  hasResponse = r.has_value();
                                              }));
    http.Pump();
    EXPECT_NE(error.find("country"), std::string::npos) << error;
    EXPECT_FALSE(hasResponse);
}

TEST_F(ServerCalls, PostCarriesJsonPayloadAndGetIsPlain) {
    Torvan::TorvanHTTP::Create();
    // The game name and the advertising id are set before the first call because the payload takes
    // its values when it is made.
    TorvanCommon::GameName = "Chess";
    Torvan::Account::IDFA() = "ad-1";
    TorvanCommon::CallServer(ServerRequestType::HTTP, "https://x/live/geo");
    TorvanCommon::CallServer_Get(ServerRequestType::HTTP, "https://bucket/config1.0.0.json",
                                 Torvan::RawCallback([](const std::string&, const std::string&) {}));
    TorvanCommon::CallServerWithoutBasePayload(ServerRequestType::HTTP, "https://x/raw",
                                               Torvan::Json::Value{{"events", Torvan::Json::Value::array()}});
    ASSERT_EQ(http.Requests().size(), 3u);
    const auto& post = http.Requests()[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.Header("Content-Type"), "application/json");
    auto body = nlohmann::json::parse(post.body);
    EXPECT_EQ(body["gameName"], "Chess");
    EXPECT_EQ(body["UID"], body["FBid"]);
    EXPECT_EQ(body["guest"], true);
    EXPECT_EQ(body["loginType"], "None");
    EXPECT_EQ(body["platform"], "Android");
    EXPECT_EQ(body["IDFA"], "ad-1");
    const auto& get = http.Requests()[1];
    EXPECT_EQ(get.method, "GET");
    EXPECT_TRUE(get.body.empty());
    EXPECT_TRUE(get.headers.empty());
    // Compared as whole text, to show that nothing from the base payload was added to the caller's
    // JSON.
    EXPECT_EQ(http.Requests()[2].body, R"({"events":[]})");
}

// A payload is a snapshot: an id that arrives after construction shows up in the next payload, not
// in one already built.
TEST_F(ServerCalls, PayloadReflectsTheAccountWhenMade) {
    Torvan::BasePayload early;
    Torvan::Account::IDFA() = "arrived-later";
    Torvan::BasePayload late;
    EXPECT_EQ(early.IDFA, "");
    EXPECT_EQ(late.IDFA, "arrived-later");
}

}  // namespace
