// The remote documents: subscribers before and after arrival, duplicates, the configuration's
// effects (in-review flag, qualifiers), the loaders and the deployment values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "framework/BackendConfig.h"
#include "framework/Settings.h"
#include "framework/TorvanAWSController.h"
#include "framework/TorvanCommon.h"
#include "framework/support/FakeHttp.h"
#include "framework/support/FrameworkReset.h"

using namespace Torvan;
using TestSupport::FakeHttp;

namespace {

// Global because Remember is a plain function and cannot capture. Its fixed address is what lets
// two registrations of it be recognised as the same.
std::vector<std::string> gHeard;
void Remember(const std::string& text) { gHeard.push_back(text); }

class Documents : public ::testing::Test {
protected:
    void SetUp() override {
        gHeard.clear();
        // The configuration is one shared object that several tests change, so it returns to its
        // defaults both before and after each test.
        BackendConfig::Current() = BackendConfig{};
    }
    void TearDown() override { BackendConfig::Current() = BackendConfig{}; }
    TestSupport::FrameworkState state;
    FakeHttp http;
};

TEST_F(Documents, EarlyAndLateSubscribersAndDuplicates) {
    TorvanCommon::GetGameConfig(&Remember);
    TorvanCommon::GetGameConfig(&Remember);  // the same string callback: queued once
    int typedCalls = 0;
    // Counts only when isLive came out true, so the expected 2 also shows that the text was parsed
    // into the typed form.
    auto typed = std::function<void(const BaseConfig&)>([&](const BaseConfig& c) { typedCalls += c.isLive ? 1 : 0; });
    TorvanCommon::GetGameConfig<BaseConfig>(typed);
    TorvanCommon::GetGameConfig<BaseConfig>(typed);  // typed: no duplicate test
    // An exception from one receiver is caught and logged, and SetGameConfig still returns
    // normally.
    TorvanCommon::GetGameConfig([](const std::string&) { throw std::runtime_error("bad receiver"); });
    TorvanCommon::SetGameConfig(R"({"isLive":true})");
    EXPECT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(typedCalls, 2);
    EXPECT_TRUE(state.Logged("2|Error on GameConfig receiver: bad receiver"));

    // Late: called at once and not kept.
    std::string late;
    TorvanCommon::GetGameConfig([&](const std::string& t) { late = t; });
    EXPECT_EQ(late, R"({"isLive":true})");
    // Set again: only the subscribers registered before the first delivery hear it.
    late.clear();
    TorvanCommon::SetGameConfig(R"({"isLive":false})");
    // One call for each of the two deliveries: the second registration was dropped, but the first
    // stays after it has been served.
    EXPECT_EQ(gHeard.size(), 2u);
    EXPECT_EQ(late, "");
}

// An empty text does reach those already waiting, but it does not count as a document. Someone who
// subscribes afterwards is therefore not called at once but queued, and first hears "{}".
TEST_F(Documents, EmptySettingsCountAsAbsentForLaterSubscribers) {
    std::vector<std::string> early, later;
    TorvanCommon::GetGameSettings([&](const std::string& t) { early.push_back(t); });
    TorvanCommon::SetGameSettings("");
    TorvanCommon::GetGameSettings([&](const std::string& t) { later.push_back(t); });
    EXPECT_EQ(early, std::vector<std::string>{""});
    EXPECT_TRUE(later.empty());
    TorvanCommon::SetGameSettings("{}");
    EXPECT_EQ(later, std::vector<std::string>{"{}"});
}

TEST_F(Documents, ConfigurationSetsReviewFlagAndQualifiersBeforeSubscribersRun) {
    TorvanHTTP::Create();
    auto lambda = AWSLambda::Create();
    // An old value is put in place so that the test can tell clearing the qualifier from never
    // touching it.
    lambda->SetQualifier(std::string("old"));
    // Starts with a value of its own: if the subscriber never ran, "unset" would remain and the
    // check for no qualifier would fail.
    Qualifier seenAws = std::string("unset");
    bool seenReview = false;
    TorvanCommon::GetGameConfig([&](const std::string&) {
        seenAws = TorvanCommon::TryGetServerFunctions(ServerRequestType::AWS)->GetQualifier();
        seenReview = TorvanCommon::InReview();
    });
    // Optional, so that a callback that was never called differs from one called with false.
    std::optional<bool> reviewHeard;
    TorvanCommon::GetInReview([&](bool v) { reviewHeard = v; });
    TorvanCommon::SetGameConfig(R"({"isLive":true,"isInReview":true,"httpQualifier":"live"})");
    EXPECT_FALSE(seenAws);  // no awsQualifier: the cloud functions go unqualified
    EXPECT_TRUE(seenReview);
    EXPECT_EQ(reviewHeard, true);
    EXPECT_EQ(TorvanCommon::TryGetServerFunctions(ServerRequestType::HTTP)->GetQualifier(), "live");
    bool lateReview = false;
    // The flag is known by now, so the callback runs inside this call and the result can be
    // checked on the next line.
    TorvanCommon::GetInReview([&](bool v) { lateReview = v; });
    EXPECT_TRUE(lateReview);
}

// The order of the calls matters: a qualifier is handed to the clients that exist when the
// configuration arrives. It is not kept for a cloud client created later, which starts without
// one, and the log line is the only trace.
TEST_F(Documents, ConfigurationBeforeTheCloudClientLeavesTheQualifierUnset) {
    TorvanCommon::SetGameConfig(R"({"isLive":true,"awsQualifier":"live"})");
    EXPECT_TRUE(state.Logged("Attempted to call server function of type not initialised: AWS"));
    auto lambda = AWSLambda::Create();
    EXPECT_FALSE(lambda->GetQualifier());
}

TEST_F(Documents, LoadingCompleteCallsLateSubscribersAtOnce) {
    std::vector<std::string> order;
    TorvanCommon::GetGameLoaded([&](bool) { order.push_back("early"); });
    // Stands between two others on purpose: the one behind it must still be called. The expected
    // order therefore holds "early", "after failure" and then "late".
    TorvanCommon::GetGameLoaded([&](bool) { throw std::runtime_error("x"); });
    TorvanCommon::GetGameLoaded([&](bool) { order.push_back("after failure"); });
    TorvanCommon::SetLoadingComplete(true);
    TorvanCommon::GetGameLoaded([&](bool v) { order.push_back(v ? "late" : "late-false"); });
    EXPECT_EQ(order, (std::vector<std::string>{"early", "after failure", "late"}));
    EXPECT_TRUE(state.Logged("Error on LoadingComplete receiver: x"));
}

TEST_F(Documents, LoadersSetTheDocumentsAndReportErrors) {
    BackendConfig::Current().apiBase = "https://api.test";
    TorvanHTTP::Create();
    // Only the settings address under apiBase gets a document. The configuration request falls
    // through to the 404, whose message field is what the error callback must receive.
    http.SetResponder([](const Platform::HttpRequest& r) {
        if (r.url == "https://api.test/live/GameSettings") return FakeHttp::Reply(200, R"({"s":1})");
        return FakeHttp::Reply(404, R"({"message":"NoSuchKey"})");
    });
    std::string got, error;
    Settings::LoadGameSettings(ServerRequestType::HTTP, [&](const std::string& t) { got = t; });
    // No prefix and no success callback: the failure must reach the error callback and the log
    // without either.
    Settings::LoadGameConfig("bucket", "eu-west-2", "", nullptr, [&](const std::string& e) { error = e; });
    http.Pump();
    EXPECT_EQ(got, R"({"s":1})");
    EXPECT_EQ(TorvanCommon::GameSettings(), R"({"s":1})");
    EXPECT_EQ(error, "NoSuchKey");
    // A failed load leaves the document absent, so later subscribers go on waiting instead of
    // getting the error body.
    EXPECT_FALSE(TorvanCommon::GameConfig());
    EXPECT_TRUE(state.Logged("Failed to get game config: NoSuchKey"));
    // Must be an ASSERT, since the lines below index the second request.
    ASSERT_EQ(http.Requests().size(), 2u);
    EXPECT_EQ(http.Requests()[1].url, "https://bucket.s3.eu-west-2.amazonaws.com/config1.0.0.json");
    EXPECT_EQ(http.Requests()[1].method, "GET");
}

TEST_F(Documents, ConfigurationAddress) {
    BackendConfig config;
    EXPECT_EQ(config.ConfigAddress("b", "eu-west-2", "", "2.3"), "https://b.s3.eu-west-2.amazonaws.com/config2.3.json");
    EXPECT_EQ(config.ConfigAddress("b", "eu-west-2", "pre/", "2.3"),
              "https://b.s3.eu-west-2.amazonaws.com/pre/config2.3.json");
    // With a single backend the bucket moves from the host name into the path, so "b" becomes the
    // first path segment. The slash at the end is dropped, or the joined addresses would hold two
    // in a row.
    config.PointAllAt("http://127.0.0.1:9000/");
    EXPECT_EQ(config.ConfigAddress("b", "eu-west-2", "", "2.3"), "http://127.0.0.1:9000/b/config2.3.json");
    EXPECT_EQ(config.apiBase, "http://127.0.0.1:9000");
    EXPECT_EQ(config.lambdaEndpoint, "http://127.0.0.1:9000");
}

TEST_F(Documents, ResourceLoadersReadPackagedFilesOnly) {
    std::string got;
    Settings::LoadGameConfigFromResources("server/config/config1.0.0.json", [&](const std::string& t) { got = t; });
    EXPECT_NE(got.find("isLive"), std::string::npos);
    // Cleared so that the last check shows that neither of the next two loads called its callback.
    got.clear();
    // The name climbs out of the assets folder and is refused for that reason, with another
    // message than a file that is simply not there.
    Settings::LoadGameSettingsFromResources("../CMakeLists.txt", [&](const std::string& t) { got = t; });
    Settings::LoadGameSettingsFromResources("missing.json", [&](const std::string& t) { got = t; });
    EXPECT_EQ(got, "");
    EXPECT_TRUE(state.Logged("Failed to get game settings: Resource names may not leave the assets folder"));
    EXPECT_TRUE(state.Logged("Failed to get game settings: Cannot open resource missing.json"));
}

TEST_F(Documents, DeploymentValuesFromSceneEnvironmentAndCommandLine) {
    BackendConfig config;
    // Compares the error text with "", so a failure prints the reason, and the ASSERT ends the
    // test before values that were not loaded are checked.
    ASSERT_EQ(config.LoadScene(std::string(CHESSPUZZLE_ASSETS_DIR) + "/scene.json").Error(), "");
    EXPECT_FALSE(config.regions.empty());
    EXPECT_FALSE(config.apiBase.empty());
    EXPECT_NE(config.LoadScene("/nonexistent/scene.json").Error(), "");

    ::setenv("CHESSPUZZLE_CONFIG_BUCKET", "env-bucket", 1);
    ::setenv("CHESSPUZZLE_BACKEND", "http://127.0.0.1:7000", 1);
    // The variables belong to the whole process, so they are set just before this call and removed
    // right after it; otherwise later tests would pick them up.
    config.ApplyEnvironment();
    ::unsetenv("CHESSPUZZLE_CONFIG_BUCKET");
    ::unsetenv("CHESSPUZZLE_BACKEND");
    EXPECT_EQ(config.configBucket, "env-bucket");
    // The backend variable was set alone, yet it reaches the individual endpoints, as PointAllAt
    // does.
    EXPECT_EQ(config.cognitoEndpoint, "http://127.0.0.1:7000");
    EXPECT_TRUE(config.ApplyOverride("lambda-endpoint", "http://l.test"));
    EXPECT_TRUE(config.ApplyOverride("api-base", "http://a.test/"));
    // An unknown name is reported by the return value, which lets the caller tell a mistyped
    // option from an applied one.
    EXPECT_FALSE(config.ApplyOverride("no-such-value", "x"));
    // A single override applied after the environment wins over the common backend value.
    EXPECT_EQ(config.lambdaEndpoint, "http://l.test");
    // The slash at the end is trimmed here too, as paths are appended with a slash of their own.
    EXPECT_EQ(config.apiBase, "http://a.test");
}

}  // namespace
