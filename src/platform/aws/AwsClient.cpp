/*
 * Obtains temporary AWS credentials from Cognito and uses them to sign and send Lambda
 * invocations. Get answers from the cached credentials, or queues the caller and starts a single
 * fetch: RequestId when no identity is known, then RequestCredentials, until Finish answers the
 * whole queue. Invoke waits on Get, signs its request with SignRequest and posts it. Failures
 * reach the callbacks as error text. Nothing here locks, so calls and HTTP answers have to arrive
 * on one thread.
 */
#include "platform/aws/AwsClient.h"

#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "rules/KeyLookup.h"
#include "rules/PercentEncoding.h"

namespace Torvan::Aws {

namespace {

// Strips all trailing slashes so callers can append their own without doubling them.
std::string TrimSlash(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// The text of a JSON member, or empty.
std::string TextMember(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) return it->get<std::string>();
    return {};
}

}  // namespace

int64_t SystemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string UrlDecode(std::string_view text) { return Common::PercentDecodeKeepingStrays(text); }

std::optional<Url> ParseUrl(const std::string& text) {
    Url url;
    size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos) return std::nullopt;
    url.scheme = text.substr(0, schemeEnd);
    if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
    size_t hostStart = schemeEnd + 3;
    size_t pathStart = text.find_first_of("/?#", hostStart);
    url.host = text.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    if (url.host.empty() || url.host.find('@') != std::string::npos) return std::nullopt;
    // The Host header the transport sends leaves out the scheme's default port.
    const std::string defaultPort = url.scheme == "https" ? ":443" : ":80";
    if (url.host.size() > defaultPort.size() &&
        url.host.compare(url.host.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0) {
        url.host.resize(url.host.size() - defaultPort.size());
    }
    std::string rest = pathStart == std::string::npos ? std::string() : text.substr(pathStart);
    // The fragment is cut before the query is looked for, so a '?' inside the fragment does not
    // start a query.
    size_t fragment = rest.find('#');
    if (fragment != std::string::npos) rest.resize(fragment);
    size_t queryStart = rest.find('?');
    std::string path = rest.substr(0, queryStart);
    url.path = path.empty() ? "/" : UrlDecode(path);
    if (queryStart != std::string::npos) {
        std::string query = rest.substr(queryStart + 1);
        size_t pos = 0;
        while (pos <= query.size()) {
            size_t amp = query.find('&', pos);
            std::string part = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
            if (!part.empty()) {
                size_t eq = part.find('=');
                // Decoding comes after the splits on '&' and the first '=', so encoded separators
                // stay inside their value: "a=1%262" gives a = "1&2".
                url.query.emplace_back(UrlDecode(part.substr(0, eq)),
                                       eq == std::string::npos ? std::string() : UrlDecode(part.substr(eq + 1)));
            }
            if (amp == std::string::npos) break;
            pos = amp + 1;
        }
    }
    return url;
}

std::string DefaultCognitoEndpoint(const std::string& region) {
    return "https://cognito-identity." + region + ".amazonaws.com";
}

std::string DefaultLambdaEndpoint(const std::string& region) { return "https://lambda." + region + ".amazonaws.com"; }

// Returns empty text on success, else the reason, with the request left unchanged. Call it once
// method, address, body and signed headers are final, because changing any of them afterwards
// invalidates the signature. Besides the host, only the content type and target headers are passed
// on for signing.
std::string SignRequest(Platform::HttpRequest& request, const Credentials& credentials, const std::string& region,
                        const std::string& service, int64_t nowMs) {
    auto url = ParseUrl(request.url);
    if (!url) return "Cannot sign a request to the malformed address " + request.url;
    SignableRequest signable;
    signable.method = request.method;
    signable.path = url->path;
    signable.query = url->query;
    signable.body = request.body;
    signable.headers.emplace_back("host", url->host);
    for (const auto& [name, value] : request.headers) {
        if (Common::EqualsIgnoringCase(name, "content-type") || Common::EqualsIgnoringCase(name, "x-amz-target")) {
            signable.headers.emplace_back(name, value);
        }
    }
    for (auto& header : Sign(signable, credentials, region, service, FormatAmzDate(nowMs))) {
        request.headers.push_back(std::move(header));
    }
    return {};
}

std::string AwsErrorText(int status, const std::string& body) {
    // With exceptions off, a body that is not JSON yields a discarded value, which is no object,
    // so a plain-text 502 page ends as "HTTP 502".
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_object()) {
        for (const char* key : {"message", "Message", "errorMessage"}) {
            std::string text = TextMember(parsed, key);
            if (!text.empty()) return text;
        }
        std::string type = TextMember(parsed, "__type");
        if (!type.empty()) return type;
    }
    return "HTTP " + std::to_string(status);
}

// ---- Cognito ---------------------------------------------------------------------------

CognitoCredentials::CognitoCredentials(Platform::IHttp* http, Options options)
    : _http(http), _options(std::move(options)) {
    if (_options.endpoint.empty()) _options.endpoint = DefaultCognitoEndpoint(_options.region);
    // An identity remembered from an earlier run lets the first fetch skip GetId.
    if (_options.loadIdentityId) _identityId = _options.loadIdentityId();
}

