#pragma once
// Fresh databases on the PostgreSQL cluster that scripts/test starts and names in
// CHESSPUZZLE_TEST_POSTGRES (a URI of its "postgres" database). Without it the PostgreSQL
// tests skip, unless CHESSPUZZLE_REQUIRE_POSTGRES or CI is set: then they fail.
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "server/store/postgres/PgStore.h"

namespace ServerTest {

inline std::string PostgresBaseUri() {
    const char* uri = std::getenv("CHESSPUZZLE_TEST_POSTGRES");
    return uri ? uri : "";
}

inline bool PostgresRequired() {
    return std::getenv("CHESSPUZZLE_REQUIRE_POSTGRES") || std::getenv("CI");
}

inline const char* kNoPostgres =
    "CHESSPUZZLE_TEST_POSTGRES is not set: no PostgreSQL cluster to test against (scripts/test starts one)";

// Runs one statement on the cluster's maintenance database; empty on success, else the error.
inline std::string PostgresAdmin(const std::string& sql) {
    PGconn* conn = PQconnectdb(PostgresBaseUri().c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = std::string("cannot connect: ") + PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, sql.c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK) error = PQresultErrorMessage(result);
        PQclear(result);
    }
    PQfinish(conn);
    return error;
}

// A database of its own for one test; the URI is empty and `error` set when it cannot be made.
class PostgresDatabase {
public:
    PostgresDatabase() {
        Torvan::Server::AddPostgresStore();
        static std::atomic<int> counter{0};
        name = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        std::string base = PostgresBaseUri();
        size_t at = base.find("/postgres?");
        if (base.empty() || at == std::string::npos) {
            error = base.empty() ? kNoPostgres : "CHESSPUZZLE_TEST_POSTGRES must name database postgres";
            return;
        }
        PostgresAdmin("DROP DATABASE IF EXISTS " + name);
        error = PostgresAdmin("CREATE DATABASE " + name);
        if (error.empty()) uri = base.substr(0, at) + "/" + name + base.substr(at + 9);
    }
    ~PostgresDatabase() {
        if (!uri.empty()) PostgresAdmin("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    }
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    std::string name;
    std::string uri;
    std::string error;
};

}  // namespace ServerTest
