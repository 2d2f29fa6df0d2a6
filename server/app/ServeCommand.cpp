#include "server/app/ServeCommand.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <iostream>
#include <memory>
#include <thread>

#include "server/domain/wallet/HttpPayout.h"

namespace Torvan::Server {
namespace {

// One line per request, from every worker thread: each line goes out whole in one write of
// its own, with no lock around the system call (a lock there made every request of the
// process wait in turn for the one writing). A write of up to PIPE_BUF bytes to a pipe is
// never interleaved with another; the lines here are far shorter.
void WriteLogLine(const std::string& line) {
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
}

// Withdrawals through the payment service at `address`, or why the address is not one.
Common::Result<> UsePaymentService(ServerOptions& server, const std::string& address, int timeoutMs) {
    if (auto provider = HttpPayoutProvider::Create(address, timeoutMs); !provider) {
        return Common::Fail(provider.Error());
    }
    server.payoutProvider = [address, timeoutMs] {
        // The address was checked above.
        return std::unique_ptr<PayoutProvider>(*HttpPayoutProvider::Create(address, timeoutMs));
    };
    return {};
}

}  // namespace

ServeOptions::ServeOptions() {
    server.port = 8080;
    server.databasePath = "chesspuzzle-server.db";
    server.workerThreads = 64;
}

void AddServeOptions(CLI::App& app, ServeOptions& options) {
    ServerOptions& server = options.server;
    app.add_option("--port", server.port, "Port to listen on (0 picks a free one)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--bind", server.bindAddress, "Address to bind (loopback unless told otherwise)");
    app.add_option("--db", server.databasePath, "SQLite database file (same as --store sqlite:FILE)");
    app.add_option("--store", server.store,
                   "Store: sqlite:FILE (embedded, the default) or a PostgreSQL URI postgresql://...; "
                   "several servers on one PostgreSQL database serve the same players");
    app.add_option("--store-connections", server.storeConnections, "Connections in the store's pool")
        ->check(CLI::Range(1, 512));
    app.add_option("--max-connections-per-address", server.maxConnectionsPerAddress,
                   "Connections one client address may hold at once")
        ->check(CLI::Range(1, 100000));
    app.add_option("--trusted-proxy", server.trustedProxies,
                   "Address of a proxy whose CloudFront-Viewer-Country and X-Forwarded-For headers are "
                   "believed (repeatable)");
    app.add_option("--data", server.dataDir,
                   "Data folder with levels.json and server/ (default: built-in assets)");
    app.add_option("--threads", server.workerThreads, "HTTP worker threads")->check(CLI::Range(1, 1024));
    app.add_option("--settings", server.settingsOverrideJson,
                   "JSON object merged over server/settings.json (for example {\"requireWinProof\": true})");
    app.add_option("--payout-provider", options.payoutProvider,
                   "Payment service that pays withdrawals, http://HOST:PORT (default: the built-in "
                   "recording provider)");
    app.add_option("--payout-timeout-ms", options.payoutTimeoutMs,
                   "Longest wait for the payment service to connect or send the next bytes")
        ->check(CLI::Range(1, 600000));
    app.add_option("--audit-interval-s", options.auditIntervalS,
                   "How often the balances are checked against their ledgers for /metrics (0: never)")
        ->check(CLI::Range(0, 86400));
    app.add_option("--drain-ms", options.drainMs,
                   "On SIGTERM, answer /ready with 503 this long before stopping, so that a load balancer "
                   "takes the server out first")
        ->check(CLI::Range(0, 600000));
}

int Serve(ServeOptions& options, const std::function<void(ServerOptions&)>& adjust) {
    ServerOptions& server = options.server;
    server.auditIntervalMs = int64_t{options.auditIntervalS} * 1000;
    if (!options.payoutProvider.empty()) {
        if (auto used = UsePaymentService(server, options.payoutProvider, options.payoutTimeoutMs); !used) {
            std::cerr << "chesspuzzle-server: --payout-provider: " << used.Error() << std::endl;
            return 2;
        }
    }
    std::cout.flush();
    server.log = WriteLogLine;
    if (adjust) adjust(server);

    // Signals are taken synchronously by the main thread; the workers never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ReferenceServer running(server);
    if (auto started = running.Start(); !started) {
        std::cerr << "chesspuzzle-server: " << started.Error() << std::endl;
        return 1;
    }
    std::cout << "PORT " << running.Port() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    WriteLogLine(std::string("received ") + (received == SIGINT ? "SIGINT" : "SIGTERM") + ", stopping");
    if (options.drainMs > 0) {
        running.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(options.drainMs));
    }
    running.Stop();
    return 0;
}

}  // namespace Torvan::Server
