// The cloud function client over a scripted AWS: Cognito identities and cached credentials,
// signed Lambda invocations, function-error detection and the callback conventions of AWS.
#include <gtest/gtest.h>

#include "framework/BackendConfig.h"
#include "framework/Prefs.h"
#include "framework/TorvanAWSController.h"
#include "framework/TorvanCommon.h"
#include "framework/support/FakeHttp.h"
#include "framework/support/FrameworkReset.h"
#include "platform/sigv4/SigV4.h"
#include "runtime/Scene.h"

using namespace Torvan;
using TestSupport::FakeHttp;

namespace {

// The smallest typed reply: {"id":3} must arrive as a Level whose id is 3.
struct Level {
    int id = 0;
    TORVAN_RECORD(Level, id)
};

// A stand-in for Cognito and Lambda: issues credentials and checks every invocation's signature.
class FakeAws {
public:
    explicit FakeAws(FakeHttp& http) {
        http.SetResponder([this](const Platform::HttpRequest& r) { return Handle(r); });
    }
    int getIdCalls = 0;
    int credentialCalls = 0;
    // In seconds, unlike the millisecond clock used for verification. Tests lower it to force a
    // renewal.
    int64_t expirationSeconds = 4'000'000'000;  // far future
    std::string lambdaReply = R"({"id":3})";
    Platform::HttpHeaders lambdaHeaders;
    std::vector<std::string> invokedUrls;
    std::vector<std::string> verifyErrors;

private:
    // Routes by the target header for Cognito and by URL path for Lambda. Anything else gets a
    // 404, so a request to the wrong place cannot pass for a success.
    Platform::HttpResponse Handle(const Platform::HttpRequest& r) {
        std::string target = r.Header("X-Amz-Target");
        if (target == "AWSCognitoIdentityService.GetId") {
            ++getIdCalls;
            EXPECT_EQ(nlohmann::json::parse(r.body)["IdentityPoolId"], "eu-west-2:pool");
            // The call count becomes part of the id, so a needless second GetId would show up as
            // id-2.
            return FakeHttp::Reply(200, R"({"IdentityId":"eu-west-2:id-)" + std::to_string(getIdCalls) + R"("})");
        }
        if (target == "AWSCognitoIdentityService.GetCredentialsForIdentity") {
            ++credentialCalls;
            nlohmann::json reply = {
                {"IdentityId", nlohmann::json::parse(r.body)["IdentityId"]},
                {"Credentials",
                 {{"AccessKeyId", "AKID" + std::to_string(credentialCalls)},
                  {"SecretKey", "secret"},
                  {"SessionToken", "token"},
                  {"Expiration", expirationSeconds}}}};
            return FakeHttp::Reply(200, reply.dump());
        }
        if (r.url.find("/2015-03-31/functions/") != std::string::npos) {
            invokedUrls.push_back(r.url);
            auto url = Aws::ParseUrl(r.url);
            Aws::SignableRequest signable{r.method, url->path, url->query, r.headers, r.body};
            // The host is part of what gets signed, but it is taken from the URL here because the
            // recorded headers do not supply it.
            signable.headers.emplace_back("host", url->host);
            auto verdict = Aws::Verify(
                signable,
                [](const std::string& id) -> std::optional<Aws::Credentials> {
                    // Accepts any key id but uses the secret and token issued above, so a request
                    // signed with other values fails verification.
                    return Aws::Credentials{id, "secret", "token", 0};
                },
                "lambda", Aws::SystemNowMs());
            if (!verdict.ok) {
                // The reason is kept for the test to print, since the client sees only a 403.
                verifyErrors.push_back(verdict.error);
                return FakeHttp::Reply(403, R"({"message":"bad signature"})");
            }
            return FakeHttp::Reply(200, lambdaReply, lambdaHeaders);
        }
        return FakeHttp::Reply(404, "{}");
    }
};

class CloudClient : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend configuration is shared by the process, so it starts from defaults here and
        // is put back in TearDown.
        BackendConfig::Current() = BackendConfig{};
        BackendConfig::Current().PointAllAt("http://aws.test");
        TorvanAWSController::Options options;
        options.regions = {{"EU", "eu-west-2:pool", AWSRegion::EUWest2}, {"US", "us-east-1:other", AWSRegion::USEast1}};
        options.defaultRegion = "EU";
        controller = scene.CreateObject("AWS")->AddComponent<TorvanAWSController>(options);
        controller->InitializeController();
    }
    void TearDown() override { BackendConfig::Current() = BackendConfig{}; }

    TestSupport::FrameworkState state;
    FakeHttp http;
    FakeAws aws{http};
    Runtime::ManualClock clock;
    Runtime::Scene scene{clock.AsClock()};
    // Owned by the scene object, so the fixture does not delete it.
    TorvanAWSController* controller = nullptr;
};

