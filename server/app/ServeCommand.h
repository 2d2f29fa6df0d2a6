#pragma once
// `chesspuzzle-server` without a sub-command: the server on its own, until SIGINT or SIGTERM.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>

#include "server/transport/ReferenceServer.h"

namespace Torvan::Server {

// The server's own command line.
struct ServeOptions {
    ServeOptions();  // port 8080, the store chesspuzzle-server.db, 64 worker threads
    ServerOptions server;
    std::string payoutProvider;  // a payment service, http://HOST:PORT; empty: the built-in provider
    int payoutTimeoutMs = 10000;
    int auditIntervalS = 300;  // how often the balances are checked for /metrics; 0: never
    int drainMs = 0;           // how long /ready answers 503 after SIGTERM before the server stops
};

// Adds the server's own options to the command line.
void AddServeOptions(CLI::App& app, ServeOptions& options);

// Runs the server until SIGINT or SIGTERM; the exit code (1: it could not start, 2: a refused
// option). `adjust`, when given, changes the server's options last, before it starts.
int Serve(ServeOptions& options, const std::function<void(ServerOptions&)>& adjust = {});

}  // namespace Torvan::Server
