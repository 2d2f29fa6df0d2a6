/*
 * Connects the game to its backend and takes the connection down again. Start settles on a base
 * address, either the checked one it was given or that of a server it launches in this process,
 * then points the endpoints there and installs the HTTP client and image decoder for the platform
 * layer.
 */
#include "app/Backend.h"

#include <QCoreApplication>
#include <QUrl>

#include "framework/Debug.h"
#include "framework/FrameworkStartup.h"
#include "platform/Http.h"
#include "platform/qt/QtHttp.h"
#include "platform/qt/QtImageDecoder.h"
#include "server/transport/ReferenceServer.h"

namespace App {

Backend::Backend() = default;

Backend::~Backend() {
    // The platform layer was given raw pointers to objects owned here, so they are withdrawn
    // before those objects are destroyed.
    Platform::SetHttp(nullptr);
    Platform::SetImageDecoder(nullptr);
    _decoder.reset();
    // Closing the kept-alive connections first lets the embedded backend stop at once.
    _http.reset();
    QCoreApplication::processEvents();
    if (_server) _server->Stop();
}

std::string Backend::Start(const std::string& url, const std::string& dataFolder,
                           const std::string& serverDataDir, const std::string& settingsOverride) {
    if (!url.empty()) {
        QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
        const QString scheme = parsed.scheme().toLower();
        if (!parsed.isValid() || (scheme != "http" && scheme != "https") || parsed.host().isEmpty())
            return "--backend needs an http:// or https:// address, not \"" + url + "\"";
        _baseUrl = url;
        while (!_baseUrl.empty() && _baseUrl.back() == '/') _baseUrl.pop_back();
    } else {
        Torvan::Server::ServerOptions options;
        options.bindAddress = "127.0.0.1";
        // Port 0 lets the system pick a free port, so the address is known only after the server
        // has started.
        options.port = 0;
        options.databasePath = dataFolder.empty() ? std::string() : dataFolder + "/backend.sqlite";
        options.dataDir = serverDataDir;
        options.settingsOverrideJson = settingsOverride;
        options.workerThreads = 4;
        auto server = std::make_unique<Torvan::Server::ReferenceServer>(options);
        if (auto started = server->Start(); !started) {
            return "The embedded backend cannot start: " + started.Error();
        }
        // Kept only after a successful start, so Embedded stays false after a failure.
        _server = std::move(server);
        _baseUrl = _server->BaseUrl();
    }
    if (Common::Result<> configured = Torvan::ConfigureBackend({{"backend", _baseUrl}}); !configured)
        Torvan::Debug::Log("[App] " + configured.Error(), Torvan::LogLevel::Warning);
    _http = std::make_unique<Platform::QtHttp>();
    Platform::SetHttp(_http.get());
    _decoder = std::make_unique<PlatformQt::QtImageDecoder>();
    Platform::SetImageDecoder(_decoder.get());
    Torvan::Debug::Log("[App] Backend " + _baseUrl + (_server ? " (embedded)" : ""),
                       Torvan::LogLevel::Message);
    return {};
}

}  // namespace App
