#pragma once
// The wire contract, independent of the HTTP library: routes a request to the Cognito
// identity calls, the Lambda functions, the HTTP API routes or the configuration objects,
// checks signatures and input, and turns outcomes into AWS-shaped replies.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sigv4/SigV4.h"
#include "server/domain/PlayerService.h"
#include "server/domain/Settings.h"

namespace Torvan::Server {

// A request as the signature check reads it (method, decoded path, query, headers, body),
// checked in place with no copy, and the peer it came from.
struct HttpRequest : Aws::SignableRequest {
    std::string remoteAddr;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    Aws::HeaderList headers;
};

class Backend {
public:
    // `trustedProxies`: peer addresses whose forwarding headers (the viewer's country, the
    // client's address) are believed; from any other peer they are ignored.
    Backend(const DataPack& data, PlayerService& players, std::function<int64_t()> clock,
            std::vector<std::string> trustedProxies = {});
    HttpResponse Handle(const HttpRequest& request);
    // The client's address: the peer, or what a trusted proxy says the client was; IPv4
    // addresses in IPv6 form ("::ffff:1.2.3.4") are given as IPv4.
    std::string ClientAddress(const HttpRequest& request) const;

private:
    HttpResponse Cognito(const HttpRequest& request, const std::string& target);
    HttpResponse Lambda(const HttpRequest& request, const std::string& function);
    HttpResponse Wallet(const HttpRequest& request);
    HttpResponse Feedback(const HttpRequest& request);
    HttpResponse ConfigObject(const std::string& key);

    const DataPack& _data;
    PlayerService& _players;
    std::function<int64_t()> _clock;
    std::vector<std::string> _trustedProxies;
    bool FromTrustedProxy(const HttpRequest& request) const;
};

// "::ffff:1.2.3.4" -> "1.2.3.4"; anything else unchanged.
std::string NormalAddress(const std::string& address);
bool IsLoopback(const std::string& address);
// The deepest nesting of arrays and objects in a JSON text (strings skipped), counted up to
// `limit` + 1, so it costs one pass and never recurses.
int JsonDepth(std::string_view text, int limit);

}  // namespace Torvan::Server
