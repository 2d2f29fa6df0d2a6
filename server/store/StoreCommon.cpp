/*
 * Drives transactions, retries, migrations and pooling through the EngineConnection interface,
 * leaving SQL execution to the engine. RunTransaction makes one attempt and lets errors out;
 * RetryTransaction decides from their type whether to call again. The pool's counters and idle
 * list are shared between threads under its mutex, and Start must finish before the first Acquire.
 */
#include "server/store/StoreCommon.h"

#include <set>

namespace Torvan::Server {

void RollBackQuietly(EngineConnection& c) {
    try {
        // A failing ROLLBACK must not replace the exception the caller is about to rethrow.
        if (c.CanRollBack()) c.Run("ROLLBACK");
    } catch (...) {
    }
}

void RunTransaction(EngineConnection& c, const char* begin, const std::function<bool(SqlSession&)>& body) {
    c.Run(begin);
    try {
        bool commit = body(c);
        // Inside the try, so a failed COMMIT is rolled back and rethrown like a failure of the
        // body.
        c.Run(commit ? "COMMIT" : "ROLLBACK");
    } catch (...) {
        RollBackQuietly(c);
        throw;
    }
}

void RetryTransaction(TxKind kind, int maxRetries, const std::function<void(int attempt)>& pause,
                      const std::function<void(TxKind kind)>& once) {
    for (int attempt = 0;; ++attempt) {
        try {
            once(kind);
            return;
        } catch (const NeedsWrite&) {
            if (kind != TxKind::Read) throw SqlError("a write transaction asked to write");
            kind = TxKind::Write;
        } catch (const RetryableSqlError&) {
            // With maxRetries 3, attempts 0 to 2 pause and run again; a failure of attempt 3
            // reaches the caller.
            if (attempt >= maxRetries) throw;
            pause(attempt);
        }
    }
}

void MigrateSchema(EngineConnection& c, SqlDialect dialect, const char* begin,
                   const std::function<void(EngineConnection&)>& locked,
                   const std::function<void(EngineConnection&, int version)>& applied) {
    RunTransaction(c, begin, [&](SqlSession&) {
        // The lock comes before the versions are read, so a server that waited for it sees what
        // the other one recorded.
        if (locked) locked(c);
        c.Run(ExpandSchema("CREATE TABLE IF NOT EXISTS schema_version(version {BIGINT} NOT NULL)", dialect)
                  .c_str());
        // Each migration not yet recorded is applied, also one numbered below the highest that
        // is: migrations are written on branches in parallel and can reach a store out of order.
        SqlRows recorded = c.Exec("SELECT version FROM schema_version");
        std::set<int64_t> recordedVersions;
        for (size_t r = 0; r < recorded.size(); ++r) recordedVersions.insert(recorded.Int(r, 0));
        // With 1 and 3 recorded, a list of 1, 2, 3 applies just 2.
        for (const Migration& migration : Migrations()) {
            if (recordedVersions.count(migration.version)) continue;
            c.Run(ExpandSchema(migration.sql, dialect).c_str());
            if (applied) applied(c, migration.version);
            // Recorded in the migration's own transaction: a failure undoes both, and the next
            // start tries again.
            c.Exec("INSERT INTO schema_version(version) VALUES(?)", {int64_t{migration.version}});
        }
        return true;
    });
}

void ConnectionPool::Start(int size, Opener open, bool openFailureRetryable,
                           std::unique_ptr<EngineConnection> first) {
    _size = std::max(1, size);
    _openConnection = std::move(open);
    _openFailureRetryable = openFailureRetryable;
    _idle.push_back(std::move(first));
    _open = 1;
}

ConnectionPool::Lease ConnectionPool::Acquire() {
    std::unique_lock lock(_mutex);
    for (;;) {
        if (!_idle.empty()) {
            auto connection = std::move(_idle.back());
            _idle.pop_back();
            return Lease(*this, std::move(connection));
        }
        if (_open < _size) {
            // The place is taken before unlocking, so threads opening at the same time cannot
            // exceed _size, and a slow connect does not block the others. A failed open gives it
            // back.
            ++_open;
            lock.unlock();
            std::unique_ptr<EngineConnection> connection;
            std::string error = _openConnection(connection);
            if (error.empty()) return Lease(*this, std::move(connection));
            lock.lock();
            --_open;
            if (_openFailureRetryable) throw ConnectionLostError(error);
            throw SqlError(error);
        }
        _wake.wait(lock);
    }
}

void ConnectionPool::Release(std::unique_ptr<EngineConnection> connection) {
    {
        std::lock_guard lock(_mutex);
        if (connection->Broken()) {
            --_open;  // dropped; a new one is opened when needed
        } else {
            _idle.push_back(std::move(connection));
        }
    }
    // Also after a dropped connection: the woken thread then finds room to open a new one.
    _wake.notify_one();
}

}  // namespace Torvan::Server
