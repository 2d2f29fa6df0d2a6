#pragma once
// The cloud function client: picks the region and identity pool from its table, obtains
// unauthenticated Cognito credentials (cached until they expire), keeps one Lambda client and
// invokes functions by name with a JSON payload. It registers AWSLambda, the AWS face of the
// server call layer, starts the analytics sender and drives its periodic send. Once
// credentials exist, requests to the HTTP API are signed with them, so the backend knows
// whose wallet a request touches. Credentials and signatures are never logged.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/Account.h"
#include "framework/BackendConfig.h"
#include "framework/Debug.h"
#include "framework/Json.h"
#include "framework/ServerCalls.h"
#include "framework/TorvanPackageController.h"
#include "platform/aws/AwsClient.h"

namespace Torvan {

struct LambdaError {
    std::optional<std::string> errorMessage;
    TORVAN_RECORD(LambdaError, errorMessage)
};

// The AWS face of the server call layer: every call invokes a cloud function.
class AWSLambda final : public IServerFunctions {
public:
    // Registers itself as the AWS implementation (the first one registered stays in use).
    static std::shared_ptr<AWSLambda> Create();

    ServerRequestType ServerFunctionType() const override { return ServerRequestType::AWS; }
    void Dispatch(const std::string& endpoint, const std::string& method, const std::string& body,
                  std::function<void(const ServerReply&)> done, const Qualifier& qualifier) override;

protected:
    bool ErrorCallbackOnSuccess() const override { return true; }
};

class TorvanAWSController : public TorvanPackageController {
public:
    struct Options {
        std::vector<AWSConnection> regions;
        std::string defaultRegion;
        std::optional<std::string> overrideInitLambda;
        std::optional<std::string> recordEventLambda;
        // Identity provider name for a social-network login.
        std::string socialLoginProvider = "graph.facebook.com";
    };
    explicit TorvanAWSController(Options options,
                                 Torvan::InitializationTime time = Torvan::InitializationTime::DuringLoad);
    ~TorvanAWSController() override;

    // ---- region and credentials ----
    static const AWSConnection* GetConnection();
    static void SetOverrideRegion(const std::optional<std::string>& region) { _overrideRegion = region; }
    // Cognito credentials for the selected connection (made on first use, then cached); null
    // when no connection matches.
    static std::shared_ptr<Aws::CognitoCredentials> Credentials();
    static std::shared_ptr<Aws::LambdaClient> LambdaClient();
    static void RequestCognitoID(const std::optional<std::string>& functionName = {});
    static void ClearCache();
    static void ClearCredentials();
    static void ClearClient() { _lambdaClient.reset(); }
    // Forgets the stored identity, so the next call starts as a new player identity.
    static void ForgetIdentity();

    // ---- invocation ----
    static void CallLambdaFunctionWithoutCallback(const std::string& functionName, const Json::Value& payload,
                                                  const Qualifier& qualifier = {});
    static void CallLambdaFunctionWithUntypedCallback(const std::string& functionName, const Json::Value& payload,
                                                      RawCallback callback, const Qualifier& qualifier = {});
    static void CallLambdaFunctionWithCallback(const std::string& functionName, const Json::Value& payload,
                                               ErrorCallback callback, const Qualifier& qualifier = {});
    template <class T>
    static void CallLambdaFunctionWithTypedCallback(const std::string& functionName, const Json::Value& payload,
                                                    TypedCallback<T> callback, const Qualifier& qualifier = {}) {
        Invoke(functionName, Json::Dump(payload), qualifier, [callback = std::move(callback)](const ServerReply& r) {
            if (!callback) return;
            if (r.failed) return callback(r.error, std::nullopt);
            Debug::Log("parsing response obj... ", LogLevel::Message);
            auto parsed = Json::Parse<T>(r.text);
            if (!parsed.Ok()) {
                Debug::Log("Failed to parse the reply: " + parsed.Error(), LogLevel::Error);
                return callback(parsed.Error(), std::nullopt);
            }
            Debug::Log("parsed obj", LogLevel::Message);
            callback(std::string(), *parsed);
        });
    }
    // The error test on a function's raw reply: a reply whose text contains "errorMessage"
    // anywhere takes the error path, with the parsed `errorMessage` (if it is a string) as the
    // error text; so does one flagged by the function-error header, and an invocation that got
    // no reply at all. Pure, so that the test can be fed anything.
    static ServerReply ReadInvokeReply(const Aws::LambdaClient::InvokeResult& result);
    // The shared core: invoke, detect a function error, hand back the reply.
    static void Invoke(const std::string& functionName, const std::string& payloadJson, const Qualifier& qualifier,
                       std::function<void(const ServerReply&)> done);

    static TorvanAWSController* Instance() { return _instance; }
    static void ResetForTests();

protected:
    void OnEnable() override;
    void Init() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void Setup();
    void OnLoginComplete(Account::LoginType type);

    Options _options;
    bool _initializerSetup = false;

    static inline std::vector<AWSConnection> _connections;
    static inline std::string _standardRegion;
    static inline std::optional<std::string> _overrideRegion;
    static inline std::shared_ptr<AWSLambda> _awsLambda;
    static inline TorvanAWSController* _instance = nullptr;
    static inline std::shared_ptr<Aws::LambdaClient> _lambdaClient;
    static inline std::shared_ptr<Aws::CognitoCredentials> _cachedCredentials;
    static inline std::string _socialProvider = "graph.facebook.com";
};

}  // namespace Torvan
