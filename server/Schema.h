#pragma once
// The one schema of the backend's store and its migrations, for both engines. A migration is
// applied once, in order, inside one transaction with the version it brings.
#include <vector>

namespace Torvan::Server {

struct Migration {
    int version;
    const char* what;
    const char* sqlite;      // statements separated by ';'
    const char* postgresql;  // the same in PostgreSQL's types
};

const std::vector<Migration>& Migrations();

}  // namespace Torvan::Server