int64_t CognitoCredentials::Now() const { return _options.clock ? _options.clock() : SystemNowMs(); }

bool CognitoCredentials::HasValidCredentials() const {
    if (!_credentials) return false;
    // An expiration of 0 means none is known; such credentials stay in use until cleared.
    if (_credentials->expirationMs == 0) return true;
    // The margin renews early: with an expiration of 1000000 and a margin of 60000, the
    // credentials count as valid up to 939999 and are fetched anew from 940000.
    return Now() + _options.renewMarginMs < _credentials->expirationMs;
}

void CognitoCredentials::Get(CredentialsCallback done) {
    if (HasValidCredentials()) {
        // The callback gets a pointer to this local copy, so it may clear the cache without losing
        // the object it is reading. The pointer is good only during the call.
        Credentials copy = *_credentials;
        if (done) done("", &copy);
        return;
    }
    // Queue first, then fetch: without a transport, Fetch calls Finish at once, and a caller not
    // yet queued would miss its answer. Callers arriving during a fetch just join the queue.
    _waiting.push_back(std::move(done));
    if (!_fetching) Fetch();
}

void CognitoCredentials::GetIdentityId(IdCallback done) {
    if (!_identityId.empty()) {
        if (done) done("", _identityId);
        return;
    }
    // The id is learned as part of a full credentials fetch, so a failure to get credentials also
    // fails this call. The captured self keeps the object alive until the answer, which requires
    // it to be owned by a shared_ptr.
    Get([self = shared_from_this(), done = std::move(done)](const std::string& error, const Credentials*) {
        if (!done) return;
        done(error, error.empty() ? self->_identityId : std::string());
    });
}

void CognitoCredentials::ClearIdentityCache() {
    _identityId.clear();
    if (_options.saveIdentityId) _options.saveIdentityId("");
    _credentials.reset();
    // A credentials answer already under way carries the older number, so RequestCredentials will
    // not cache it.
    ++_generation;
}

// Keeps the identity id, unlike ClearIdentityCache, so the next fetch asks for new keys for the
// same identity.
void CognitoCredentials::ClearCredentials() {
    _credentials.reset();
    ++_generation;
}

// Only stored here: request bodies built later carry the login, while cached credentials stay in
// use until cleared or due for renewal.
void CognitoCredentials::SetLogin(const std::string& provider, const std::string& token) { _logins[provider] = token; }
void CognitoCredentials::RemoveLogin(const std::string& provider) { _logins.erase(provider); }
bool CognitoCredentials::HasLogin(const std::string& provider) const { return _logins.count(provider) != 0; }

void CognitoCredentials::Fetch() {
    if (!_http) {
        _fetching = true;
        Finish("No HTTP transport for the identity service");
        return;
    }
    // Set before sending, since a transport that answers at once would reach Finish, and setting
    // the flag afterwards would leave it stuck on and block later fetches.
    _fetching = true;
    if (_identityId.empty()) {
        RequestId();
    } else {
        RequestCredentials();
    }
}

// The operation is chosen by the X-Amz-Target header, not by the address. These requests go out
// unsigned, as they are what yields the signing keys.
void CognitoCredentials::Post(const std::string& target, const std::string& body, Platform::HttpCallback done) {
    Platform::HttpRequest request;
    request.method = "POST";
    request.url = TrimSlash(_options.endpoint) + "/";
    request.headers.emplace_back("Content-Type", "application/x-amz-json-1.1");
    request.headers.emplace_back("X-Amz-Target", "AWSCognitoIdentityService." + target);
    request.body = body;
    _http->Send(std::move(request), std::move(done));
}

void CognitoCredentials::RequestId() {
    nlohmann::json body = {{"IdentityPoolId", _options.poolId}};
    if (!_logins.empty()) body["Logins"] = _logins;
    Post("GetId", body.dump(), [this, self = shared_from_this()](const Platform::HttpResponse& response) {
        if (response.transportFailed) return Finish(response.error);
        if (response.status >= 300) return Finish(AwsErrorText(response.status, response.body));
        auto parsed = nlohmann::json::parse(response.body, nullptr, false);
        std::string id = parsed.is_object() ? TextMember(parsed, "IdentityId") : std::string();
        if (id.empty()) return Finish("The identity service answered without an identity id");
        _identityId = id;
        // Saved before credentials are requested, so the identity is kept even if that second step
        // fails.
        if (_options.saveIdentityId) _options.saveIdentityId(id);
        RequestCredentials();
    });
}

