#pragma once
// The shared store: PostgreSQL through libpq, a pool of connections. Writes run in
// serializable transactions that are retried when they lose a race; reads in read-only ones.
#include <memory>
#include <string>

#include "server/store/Store.h"

namespace Torvan::Server {

std::unique_ptr<Store> OpenPgStore(const std::string& uri, int poolSize, std::string& error);

}  // namespace Torvan::Server
