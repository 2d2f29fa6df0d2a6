#pragma once
// The storage the backend runs on, independent of the database engine: a pool of
// connections, each operation one short transaction on one of them. Two engines implement
// it: SQLite (embedded, the default) and PostgreSQL through libpq (many servers on one
// database). SQL is written once with `?` placeholders in the subset both engines accept;
// each engine turns it into its own form.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rules/Result.h"

namespace Torvan::Server {

class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The transaction lost a race (serialization failure, deadlock, busy database): running
// the whole operation again is safe and expected.
class RetryableSqlError : public SqlError {
public:
    using SqlError::SqlError;
};

// The connection to the database was lost or could not be made (the database restarted, failed
// over to a standby, or cannot be reached). A write whose commit was under way may or may not
// have been committed: the store finds out before running it again.
class ConnectionLostError : public RetryableSqlError {
public:
    using RetryableSqlError::RetryableSqlError;
};

// Thrown by an operation running in a read-only transaction that finds it must write (a
// first contact that creates the player); the store runs it again in a write transaction.
struct NeedsWrite {};

using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

// Hashes std::string and std::string_view alike, so that maps keyed by statement texts are
// searched with the caller's text as it is, without a copy.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A whole result, read before the statement is finished: every query here returns a few rows.
class SqlRows {
public:
    size_t size() const { return _rows.size(); }
    bool empty() const { return _rows.empty(); }
    int64_t Int(size_t row, size_t column) const;
    double Double(size_t row, size_t column) const;
    std::string Text(size_t row, size_t column) const;
    bool IsNull(size_t row, size_t column) const;
    // Shorthands for the first row.
    int64_t Int(size_t column = 0) const { return Int(0, column); }
    double Double(size_t column = 0) const { return Double(0, column); }
    std::string Text(size_t column = 0) const { return Text(0, column); }

    std::vector<std::vector<SqlValue>> _rows;
    int64_t changes = 0;  // rows changed by an INSERT, UPDATE or DELETE
};

enum class TxKind {
    Read,   // a read-only transaction; never blocks writers
    Write,  // a short write transaction
    Money,  // a write that moves money: committed durably before the reply
};

// One connection inside one transaction.
class SqlSession {
public:
    virtual ~SqlSession() = default;
    virtual SqlRows Exec(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;
    // Runs a statement whose result is not needed. An engine may send it together with the
    // next statement of the transaction, or with the commit; its error is thrown there.
    virtual void Queue(std::string_view sql, const std::vector<SqlValue>& params = {}) { Exec(sql, params); }
    // Announces a query the body will run later in this transaction with the same text and
    // values. An engine may send it now, with the next statement, so that the later Exec needs
    // no round trip of its own; its rows may then not show what the body wrote in between, so
    // it is only for queries that do not read what the body changes.
    virtual void Prefetch(std::string_view sql, const std::vector<SqlValue>& params = {}) {
        (void)sql;
        (void)params;
    }
    virtual bool ReadOnly() const = 0;
};

class Store {
public:
    virtual ~Store() = default;
    // "sqlite" or "postgresql".
    virtual std::string Engine() const = 0;
    // Runs `body` in one transaction of the given kind on a pooled connection and commits
    // when it returns true (rolls back on false or an exception). A body that loses a race is
    // run again from the start, a bounded number of times, so it must not act outside the
    // database before it returns. A read body that throws NeedsWrite is run again as a write.
    virtual void Transact(TxKind kind, const std::function<bool(SqlSession&)>& body) = 0;
    // How often transactions ran again, for the operator's metrics (an engine that never
    // retries leaves them at 0).
    struct Counters {
        uint64_t conflictRetries = 0;    // lost a race
        uint64_t connectionRetries = 0;  // lost the database
        uint64_t foundCommitted = 0;     // a write cut off by a lost connection had committed
        uint64_t foundNotCommitted = 0;  // ... had not, and ran again
    };
    virtual Counters Retries() const { return {}; }
    // Whether the database can take writes now, asked outside the pool: why not when it cannot
    // (for health checks; bounded by the engine's connect timeout).
    virtual Common::Result<> Ping() { return {}; }
};

// "sqlite:FILE", "sqlite::memory:" (or empty: an in-memory database), or an address of an
// engine the program added ("postgresql://..." once AddPostgresStore() ran). `poolSize` bounds
// the connections. Creates the schema or migrates it to the current version. The store, or why
// it cannot be opened.
Common::Result<std::unique_ptr<Store>> OpenStore(const std::string& store, int poolSize);

// Opens a store of one engine from its whole address, as OpenStore does.
using StoreEngine = Common::Result<std::unique_ptr<Store>> (*)(const std::string& store, int poolSize);

// Lets OpenStore open the addresses that begin with `scheme` ("postgresql://") with `open`.
// SQLite is built in; another engine is a library of its own that a program adds before it
// opens a store, so a program that runs on one machine (the game) does not carry it.
void AddStoreEngine(std::string scheme, StoreEngine open);

}  // namespace Torvan::Server
