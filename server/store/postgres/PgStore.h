#pragma once
// The shared store: PostgreSQL through libpq, a pool of connections. Writes run in
// serializable transactions that are retried when they lose a race; reads in read-only ones.
#include <memory>
#include <string>

#include "server/store/Store.h"

namespace Torvan::Server {

std::unique_ptr<Store> OpenPgStore(const std::string& uri, int poolSize, std::string& error);

// Lets OpenStore open "postgresql://..." and "postgres://..." (libpq connection URIs). The
// programs that run on a shared database call it once at start: chesspuzzle-server, the load
// generator, the PostgreSQL tests.
void AddPostgresStore();

}  // namespace Torvan::Server