void CognitoCredentials::RequestCredentials() {
    nlohmann::json body = {{"IdentityId", _identityId}};
    if (!_logins.empty()) body["Logins"] = _logins;
    // Remembered at sending time, to notice a clear that happens before the answer arrives.
    uint64_t generation = _generation;
    Post("GetCredentialsForIdentity", body.dump(),
         [this, self = shared_from_this(), generation](const Platform::HttpResponse& response) {
             if (response.transportFailed) return Finish(response.error);
             if (response.status >= 300) {
                 // An identity the service no longer knows is forgotten, so the next call
                 // starts with a new one instead of failing for ever.
                 if (response.status == 400 && response.body.find("ResourceNotFound") != std::string::npos) {
                     _identityId.clear();
                     // The saved id must go too, or the next start would load the unknown identity
                     // again in the constructor.
                     if (_options.saveIdentityId) _options.saveIdentityId("");
                 }
                 return Finish(AwsErrorText(response.status, response.body));
             }
             auto parsed = nlohmann::json::parse(response.body, nullptr, false);
             if (!parsed.is_object() || !parsed.contains("Credentials") || !parsed["Credentials"].is_object()) {
                 return Finish("The identity service answered without credentials");
             }
             const auto& c = parsed["Credentials"];
             Credentials credentials;
             credentials.accessKeyId = TextMember(c, "AccessKeyId");
             credentials.secretKey = TextMember(c, "SecretKey");
             credentials.sessionToken = TextMember(c, "SessionToken");
             auto expiration = c.find("Expiration");
             if (expiration != c.end() && expiration->is_number()) {
                 // The service gives seconds, possibly with a fraction: 1700000000.5 becomes
                 // 1700000000500 ms.
                 credentials.expirationMs = static_cast<int64_t>(std::llround(expiration->get<double>() * 1000.0));
             }
             // Both keys are required for signing; a missing session token is not treated as an
             // error here.
             if (credentials.accessKeyId.empty() || credentials.secretKey.empty()) {
                 return Finish("The identity service answered without credentials");
             }
             // Cleared meanwhile: the waiting callers still get these, but they are not kept.
             if (generation == _generation) _credentials = credentials;
             Finish("", credentials);
         });
}

void CognitoCredentials::Finish(const std::string& error, std::optional<Credentials> fetched) {
    // The flag is reset and the queue swapped out before any callback runs, because a callback may
    // call Get again. That call can then start a new fetch and queue itself without disturbing the
    // loop below.
    _fetching = false;
    std::vector<CredentialsCallback> waiting;
    waiting.swap(_waiting);
    std::optional<Credentials> copy = fetched;
    for (auto& callback : waiting) {
        if (!callback) continue;
        if (error.empty() && copy) {
            callback("", &*copy);
        } else {
            // A transport failure may bring no text; the substitute keeps an empty error meaning
            // success.
            callback(error.empty() ? std::string("No credentials") : error, nullptr);
        }
    }
}

// ---- Lambda ----------------------------------------------------------------------------

LambdaClient::LambdaClient(Platform::IHttp* http, std::shared_ptr<CognitoCredentials> credentials, Options options)
    : _http(http), _credentials(std::move(credentials)), _options(std::move(options)) {
    if (_options.endpoint.empty()) _options.endpoint = DefaultLambdaEndpoint(_options.region);
}

void LambdaClient::Invoke(const std::string& functionName, const std::string& payload, const std::string& qualifier,
                          InvokeCallback done) {
    // Holds done by reference, so it may be used only until done is moved into the Get callback
    // below.
    auto fail = [&done](std::string error) {
        InvokeResult result;
        result.error = std::move(error);
        if (done) done(result);
    };
    if (!_http) return fail("No HTTP transport for the function service");
    if (!_credentials) return fail("No credentials for the function service");
    std::string url = TrimSlash(_options.endpoint) + "/2015-03-31/functions/" + UriEncode(functionName, true) +
                      "/invocations";
    if (!qualifier.empty()) url += "?Qualifier=" + UriEncode(qualifier, true);
    // The callback captures copies instead of this, so the client may be destroyed while
    // credentials are being fetched. The transport is a plain pointer and has to outlive the call.
    Platform::IHttp* http = _http;
    std::string region = _options.region;
    Clock clock = _options.clock;
    _credentials->Get([http, url, payload, region, clock, done = std::move(done)](const std::string& error,
                                                                                 const Credentials* credentials) {
        InvokeResult result;
        if (!error.empty() || !credentials) {
            result.error = error.empty() ? "No credentials" : error;
            if (done) done(result);
            return;
        }
        Platform::HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = payload;
        // Signed last, when address, headers and body are complete, and with the time read now, so
        // waiting for credentials does not age the signature.
        std::string signError = SignRequest(request, *credentials, region, "lambda", clock ? clock() : SystemNowMs());
        if (!signError.empty()) {
            result.error = signError;
            if (done) done(result);
            return;
        }
        http->Send(std::move(request), [done](const Platform::HttpResponse& response) {
            InvokeResult result;
            if (response.transportFailed) {
                result.error = response.error.empty() ? std::string("Network error") : response.error;
            } else if (response.status >= 300) {
                result.status = response.status;
                result.error = AwsErrorText(response.status, response.body);
            } else {
                result.status = response.status;
                result.payload = response.body;
                // A function that fails by itself still answers with a success status and this
                // header. The error text then stays empty and the payload describes the failure,
                // so callers need to check functionError as well.
                result.functionError = response.Header("X-Amz-Function-Error");
            }
            if (done) done(result);
        });
    });
}

}  // namespace Torvan::Aws