// Follows two calls from request to typed callback, checking the signature, the shared
// credentials, the qualifier in the URL and what is left in the prefs and the log.
TEST_F(CloudClient, InvokesSignedWithCachedCredentialsAndQualifier) {
    ASSERT_EQ(controller->Status(), ControllerStatus::Initialized);
    std::vector<int> ids;
    auto typed = TypedCallback<Level>([&](const std::string& e, const std::optional<Level>& l) {
        EXPECT_EQ(e, "");
        // -1 marks a missing value, so a reply that was not parsed cannot be mistaken for a level.
        ids.push_back(l ? l->id : -1);
    });
    // This is the default qualifier; the "beta" given with the second call overrides it for that
    // call alone.
    TorvanCommon::SetAWSQualifier(std::string("live"));
    TorvanCommon::CallServer<Level>(ServerRequestType::AWS, "Chess-Core", typed);
    TorvanCommon::CallServer<Level>(ServerRequestType::AWS, "Chess-Core", typed, std::string("beta"));
    // Both calls are queued before anything is delivered, so the second has to join the credential
    // fetch of the first rather than start its own.
    http.Pump();
    EXPECT_EQ(ids, (std::vector<int>{3, 3}));
    // The message after the check is evaluated only on failure, so front() is never reached on an
    // empty list.
    EXPECT_TRUE(aws.verifyErrors.empty()) << aws.verifyErrors.front();
    EXPECT_EQ(aws.getIdCalls, 1);
    EXPECT_EQ(aws.credentialCalls, 1);  // the second call shared the first fetch
    ASSERT_EQ(aws.invokedUrls.size(), 2u);
    EXPECT_EQ(aws.invokedUrls[0], "http://aws.test/2015-03-31/functions/Chess-Core/invocations?Qualifier=live");
    EXPECT_EQ(aws.invokedUrls[1], "http://aws.test/2015-03-31/functions/Chess-Core/invocations?Qualifier=beta");
    // The identity is kept for the next run; no key or signature reaches the log.
    EXPECT_EQ(Prefs::GetString("CognitoIdentityId"), "eu-west-2:id-1");
    for (const auto& line : state.Lines()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("Signature="), std::string::npos) << line;
        EXPECT_EQ(line.find("AKID"), std::string::npos) << line;
    }
}

TEST_F(CloudClient, ExpiredCredentialsAreRenewedForTheSameIdentity) {
    // Converted from milliseconds to seconds, plus 30. The credentials are still valid by the
    // clock but close enough to expiry that the next call must fetch new ones.
    aws.expirationSeconds = Aws::SystemNowMs() / 1000 + 30;  // inside the renewal margin
    TorvanCommon::CallServer(ServerRequestType::AWS, "Chess-Core");
    http.Pump();
    TorvanCommon::CallServer(ServerRequestType::AWS, "Chess-Core");
    http.Pump();
    // Renewal reuses the known identity: one GetId, two credential fetches.
    EXPECT_EQ(aws.getIdCalls, 1);
    EXPECT_EQ(aws.credentialCalls, 2);
}

// Sends each reply through all three callback kinds. The raw one receives the error and the
// untouched body, the error one only the error, and the typed one the error and an optional value.
TEST_F(CloudClient, AwsCallbackConventions) {
    struct Case {
        const char* name;
        std::string reply;
        Platform::HttpHeaders headers;
        std::string error;  // what every callback sees as the error
        bool typedGetsValue;
    };
    // A function error is signalled by the header while the HTTP status stays 200. The error text
    // is the reply's errorMessage, or is built from the header value when there is none. In the
    // third case the word occurs only inside a value: no error is reported, yet the typed callback
    // gets no value.
    const Case cases[] = {
        {"success", R"({"id":5})", {}, "", true},
        {"function error", R"({"errorMessage":"E","errorType":"X"})", {{"X-Amz-Function-Error", "Unhandled"}}, "E",
         false},
        {"word inside a value", R"({"id":1,"note":"errorMessage"})", {}, "", false},
        {"error header without message", R"({"oops":1})", {{"X-Amz-Function-Error", "Unhandled"}},
         "Function error: Unhandled", false},
    };
    for (const auto& c : cases) {
        aws.lambdaReply = c.reply;
        aws.lambdaHeaders = c.headers;
        std::vector<std::string> log;
        TorvanCommon::CallServer(ServerRequestType::AWS, "F", RawCallback([&](const std::string& e, const std::string& t) {
                                     log.push_back("raw:" + e + "|" + t);
                                 }));
        TorvanCommon::CallServer(ServerRequestType::AWS, "F",
                                 ErrorCallback([&](const std::string& e) { log.push_back("err:" + e); }));
        TorvanCommon::CallServer<Level>(ServerRequestType::AWS, "F",
                                        TypedCallback<Level>([&](const std::string& e, const std::optional<Level>& l) {
                                            log.push_back("typed:" + e + "|" + (l ? "value" : "absent"));
                                        }));
        // All three calls are delivered in one pump, and the comparison below also requires their
        // callbacks to run in call order.
        http.Pump();
        EXPECT_EQ(log, (std::vector<std::string>{"raw:" + c.error + "|" + c.reply, "err:" + c.error,
                                                 "typed:" + c.error + "|" + (c.typedGetsValue ? "value" : "absent")}))
            << c.name;
    }
}

