#pragma once
// The reference backend as an embeddable object: the Cognito identity and Lambda invoke
// endpoints, the HTTP API routes and the path-style S3 configuration objects, all on one
// loopback port. Used by chesspuzzle-server, by the game (embedded by default) and by tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rules/Result.h"
#include "server/domain/wallet/Payout.h"

namespace Torvan::Server {

class PlayerService;

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 0;              // 0 picks a free ephemeral port
    std::string databasePath;  // SQLite file; empty means an in-memory database
    // The store, overriding databasePath when set: "sqlite:FILE" or "postgresql://...".
    std::string store;
    int storeConnections = 16;  // connections in the store's pool
    std::string dataDir;        // folder holding levels.json and server/; empty: the built-in assets folder
    int workerThreads = 16;     // HTTP worker threads
    // Merged over server/settings.json (tests use it to change rules without files).
    std::string settingsOverrideJson;
    // Where withdrawals are paid; empty: the built-in recording provider.
    std::function<std::unique_ptr<PayoutProvider>()> payoutProvider;
    // One line per request and start/stop notices; empty: silent.
    std::function<void(const std::string&)> log;
    // Clock in Unix milliseconds; empty: the system clock.
    std::function<int64_t()> clock;
    // Called on the worker thread that served a request of the contract once its answer is
    // made, before it is sent; empty: nothing. (The crash tests' build of the server ends
    // itself there.)
    std::function<void()> beforeReply;

    // Connection limits. A client address holds at most this many connections at once (the
    // configured proxies are exempt: their clients are told apart by X-Forwarded-For).
    int maxConnectionsPerAddress = 32;
    // Peers whose CloudFront-Viewer-Country and X-Forwarded-For headers are believed.
    std::vector<std::string> trustedProxies;
    int readTimeoutMs = 5000;       // the longest wait for the next bytes of a request
    int requestTimeoutMs = 10000;   // a whole request (head and body) arrives within this
    int keepAliveTimeoutMs = 5000;  // an idle connection is closed after this
    int keepAliveMaxRequests = 1000;
    int maxHeaderBytes = 16 * 1024;  // request line and headers
    int maxHeaderLines = 128;
    // How often the balances are checked against their ledgers for /metrics; 0: never.
    int64_t auditIntervalMs = 5 * 60 * 1000;
};

class ReferenceServer {
public:
    explicit ReferenceServer(ServerOptions options);
    ~ReferenceServer();  // stops and joins
    ReferenceServer(const ReferenceServer&) = delete;
    ReferenceServer& operator=(const ReferenceServer&) = delete;

    // Opens the database, loads the data folder, binds and starts serving on a background
    // thread; on failure says what went wrong (nothing is running then).
    Common::Result<> Start();
    // Stops accepting, lets running requests answer, closes idle connections at once and
    // joins the threads. Safe to call twice.
    void Stop();
    // From now on /ready answers 503, so that a load balancer sends no new requests here
    // while the running ones finish (before Stop).
    void Drain();

    bool Running() const;
    int Port() const;             // the bound port, 0 before Start
    std::string BaseUrl() const;  // "http://127.0.0.1:PORT"
    // The store behind the server (balances, audits); valid after a successful Start.
    PlayerService& Players();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace Torvan::Server
