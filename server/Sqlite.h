#pragma once
// A small RAII wrapper over SQLite: one connection, cached prepared statements, bound
// parameters only. Errors throw SqlError; the backend catches them at the request boundary.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace Torvan::Server {

class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Sqlite {
public:
    class Statement {
    public:
        explicit Statement(sqlite3_stmt* stmt, sqlite3* db) : _stmt(stmt), _db(db) {}
        ~Statement() {
            sqlite3_reset(_stmt);
            sqlite3_clear_bindings(_stmt);
        }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        Statement& Bind(int index, int64_t value);
        Statement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
        Statement& Bind(int index, double value);
        Statement& Bind(int index, const std::string& value);
        Statement& BindNull(int index);
        // Advances; true while a row is available.
        bool Step();
        // Runs a statement that returns no rows.
        void Run() {
            while (Step()) {
            }
        }

        int64_t Int(int column) const { return sqlite3_column_int64(_stmt, column); }
        double Double(int column) const { return sqlite3_column_double(_stmt, column); }
        std::string Text(int column) const;
        bool IsNull(int column) const { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }

    private:
        sqlite3_stmt* _stmt;
        sqlite3* _db;
    };

    Sqlite() = default;
    ~Sqlite();
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    // Empty path opens an in-memory database. Returns an error text or empty.
    std::string Open(const std::string& path);
    void Exec(const char* sql);
    Statement Prepare(const std::string& sql);
    int64_t LastInsertId() const { return sqlite3_last_insert_rowid(_db); }
    int Changes() const { return sqlite3_changes(_db); }

private:
    sqlite3* _db = nullptr;
    std::map<std::string, sqlite3_stmt*> _cache;
};

// BEGIN IMMEDIATE on construction, ROLLBACK unless Commit() was called.
class Transaction {
public:
    explicit Transaction(Sqlite& db) : _db(db) { _db.Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!_done) {
            try {
                _db.Exec("ROLLBACK");
            } catch (...) {
            }
        }
    }
    void Commit() {
        _db.Exec("COMMIT");
        _done = true;
    }

private:
    Sqlite& _db;
    bool _done = false;
};

}  // namespace Torvan::Server
