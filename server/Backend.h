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
#include "server/PlayerService.h"
#include "server/Settings.h"

namespace Torvan::Server {

struct HttpRequest {
    std::string method;
    std::string path;  // decoded
    std::vector<std::pair<std::string, std::string>> query;
    Aws::HeaderList headers;
    std::string body;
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
    Backend(const DataPack& data, PlayerService& players, std::function<int64_t()> clock);
    HttpResponse Handle(const HttpRequest& request);

private:
    HttpResponse Cognito(const HttpRequest& request, const std::string& target);
    HttpResponse Lambda(const HttpRequest& request, const std::string& function);
    HttpResponse Wallet(const HttpRequest& request);
    HttpResponse ConfigObject(const std::string& key);

    const DataPack& _data;
    PlayerService& _players;
    std::function<int64_t()> _clock;
};

}  // namespace Torvan::Server
