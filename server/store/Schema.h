#pragma once
// The one schema of the backend's store and its migrations, for both engines. A migration is
// applied once, in order, inside one transaction with the version it brings.
#include <string>
#include <string_view>
#include <vector>

namespace Torvan::Server {

enum class SqlDialect { Sqlite, Postgresql };

struct Migration {
    int version;
    const char* what;
    // Statements separated by ';', written once for both engines: the types that differ are
    // named by placeholders that ExpandSchema() turns into each engine's own:
    //   {BIGINT}     a 64-bit integer                  INTEGER / BIGINT
    //   {DOUBLE}     a double                          REAL / DOUBLE PRECISION
    //   {ROWID_PK}   an integer key given on insert    INTEGER PRIMARY KEY / BIGSERIAL PRIMARY KEY
    //   {SERIAL_PK}  an integer key never reused       INTEGER PRIMARY KEY AUTOINCREMENT / BIGSERIAL
    //                                                  PRIMARY KEY
    const char* sql;
};

const std::vector<Migration>& Migrations();

// `sql` with its placeholders replaced by the dialect's types. An unknown placeholder is an
// error in the schema: std::logic_error.
std::string ExpandSchema(std::string_view sql, SqlDialect dialect);

}  // namespace Torvan::Server
