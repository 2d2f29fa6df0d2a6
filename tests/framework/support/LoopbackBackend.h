#pragma once
// The reference backend on an ephemeral loopback port, its database in a fresh temporary
// folder, and the Qt transport installed as the platform HTTP: the set-up shared by the
// tests that run the client against a real server. Header-only, so only the tests that use
// it need the server and Qt.
#include <unistd.h>
#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/BackendConfig.h"
#include "platform/Http.h"
#include "platform/qt/QtHttp.h"
#include "server/transport/ReferenceServer.h"

namespace TestSupport {

struct LoopbackBackend {
    // Qt's network access manager needs an application object in the process.
    static void EnsureQtApp() {
        static int argc = 1;
        static char name[] = "chesspuzzle-tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    // The fresh temporary folder, for tests that put the backend's data files there before
    // Start (which makes it when it has not been made yet).
    const std::filesystem::path& MakeDir(const std::string& tag) {
        dir = std::filesystem::temp_directory_path() /
              ("chesspuzzle-" + tag + "-" + std::to_string(::getpid()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(dir);
        return dir;
    }

    // Returns "" when the server is up; `options.databasePath` is set here. `client` replaces
    // the default transport (for other time and size limits).
    std::string Start(const std::string& tag, Torvan::Server::ServerOptions options = {},
                      std::unique_ptr<Platform::QtHttp> client = nullptr) {
        EnsureQtApp();
        if (dir.empty()) MakeDir(tag);
        options.databasePath = (dir / "backend.sqlite").string();
        server = std::make_unique<Torvan::Server::ReferenceServer>(options);
        if (auto started = server->Start(); !started) return started.Error();
        http = client ? std::move(client) : std::make_unique<Platform::QtHttp>();
        Platform::SetHttp(http.get());
        return "";
    }

    // Takes the transport away. Closing the client's kept-alive connections first lets the
    // servers behind it stop at once.
    void StopClient() {
        Platform::SetHttp(nullptr);
        http.reset();
        QCoreApplication::processEvents();
    }

    void Stop() {
        StopClient();
        if (server) server->Stop();
        Torvan::BackendConfig::Current() = Torvan::BackendConfig{};
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
    std::unique_ptr<Torvan::Server::ReferenceServer> server;
    std::unique_ptr<Platform::QtHttp> http;
};

}  // namespace TestSupport
