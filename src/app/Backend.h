#pragma once
// Where the game's backend is: the reference backend embedded in this process (the default:
// a background thread on an ephemeral loopback port, its database in the data folder), or a
// backend at an address given with --backend. Either way every endpoint of the deployment
// values is pointed at it, and the Qt HTTP transport is installed for the game's requests.
#include <memory>
#include <string>

namespace Torvan::Server {
class ReferenceServer;
}
namespace PlatformQt {
class QtImageDecoder;
}
namespace Platform {
class QtHttp;
}

namespace App {

class Backend {
public:
    Backend();
    ~Backend();  // closes the client's connections, then stops the embedded backend
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // `url` empty: start the embedded backend with its database in `dataFolder` (in memory when
    // that is empty) and its levels and settings from `serverDataDir` (empty: the shipped
    // assets), with `settingsOverride` (a JSON object) merged over its settings. Returns an
    // empty text on success, else what went wrong.
    std::string Start(const std::string& url, const std::string& dataFolder,
                      const std::string& serverDataDir = {}, const std::string& settingsOverride = {});

    bool Embedded() const { return _server != nullptr; }
    const std::string& BaseUrl() const { return _baseUrl; }

private:
    std::unique_ptr<Platform::QtHttp> _http;
    std::unique_ptr<PlatformQt::QtImageDecoder> _decoder;  // pictures downloaded at run time
    std::unique_ptr<Torvan::Server::ReferenceServer> _server;
    std::string _baseUrl;
};

}  // namespace App
