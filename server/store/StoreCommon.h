#pragma once
// What the two store engines share around their own connections: the pool, one transaction's
// begin/commit/rollback, the retry of a transaction that lost a race, and the migration of the
// schema. What differs per engine (how a statement is run, which errors are races, how long to
// wait before a retry) stays with the engine.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/store/Schema.h"
#include "server/store/Store.h"

namespace Torvan::Server {

// One engine's connection, as the shared code drives it.
class EngineConnection : public SqlSession {
public:
    // Runs statements (several, separated by ';') that return no rows; throws SqlError or
    // RetryableSqlError.
    virtual void Run(const char* sql) = 0;
    // Whether a transaction is open that a ROLLBACK can end.
    virtual bool CanRollBack() const = 0;
    // A broken connection is dropped from the pool instead of being used again.
    virtual bool Broken() const { return false; }

    bool ReadOnly() const override { return _readOnly; }
    bool _readOnly = false;
};

// Ends the open transaction, if any, ignoring errors: used on the way out of a failure.
void RollBackQuietly(EngineConnection& c);

// Runs `body` in a transaction opened by `begin`, commits it when the body returns true and
// rolls it back when it returns false; on an exception (of the body or of the commit) rolls
// back and rethrows.
void RunTransaction(EngineConnection& c, const char* begin, const std::function<bool(SqlSession&)>& body);

// Calls `once(kind)` until it returns. A read that throws NeedsWrite is run again as a write;
// a RetryableSqlError is run again after `pause(attempt)`, up to `maxRetries` times.
void RetryTransaction(TxKind kind, int maxRetries, const std::function<void(int attempt)>& pause,
                      const std::function<void(TxKind kind)>& once);

// Brings the schema to the current version in one transaction opened by `begin`: `locked` runs
// first in it (to hold off other servers migrating the same database), `applied` after each
// migration that was applied.
void MigrateSchema(EngineConnection& c, SqlDialect dialect, const char* begin,
                   const std::function<void(EngineConnection&)>& locked,
                   const std::function<void(EngineConnection&, int version)>& applied);

// A bounded pool of connections, opened when needed.
class ConnectionPool {
public:
    // Opens one new connection into `out`; empty on success, else the error.
    using Opener = std::function<std::string(std::unique_ptr<EngineConnection>& out)>;

    // `first` is already open. A connection that cannot be opened later is reported as a
    // ConnectionLostError when `openFailureRetryable` (the server may come back), else as SqlError.
    void Start(int size, Opener open, bool openFailureRetryable, std::unique_ptr<EngineConnection> first);

    // A connection lent until the lease ends.
    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<EngineConnection> connection)
            : _pool(pool), _connection(std::move(connection)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { _pool.Release(std::move(_connection)); }
        EngineConnection& operator*() const { return *_connection; }

    private:
        ConnectionPool& _pool;
        std::unique_ptr<EngineConnection> _connection;
    };

    // Waits while all `size` connections are lent.
    Lease Acquire();

private:
    void Release(std::unique_ptr<EngineConnection> connection);

    int _size = 1;
    Opener _openConnection;
    bool _openFailureRetryable = false;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::vector<std::unique_ptr<EngineConnection>> _idle;
    int _open = 0;
};

}  // namespace Torvan::Server
