#pragma once
// The shared store: PostgreSQL through libpq, a pool of connections. Writes run in
// serializable transactions that are retried when they lose a race; reads in read-only ones.
#include <functional>
#include <memory>
#include <string>

#include "rules/Result.h"
#include "server/store/Store.h"

namespace Torvan::Server {

Common::Result<std::unique_ptr<Store>> OpenPgStore(const std::string& uri, int poolSize);

// Lets OpenStore open "postgresql://..." and "postgres://..." (libpq connection URIs). The
// programs that run on a shared database call it once at start: chesspuzzle-server, the load
// generator, the PostgreSQL tests.
void AddPostgresStore();

// For tests of a commit whose answer is lost: called with the connection's socket once a
// write's COMMIT has been sent, before its answer is read. Empty (the default): nothing.
void SetCommitSentHookForTests(std::function<void(int socket)> hook);

}  // namespace Torvan::Server
