/*
 * Carries calls for cloud functions from the call layer to AWS Lambda and signs requests to the
 * HTTP API. Init copies the regions and the login provider from the options into shared state,
 * starts the event code and installs the signer. Credentials and LambdaClient build their objects
 * on first use, from the region GetConnection picks, and keep them until ClearCache. A call runs
 * through AWSLambda::Dispatch or a CallLambdaFunction method into Invoke, whose result
 * ReadInvokeReply turns into a ServerReply for the caller's callback.
 */
#include "framework/TorvanAWSController.h"

#include <chrono>
#include <cstdio>

#include "framework/Account.h"
#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "framework/TorvanAWS.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"

namespace Torvan {

namespace {

// The identity id is kept across runs: the backend ties a player's wallet to one identity.
constexpr const char* kIdentityKey = "CognitoIdentityId";

// Uses the steady clock, so a change of the device time cannot distort a measured duration.
double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// ---- AWSLambda ---------------------------------------------------------------------------

std::shared_ptr<AWSLambda> AWSLambda::Create() {
    auto lambda = std::shared_ptr<AWSLambda>(new AWSLambda());
    TorvanCommon::SetServerInterface(lambda);
    return lambda;
}

void AWSLambda::Dispatch(const std::string& endpoint, const std::string& method, const std::string& body,
                         std::function<void(const ServerReply&)> done, const Qualifier& qualifier) {
    if (method == "GET") {
        // Cloud functions have no GET; report it instead of throwing across the call layer.
        Debug::Log("Get is not implemented for cloud functions: " + endpoint, LogLevel::Error);
        if (done) done(ServerReply{true, "Get is not implemented for cloud functions", ""});
        return;
    }
    // A qualifier given with the request wins over the default even when it is an empty string,
    // since only its presence is tested.
    const Qualifier& composed = qualifier ? qualifier : GetQualifier();
    TorvanAWSController::Invoke(endpoint, body, composed, std::move(done));
}

// ---- controller ----------------------------------------------------------------------------

TorvanAWSController::TorvanAWSController(Options options, Torvan::InitializationTime time)
    : TorvanPackageController(time), _options(std::move(options)) {}

TorvanAWSController::~TorvanAWSController() {
    if (_instance == this) _instance = nullptr;
}

void TorvanAWSController::OnEnable() {
    if (!_awsLambda) _awsLambda = AWSLambda::Create();
}

void TorvanAWSController::Setup() {
    // A repeated call changes nothing, so the options are copied once and UserInitChecksComplete
    // is not set back to false after the checks have finished.
    if (_initializerSetup) return;
    _initializerSetup = true;
    _connections = _options.regions;
    _socialProvider = _options.socialLoginProvider;
    TorvanAWS::UserInitChecksComplete = false;
}

void TorvanAWSController::Init() {
    if (!_instance) {
        _instance = this;
    } else if (_instance != this) {
        Object().Destroy();
    }
    Setup();
    // Has to precede TorvanAWS::Init, which subscribes to the event stream, so that the first
    // event already goes to the overridden function. An empty option counts as unset and keeps the
    // current name.
    TorvanAWS::OverrideLambdas(
        _options.recordEventLambda && !_options.recordEventLambda->empty() ? _options.recordEventLambda : std::nullopt,
        _options.overrideInitLambda && !_options.overrideInitLambda->empty() ? _options.overrideInitLambda
                                                                             : std::nullopt);
    _standardRegion = _options.defaultRegion;
    TorvanAWS::Init(_standardRegion);
    Listen(TorvanAWS::OnLoginComplete, [this](Account::LoginType type) { OnLoginComplete(type); });
    // Drops what an earlier controller may have left, so the next use builds credentials and
    // client for the regions set above.
    ClearCache();
    ClearCredentials();

    // Requests to the HTTP API carry the player's identity once credentials can be had.
    TorvanHTTPRequestHandler::SetSigner([](Platform::HttpRequest request,
                                           std::function<void(Platform::HttpRequest)> send) {
        // Only backend addresses are signed. The added slash keeps out a longer name with the same
        // beginning: with base "api", "api/x" matches and "api2/x" does not. Leaving early when
        // there are no regions avoids the error GetConnection would log.
        if (!StartsWith(request.url, BackendApiBase() + "/") || _connections.empty()) return send(std::move(request));
        auto credentials = Credentials();
        const AWSConnection* connection = GetConnection();
        if (!credentials || !connection) return send(std::move(request));
        // Copied out now because the keys may arrive later, when the pointer into _connections may
        // no longer be valid.
        std::string region = RegionSystemName(connection->RegionName);
        credentials->Get([request = std::move(request), send = std::move(send), region](
                             const std::string& error, const Aws::Credentials* keys) mutable {
            if (error.empty() && keys) {
                std::string signError = Aws::SignRequest(request, *keys, region, "execute-api", Aws::SystemNowMs());
                if (!signError.empty()) Debug::Log("[TorvanAWS] " + signError, LogLevel::Error);
            } else {
                Debug::Log("[TorvanAWS] Sending unsigned, no credentials: " + error, LogLevel::Warning);
            }
            // Reached on all three outcomes (signed, signing failed, no keys), so missing keys do
            // not hold the request back.
            send(std::move(request));
        });
    });
    CompleteInitialization();
}

void TorvanAWSController::FixedUpdate() { TorvanAWS::FixedTick(); }

void TorvanAWSController::OnDestroy() {
    // A duplicate controller going away must not wipe the credentials and client that the instance
    // in use still shares.
    if (_instance == this) {
        ClearCache();
        ClearCredentials();
        _instance = nullptr;
    }
}

void TorvanAWSController::OnLoginComplete(Account::LoginType type) {
    if (type == Account::LoginType::Guest) {
        TorvanEvents::RecordEventFromCurrentLocation(std::string("Login_Guest"), std::nullopt, std::string("Loading"));
        return;
    }
    // A login already present keeps its token, and the new one is not read. Without a region
    // Credentials() is null, and the login event is still recorded.
    if (auto credentials = Credentials()) {
        if (credentials->HasLogin(_socialProvider)) {
            Debug::Log("token already saved.", LogLevel::Message);
        } else {
            credentials->SetLogin(_socialProvider, Account::SocialToken());
        }
    }
    TorvanEvents::RecordEventFromCurrentLocation(Account::EventLoginTypeString(), std::nullopt, std::string("Loading"));
}

// The override is tried first and falls back to the standard region when its key is unknown:
// override "eu" with only "us" configured, and "us" as standard, gives "us". The pointer refers
// into _connections, so it must not be kept across a change of that list.
const AWSConnection* TorvanAWSController::GetConnection() {
    if (_overrideRegion) {
        for (const auto& c : _connections) {
            if (c.Key == *_overrideRegion) return &c;
        }
    }
    for (const auto& c : _connections) {
        if (c.Key == _standardRegion) return &c;
    }
    Debug::Log("NO DEFAULT AWS REGION SET", LogLevel::Error);
    return nullptr;
}

std::shared_ptr<Aws::CognitoCredentials> TorvanAWSController::Credentials() {
    const AWSConnection* connection = GetConnection();
    if (!connection) return nullptr;
    // The cached object keeps the region it was built with, so a change of region takes effect
    // only after ClearCache. The connection is checked first, so without a region even a cached
    // object is withheld.
    if (_cachedCredentials) return _cachedCredentials;
    Aws::CognitoCredentials::Options options;
    options.poolId = connection->PoolId;
    options.region = RegionSystemName(connection->RegionName);
    options.endpoint = BackendConfig::Current().cognitoEndpoint;
    options.loadIdentityId = [] { return Prefs::GetString(kIdentityKey, ""); };
    options.saveIdentityId = [](const std::string& id) {
        if (id.empty()) {
            Prefs::DeleteKey(kIdentityKey);
        } else {
            Prefs::SetString(kIdentityKey, id);
        }
    };
    _cachedCredentials = std::make_shared<Aws::CognitoCredentials>(Platform::GetHttp(), std::move(options));
    return _cachedCredentials;
}

std::shared_ptr<Aws::LambdaClient> TorvanAWSController::LambdaClient() {
    const AWSConnection* connection = GetConnection();
    if (!connection) return nullptr;
    std::string region = RegionSystemName(connection->RegionName);
    Debug::Log("region: " + region, LogLevel::Message);
    if (_lambdaClient) return _lambdaClient;
    Aws::LambdaClient::Options options;
    options.region = region;
    options.endpoint = BackendConfig::Current().lambdaEndpoint;
    // Credentials() cannot be null here, since it returns null only for the missing connection
    // ruled out above. The client gets the same shared object the signer uses.
    _lambdaClient = std::make_shared<Aws::LambdaClient>(Platform::GetHttp(), Credentials(), std::move(options));
    return _lambdaClient;
}

void TorvanAWSController::RequestCognitoID(const std::optional<std::string>& functionName) {
    Debug::Log(functionName ? "Starting Cognito ID Request From " + *functionName
                            : std::string("Starting Cognito ID Request"),
               LogLevel::Message);
    auto credentials = Credentials();
    if (!credentials) return;
    credentials->GetIdentityId([functionName](const std::string& error, const std::string& id) {
        if (!error.empty()) {
            Debug::Log("CognitoID was not retrieved: " + error, LogLevel::Message);
        } else if (functionName) {
            Debug::Log("On " + *functionName + ", this CognitoId was used " + id, LogLevel::Message);
        } else {
            Debug::Log("CognitoID retrieved: " + id, LogLevel::Message);
        }
    });
}

void TorvanAWSController::ClearCache() {
    // The in-memory keys go; the stored identity id stays (see kIdentityKey).
    if (_cachedCredentials) _cachedCredentials->ClearCredentials();
    // The object was emptied first because others, such as the Lambda client, may still hold it
    // after this reset. The client goes too, as it was built with these credentials and would go
    // on using them.
    _cachedCredentials.reset();
    _lambdaClient.reset();
}

void TorvanAWSController::ClearCredentials() {
    if (_cachedCredentials) {
        _cachedCredentials->ClearCredentials();
        // Goes beyond ClearCache by taking off the social login, so a remaining holder of the
        // object cannot go on with it.
        _cachedCredentials->RemoveLogin(_socialProvider);
    }
    _cachedCredentials.reset();
    ClearCache();
}

void TorvanAWSController::ForgetIdentity() {
    if (_cachedCredentials) _cachedCredentials->ClearIdentityCache();
    // Done even when no credentials object exists: the next one reads this key through
    // loadIdentityId and would otherwise take up the old identity.
    Prefs::DeleteKey(kIdentityKey);
    ClearCache();
}

ServerReply TorvanAWSController::ReadInvokeReply(const Aws::LambdaClient::InvokeResult& result) {
    ServerReply reply;
    if (!result.error.empty()) {
        // No reply payload at all: the invocation itself failed.
        reply.failed = true;
        reply.error = result.error;
        return reply;
    }
    reply.text = result.payload;
    // A plain text search, so the word anywhere in the payload marks a failure.
    // {"errorMessage":"Boom"} gives error "Boom" with the payload kept as text; if no message can
    // be read, failed is true and error stays empty.
    if (reply.text.find("errorMessage") != std::string::npos) {
        reply.failed = true;
        const auto parsed = Json::Parse<LambdaError>(reply.text).ValueOr(std::nullopt);
        if (parsed && parsed->errorMessage) reply.error = *parsed->errorMessage;
    } else if (!result.functionError.empty()) {
        // A function error whose payload names no message is still an error.
        reply.failed = true;
        reply.error = "Function error: " + result.functionError;
    }
    return reply;
}

void TorvanAWSController::Invoke(const std::string& functionName, const std::string& payloadJson,
                                 const Qualifier& qualifier, std::function<void(const ServerReply&)> done) {
    Debug::Log(functionName + " - payload: " + payloadJson, LogLevel::Message);
    auto client = LambdaClient();
    if (!client) {
        if (done) done(ServerReply{true, "NO DEFAULT AWS REGION SET", ""});
        return;
    }
    const double start = NowSeconds();
    client->Invoke(functionName, payloadJson, qualifier.value_or(""),
                   [functionName, start, done = std::move(done)](const Aws::LambdaClient::InvokeResult& result) {
                       char elapsed[64];
                       // %g keeps six significant digits: 0.25 s prints as "250ms", 1.2345678 s as
                       // "1234.57ms".
                       std::snprintf(elapsed, sizeof elapsed, "%g", (NowSeconds() - start) * 1000.0);
                       Debug::Log(std::string(elapsed) + "ms - Response From " + functionName, LogLevel::Message);
                       if (!result.error.empty()) {
                           Debug::Log("Invoking " + functionName + " failed: " + result.error, LogLevel::Error);
                       } else {
                           Debug::Log(result.payload, LogLevel::Message);
                       }
                       ServerReply reply = ReadInvokeReply(result);
                       if (result.error.empty() && reply.text.find("errorMessage") != std::string::npos) {
                           Debug::Log("trying to parse error: " + reply.text, LogLevel::Message);
                           Debug::Log("parsed error as: " + reply.error, LogLevel::Message);
                       }
                       if (done) done(reply);
                   });
}

// Goes straight to Invoke, past AWSLambda::Dispatch, so the interface's default qualifier does not
// stand in for a null one. The same holds for the two methods below.
void TorvanAWSController::CallLambdaFunctionWithoutCallback(const std::string& functionName,
                                                            const Json::Value& payload, const Qualifier& qualifier) {
    Invoke(functionName, Json::Dump(payload), qualifier, nullptr);
}

void TorvanAWSController::CallLambdaFunctionWithUntypedCallback(const std::string& functionName,
                                                                const Json::Value& payload, RawCallback callback,
                                                                const Qualifier& qualifier) {
    Invoke(functionName, Json::Dump(payload), qualifier, [callback = std::move(callback)](const ServerReply& r) {
        if (callback) callback(r.error, r.text);
    });
}

void TorvanAWSController::CallLambdaFunctionWithCallback(const std::string& functionName, const Json::Value& payload,
                                                         ErrorCallback callback, const Qualifier& qualifier) {
    Invoke(functionName, Json::Dump(payload), qualifier, [callback = std::move(callback)](const ServerReply& r) {
        if (callback) callback(r.error);
    });
}

// The signer stays installed, but with _connections empty it passes requests on unsigned. The
// stored identity id is not removed here either.
void TorvanAWSController::ResetForTests() {
    _connections.clear();
    _standardRegion.clear();
    _overrideRegion.reset();
    _awsLambda.reset();
    _instance = nullptr;
    _lambdaClient.reset();
    _cachedCredentials.reset();
    // The provider name under which Cognito takes Facebook logins; Setup replaces it with the one
    // from the options.
    _socialProvider = "graph.facebook.com";
}

namespace {
// Tests start from the state of a fresh start (Runtime::ResetStaticState).
const Runtime::StaticStateReset g_stateReset{&TorvanAWSController::ResetForTests};
}  // namespace

}  // namespace Torvan
