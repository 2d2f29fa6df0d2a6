/*
 * Wraps one SQLite connection and turns failed calls into SqlError, except in Open(), which
 * returns a text. Prepare() compiles an SQL text once and keeps it; the Statement it returns takes
 * values through Bind() and is run by Step(), row by row.
 */
#include "server/Sqlite.h"

namespace Torvan::Server {

// Statements go first, because sqlite3_close() refuses to close a connection that still has some.
Sqlite::~Sqlite() {
    for (auto& [sql, stmt] : _cache) sqlite3_finalize(stmt);
    if (_db) sqlite3_close(_db);
}

std::string Sqlite::Open(const std::string& path) {
    // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use it at
    // the same time.
    int rc = sqlite3_open_v2(path.empty() ? ":memory:" : path.c_str(), &_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string error = _db ? sqlite3_errmsg(_db) : "out of memory";
        // A failed open can still leave a handle to close; its message is copied first.
        if (_db) sqlite3_close(_db);
        _db = nullptr;
        return "cannot open database " + path + ": " + error;
    }
    sqlite3_busy_timeout(_db, 5000);
    return {};
}

void Sqlite::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        throw SqlError(text);
    }
}

Sqlite::Statement Sqlite::Prepare(const std::string& sql) {
    auto it = _cache.find(sql);
    if (it == _cache.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            throw SqlError(std::string(sqlite3_errmsg(_db)) + " in: " + sql);
        }
        it = _cache.emplace(sql, stmt).first;
    }
    // Equal texts share one sqlite3_stmt, so overlapping uses would disturb each other's values
    // and rows.
    return Statement(it->second, _db);
}

Sqlite::Statement& Sqlite::Statement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(_stmt, index, value) != SQLITE_OK) throw SqlError(sqlite3_errmsg(_db));
    return *this;
}

Sqlite::Statement& Sqlite::Statement::Bind(int index, double value) {
    if (sqlite3_bind_double(_stmt, index, value) != SQLITE_OK) throw SqlError(sqlite3_errmsg(_db));
    return *this;
}

Sqlite::Statement& Sqlite::Statement::Bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` may go away before Step().
    if (sqlite3_bind_text(_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        throw SqlError(sqlite3_errmsg(_db));
    }
    return *this;
}

Sqlite::Statement& Sqlite::Statement::BindNull(int index) {
    if (sqlite3_bind_null(_stmt, index) != SQLITE_OK) throw SqlError(sqlite3_errmsg(_db));
    return *this;
}

bool Sqlite::Statement::Step() {
    int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqlError(sqlite3_errmsg(_db));
}

std::string Sqlite::Statement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(_stmt, column);
    // SQL null becomes an empty text.
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(_stmt, column)));
}

}  // namespace Torvan::Server
