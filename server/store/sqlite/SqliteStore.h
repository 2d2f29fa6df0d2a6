#pragma once
// The embedded store: one SQLite file in WAL mode, a pool of connections. Reads run in
// deferred (read-only) transactions side by side with a writer; writes take BEGIN IMMEDIATE.
// Writes to a file are run by one writer thread in groups that share a commit, and money
// commits are on disk before they are answered.
#include <memory>
#include <string>

#include "rules/Result.h"
#include "server/store/Store.h"

namespace Torvan::Server {

// Empty path: an in-memory database (one connection, as in-memory connections share nothing).
Common::Result<std::unique_ptr<Store>> OpenSqliteStore(const std::string& path, int poolSize);

}  // namespace Torvan::Server
