#pragma once
// The least of an AWS client that the game needs, on the platform HTTP: Cognito unauthenticated
// identities and their temporary credentials, Lambda Invoke, and SigV4 signing of any request.
// Every service endpoint can be overridden (a reference backend stands in for AWS that way).
// Nothing here logs: credentials and signatures never reach a log line.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Http.h"
#include "platform/sigv4/SigV4.h"

namespace Torvan::Aws {

using Clock = std::function<int64_t()>;  // Unix milliseconds
int64_t SystemNowMs();

// An absolute address split into its parts.
struct Url {
    std::string scheme;  // "http" or "https"
    std::string host;    // with ":port" when one is given
    std::string path;    // decoded, "/" when empty
    std::vector<std::pair<std::string, std::string>> query;  // decoded
};
std::optional<Url> ParseUrl(const std::string& text);
// Percent-decodes; '+' stays '+'.
std::string UrlDecode(std::string_view text);

// AWS's own addresses for a region.
std::string DefaultCognitoEndpoint(const std::string& region);
std::string DefaultLambdaEndpoint(const std::string& region);

// Adds the SigV4 headers to `request` (host and content-type take part in the signature).
// Returns an empty text, or why the request could not be signed (bad address).
std::string SignRequest(Platform::HttpRequest& request, const Credentials& credentials, const std::string& region,
                        const std::string& service, int64_t nowMs);

// Unauthenticated Cognito credentials for one identity pool. Keeps the identity id and the
// credentials; credentials are reused until shortly before they expire. Callers that ask
// while a fetch is running share that fetch. Main thread only (replies come on it).
class CognitoCredentials : public std::enable_shared_from_this<CognitoCredentials> {
public:
    struct Options {
        std::string poolId;
        std::string region;
        std::string endpoint;  // empty: AWS's address for the region
        Clock clock;           // empty: the system clock
        // Credentials are renewed this long before they expire.
        int64_t renewMarginMs = 60'000;
        // Keeps the identity id across runs (so a player stays the same identity); may be empty.
        std::function<std::string()> loadIdentityId;
        std::function<void(const std::string&)> saveIdentityId;
    };
    using CredentialsCallback = std::function<void(const std::string& error, const Credentials* credentials)>;
    using IdCallback = std::function<void(const std::string& error, const std::string& identityId)>;

    // Held by shared_ptr: a fetch in flight keeps the object alive until its callers are answered.
    CognitoCredentials(Platform::IHttp* http, Options options);

    // Valid credentials (fetching an identity and credentials when needed), or an error.
    void Get(CredentialsCallback done);
    // The identity id (asking Cognito for one when none is known).
    void GetIdentityId(IdCallback done);

    // Forgets the identity id (and the credentials that belong to it).
    void ClearIdentityCache();
    // Forgets the credentials' keys; the identity stays.
    void ClearCredentials();
    // Social-network logins sent with the identity calls ({provider: token}).
    void SetLogin(const std::string& provider, const std::string& token);
    void RemoveLogin(const std::string& provider);
    bool HasLogin(const std::string& provider) const;

    const std::string& IdentityId() const { return _identityId; }
    bool HasValidCredentials() const;
    const std::string& Region() const { return _options.region; }
    const std::string& PoolId() const { return _options.poolId; }

private:
    void Fetch();
    void RequestId();
    void RequestCredentials();
    void Finish(const std::string& error, std::optional<Credentials> fetched = std::nullopt);
    void Post(const std::string& target, const std::string& body, Platform::HttpCallback done);
    int64_t Now() const;

    Platform::IHttp* _http;
    Options _options;
    std::string _identityId;
    std::optional<Credentials> _credentials;
    std::map<std::string, std::string> _logins;
    std::vector<CredentialsCallback> _waiting;
    bool _fetching = false;
    // Bumped by the Clear* calls, so that a reply to a cleared request is not stored.
    uint64_t _generation = 0;
};

// Lambda's Invoke operation (request-response), signed with Cognito credentials.
class LambdaClient {
public:
    struct Options {
        std::string region;
        std::string endpoint;  // empty: AWS's address for the region
        Clock clock;
    };
    struct InvokeResult {
        // Non-empty when the call produced no function reply: transport failure, no
        // credentials, or the service refused the request (its message, or "HTTP <status>").
        std::string error;
        int status = 0;
        std::string payload;        // the function's reply text
        std::string functionError;  // the X-Amz-Function-Error header ("Unhandled"...), empty if none
    };
    using InvokeCallback = std::function<void(const InvokeResult&)>;

    LambdaClient(Platform::IHttp* http, std::shared_ptr<CognitoCredentials> credentials, Options options);

    // `qualifier` empty: the unqualified function.
    void Invoke(const std::string& functionName, const std::string& payload, const std::string& qualifier,
                InvokeCallback done);

    const std::string& Region() const { return _options.region; }

private:
    Platform::IHttp* _http;
    std::shared_ptr<CognitoCredentials> _credentials;
    Options _options;
};

// The error text of an AWS JSON error body ({"__type", "message"} or {"Message"}), or
// "HTTP <status>" when the body has none.
std::string AwsErrorText(int status, const std::string& body);

}  // namespace Torvan::Aws