TEST_F(CloudClient, FailedInvocationWithoutReplyReachesTheCallbackAsError) {
    http.SetResponder([](const Platform::HttpRequest&) { return FakeHttp::TransportFailure("Host unreachable"); });
    std::string error;
    TorvanCommon::CallServer(ServerRequestType::AWS, "F", ErrorCallback([&](const std::string& e) { error = e; }));
    http.Pump();
    EXPECT_EQ(error, "Host unreachable");
}

TEST_F(CloudClient, RegionSelection) {
    EXPECT_EQ(TorvanAWSController::GetConnection()->Key, "EU");
    // An override that matches no configured region is ignored and the default stays in force.
    TorvanAWSController::SetOverrideRegion(std::string("nowhere"));
    EXPECT_EQ(TorvanAWSController::GetConnection()->Key, "EU");
    TorvanAWSController::SetOverrideRegion(std::string("US"));
    EXPECT_EQ(TorvanAWSController::GetConnection()->Key, "US");
    EXPECT_EQ(RegionSystemName(AWSRegion::APSoutheast3), "ap-northeast-1");
    // A number outside the enumeration gives an empty name instead of failing.
    EXPECT_EQ(RegionSystemName(static_cast<AWSRegion>(99)), "");
}

TEST_F(CloudClient, GetIsNotSupportedForCloudFunctions) {
    std::string error;
    TorvanCommon::CallServer_Get(ServerRequestType::AWS, "F",
                                 RawCallback([&](const std::string& e, const std::string&) { error = e; }));
    // There was no pump: the refusal reaches the callback during the call itself, and nothing is
    // sent.
    EXPECT_NE(error.find("not implemented"), std::string::npos);
    EXPECT_TRUE(http.Requests().empty());
}

TEST_F(CloudClient, WalletRequestsToTheApiAreSignedOnceCredentialsExist) {
    // Plain HTTP calls go through this object, so it has to exist before the two calls below.
    Torvan::TorvanHTTP::Create();
    TorvanCommon::CallServer(ServerRequestType::HTTP, BackendApiBase() + "/live/wallet");
    TorvanCommon::CallServer(ServerRequestType::HTTP, "http://elsewhere.test/x");
    http.Pump();
    auto wallet = http.RequestsTo("/live/wallet");
    // Exactly one request is recorded and it carries a signature, so the call was not first sent
    // unsigned and then repeated.
    ASSERT_EQ(wallet.size(), 1u);
    // The credential scope ends in region, service and a fixed suffix. The service here is
    // execute-api, whereas function calls are verified for lambda.
    EXPECT_NE(wallet[0].Header("Authorization").find("/eu-west-2/execute-api/aws4_request"), std::string::npos);
    EXPECT_EQ(wallet[0].Header("X-Amz-Security-Token"), "token");
    // Other hosts must not receive the signature.
    EXPECT_EQ(http.RequestsTo("elsewhere.test")[0].Header("Authorization"), "");
}

}  // namespace

namespace {

// Starts with a stored identity that the service no longer knows. The first Get fails and clears
// it; the second has to ask for a new identity and meets a server error.
TEST(CognitoCredentials, RefusedIdentityIsReportedAndForgotten) {
    TestSupport::FrameworkState state;
    FakeHttp http;
    std::string stored = "eu-west-2:stale";
    http.SetResponder([](const Platform::HttpRequest& r) {
        if (r.Header("X-Amz-Target").find("GetCredentialsForIdentity") != std::string::npos) {
            return FakeHttp::Reply(400, R"({"__type":"ResourceNotFoundException","message":"Identity 'x' not found."})");
        }
        // Reached by the second Get, which has no identity left. The body is not JSON, so the
        // error falls back to the status, "HTTP 500".
        return FakeHttp::Reply(500, "<html>oops</html>");
    });
    Aws::CognitoCredentials::Options options;
    options.poolId = "eu-west-2:pool";
    options.region = "eu-west-2";
    options.endpoint = "http://aws.test";
    // The identity lives in a local string, so the test can see when the client clears it.
    options.loadIdentityId = [&] { return stored; };
    options.saveIdentityId = [&](const std::string& id) { stored = id; };
    auto credentials = std::make_shared<Aws::CognitoCredentials>(&http, options);

    std::vector<std::string> errors;
    // A null credentials pointer means failure, and only then is the error text recorded.
    credentials->Get([&](const std::string& e, const Aws::Credentials* c) { errors.push_back(c ? "creds" : e); });
    http.Pump();
    EXPECT_EQ(stored, "");  // the stale identity is forgotten, the next call starts afresh
    // Must follow the first pump, because the stored identity is cleared only when the refusal
    // arrives.
    credentials->Get([&](const std::string& e, const Aws::Credentials* c) { errors.push_back(c ? "creds" : e); });
    http.Pump();
    EXPECT_EQ(errors, (std::vector<std::string>{"Identity 'x' not found.", "HTTP 500"}));
}

}  // namespace
