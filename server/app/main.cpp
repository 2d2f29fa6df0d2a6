// chesspuzzle-server: the reference backend on its own, for several clients, load tests
// and standing in for the production backend.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <chrono>
#include <thread>
#include <csignal>
#include <ctime>
#include <iostream>
#include <string>

#include "server/app/AuditCommand.h"
#include "server/domain/wallet/HttpPayout.h"
#include "server/app/MessagesCommand.h"
#include "server/store/postgres/PgStore.h"
#include "server/transport/ReferenceServer.h"

int main(int argc, char** argv) {
    Torvan::Server::AddPostgresStore();
    CLI::App app{"Reference backend of the chess puzzle game"};
    Torvan::Server::ServerOptions options;
    options.port = 8080;
    options.databasePath = "chesspuzzle-server.db";
    options.workerThreads = 64;
    app.add_option("--port", options.port, "Port to listen on (0 picks a free one)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--bind", options.bindAddress, "Address to bind (loopback unless told otherwise)");
    app.add_option("--db", options.databasePath, "SQLite database file (same as --store sqlite:FILE)");
    app.add_option("--store", options.store,
                   "Store: sqlite:FILE (embedded, the default) or a PostgreSQL URI postgresql://...; "
                   "several servers on one PostgreSQL database serve the same players");
    app.add_option("--store-connections", options.storeConnections, "Connections in the store's pool")
        ->check(CLI::Range(1, 512));
    app.add_option("--max-connections-per-address", options.maxConnectionsPerAddress,
                   "Connections one client address may hold at once")
        ->check(CLI::Range(1, 100000));
    app.add_option("--trusted-proxy", options.trustedProxies,
                   "Address of a proxy whose CloudFront-Viewer-Country and X-Forwarded-For headers are "
                   "believed (repeatable)");
    app.add_option("--data", options.dataDir,
                   "Data folder with levels.json and server/ (default: built-in assets)");
    app.add_option("--threads", options.workerThreads, "HTTP worker threads")->check(CLI::Range(1, 1024));
    app.add_option("--settings", options.settingsOverrideJson,
                   "JSON object merged over server/settings.json (for example {\"requireWinProof\": true})");
    std::string payoutProvider;
    int payoutTimeoutMs = 10000;
    app.add_option("--payout-provider", payoutProvider,
                   "Payment service that pays withdrawals, http://HOST:PORT (default: the built-in "
                   "recording provider)");
    app.add_option("--payout-timeout-ms", payoutTimeoutMs,
                   "Longest wait for the payment service to connect or send the next bytes")
        ->check(CLI::Range(1, 600000));
    int auditIntervalS = 300;
    app.add_option("--audit-interval-s", auditIntervalS,
                   "How often the balances are checked against their ledgers for /metrics (0: never)")
        ->check(CLI::Range(0, 86400));
    int drainMs = 0;
    app.add_option("--drain-ms", drainMs,
                   "On SIGTERM, answer /ready with 503 this long before stopping, so that a load balancer "
                   "takes the server out first")
        ->check(CLI::Range(0, 600000));
    auto messages = Torvan::Server::AddMessagesCommand(app, options);
    auto audit = Torvan::Server::AddAuditCommand(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help is answered with 0; a wrong command line is a usage error.
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (auto code = Torvan::Server::RunMessagesCommand(*messages, std::cout, std::cerr)) return *code;
    if (auto code = Torvan::Server::RunAuditCommand(*audit, std::cout, std::cerr)) return *code;
    options.auditIntervalMs = int64_t{auditIntervalS} * 1000;
    if (!payoutProvider.empty()) {
        std::string error;
        if (!Torvan::Server::HttpPayoutProvider::Create(payoutProvider, payoutTimeoutMs, error)) {
            std::cerr << "chesspuzzle-server: --payout-provider: " << error << std::endl;
            return 2;
        }
        options.payoutProvider = [payoutProvider, payoutTimeoutMs] {
            std::string unused;
            return std::unique_ptr<Torvan::Server::PayoutProvider>(
                Torvan::Server::HttpPayoutProvider::Create(payoutProvider, payoutTimeoutMs, unused));
        };
    }

    // One line per request, from every worker thread: each line goes out whole in one write of
    // its own, with no lock around the system call (a lock there made every request of the
    // process wait in turn for the one writing). A write of up to PIPE_BUF bytes to a pipe is
    // never interleaved with another; the lines here are far shorter.
    std::cout.flush();
    options.log = [](const std::string& line) {
        std::time_t now = std::time(nullptr);
        std::tm parts{};
        gmtime_r(&now, &parts);
        char stamp[32];
        size_t stampLength = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", &parts);
        std::string out;
        out.reserve(stampLength + line.size() + 1);
        out.append(stamp, stampLength).append(line).push_back('\n');
        for (size_t written = 0; written < out.size();) {
            ssize_t n = ::write(STDOUT_FILENO, out.data() + written, out.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // nowhere to log to: the server goes on
            written += static_cast<size_t>(n);
        }
    };

    // Signals are taken synchronously by the main thread; the workers never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Torvan::Server::ReferenceServer server(options);
    if (std::string error = server.Start(); !error.empty()) {
        std::cerr << "chesspuzzle-server: " << error << std::endl;
        return 1;
    }
    std::cout << "PORT " << server.Port() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    options.log(std::string("received ") + (received == SIGINT ? "SIGINT" : "SIGTERM") + ", stopping");
    if (drainMs > 0) {
        server.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(drainMs));
    }
    server.Stop();
    return 0;
}
