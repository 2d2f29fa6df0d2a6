#include "server/store/sqlite/SqliteStore.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "server/store/StoreCommon.h"

namespace Torvan::Server {
namespace {

// How long a connection waits for another process's lock on the file.
constexpr int kBusyTimeoutMs = 5000;

// A busy or locked database is a lost race: the transaction runs again.
[[noreturn]] void Throw(int rc, const std::string& text) {
    int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw RetryableSqlError(text);
    throw SqlError(text);
}

[[noreturn]] void Fail(sqlite3* db, int rc, const std::string& what) {
    Throw(rc, what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

class Connection : public EngineConnection {
public:
    ~Connection() override {
        for (auto& [sql, stmt] : _cache) sqlite3_finalize(stmt);
        for (auto& [sql, stmt] : _control) sqlite3_finalize(stmt);
        if (_db) sqlite3_close(_db);
    }

    std::string Open(const std::string& path) {
        int rc = sqlite3_open_v2(path.empty() ? ":memory:" : path.c_str(), &_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string error = _db ? sqlite3_errmsg(_db) : "out of memory";
            if (_db) sqlite3_close(_db);
            _db = nullptr;
            return "cannot open database " + path + ": " + error;
        }
        // Other processes on the same file (tools, a second server) wait for the write lock.
        sqlite3_busy_timeout(_db, kBusyTimeoutMs);
        try {
            Run("PRAGMA journal_mode=WAL");
            Run("PRAGMA synchronous=NORMAL");
            if (!path.empty()) Run("PRAGMA wal_autocheckpoint=0");
        } catch (const SqlError& e) {
            return e.what();
        }
        return {};
    }

    void Run(const char* sql) override {
        // Transaction control runs several times per request: prepared once, not parsed each time.
        if (sqlite3_stmt* control = Control(sql)) {
            int rc = sqlite3_step(control);
            if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
                sqlite3_reset(control);
                return;
            }
            std::string text = std::string(sql) + ": " + sqlite3_errmsg(_db);
            sqlite3_reset(control);
            Throw(rc, text);
        }
        char* error = nullptr;
        int rc = sqlite3_exec(_db, sql, nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            std::string text = error ? error : "unknown error";
            sqlite3_free(error);
            Throw(rc, text);
        }
    }

    // An error may already have ended the transaction (SQLite rolls back on some of them).
    bool CanRollBack() const override { return _db && !sqlite3_get_autocommit(_db); }

    SqlRows Exec(std::string_view sql, const std::vector<SqlValue>& params = {}) override {
        auto it = _cache.find(sql);
        if (it == _cache.end()) {
            sqlite3_stmt* stmt = nullptr;
            int rc = sqlite3_prepare_v2(_db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
            if (rc != SQLITE_OK) Fail(_db, rc, "prepare " + std::string(sql));
            it = _cache.emplace(std::string(sql), stmt).first;
        }
        sqlite3_stmt* stmt = it->second;
        struct Reset {
            sqlite3_stmt* stmt;
            ~Reset() {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
            }
        } reset{stmt};
        for (size_t i = 0; i < params.size(); ++i) {
            int index = static_cast<int>(i + 1);
            int rc = SQLITE_OK;
            const SqlValue& value = params[i];
            if (auto* n = std::get_if<int64_t>(&value)) {
                rc = sqlite3_bind_int64(stmt, index, *n);
            } else if (auto* d = std::get_if<double>(&value)) {
                rc = sqlite3_bind_double(stmt, index, *d);
            } else if (auto* s = std::get_if<std::string>(&value)) {
                rc = sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            } else {
                rc = sqlite3_bind_null(stmt, index);
            }
            if (rc != SQLITE_OK) Fail(_db, rc, "bind");
        }
        SqlRows rows;
        int columns = sqlite3_column_count(stmt);
        for (;;) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) Fail(_db, rc, "step");
            std::vector<SqlValue> row;
            row.reserve(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                    case SQLITE_INTEGER:
                        row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, c)));
                        break;
                    case SQLITE_FLOAT:
                        row.emplace_back(sqlite3_column_double(stmt, c));
                        break;
                    case SQLITE_NULL:
                        row.emplace_back(nullptr);
                        break;
                    default: {
                        const unsigned char* text = sqlite3_column_text(stmt, c);
                        row.emplace_back(std::string(reinterpret_cast<const char*>(text),
                                                     static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
                    }
                }
            }
            rows._rows.push_back(std::move(row));
        }
        rows.changes = sqlite3_changes(_db);
        return rows;
    }

    sqlite3* _db = nullptr;

private:
    // The prepared form of one transaction-control statement (BEGIN, COMMIT, ROLLBACK,
    // SAVEPOINT, RELEASE), or null for anything else, which runs through sqlite3_exec.
    sqlite3_stmt* Control(const char* sql) {
        std::string_view text(sql);
        static constexpr std::string_view kVerbs[] = {"BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE"};
        if (text.find(';') != std::string_view::npos ||
            std::none_of(std::begin(kVerbs), std::end(kVerbs),
                         [&](std::string_view verb) { return text.starts_with(verb); })) {
            return nullptr;
        }
        auto it = _control.find(text);
        if (it != _control.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(_db, sql, static_cast<int>(text.size()), &stmt, nullptr);
        if (rc != SQLITE_OK) Fail(_db, rc, std::string("prepare ") + sql);
        _control.emplace(std::string(text), stmt);
        return stmt;
    }

    // Looked up by the statement's text on every statement: hashed, not compared along a tree.
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> _cache;
    std::map<std::string, sqlite3_stmt*, std::less<>> _control;
};

class SqliteStore : public Store {
public:
    ~SqliteStore() override {
        {
            std::lock_guard lock(_queueMutex);
            _writerStopping = true;
        }
        _queueWake.notify_all();
        if (_writer.joinable()) _writer.join();
        {
            std::lock_guard lock(_completeMutex);
            _completerStopping = true;
        }
        _completeWake.notify_all();
        if (_completer.joinable()) _completer.join();
        {
            std::lock_guard lock(_checkpointMutex);
            _stopping = true;
        }
        _checkpointWake.notify_all();
        if (_checkpointer.joinable()) _checkpointer.join();
        if (_walFd >= 0) ::close(_walFd);
    }

    std::string Open(const std::string& path, int poolSize) {
        _path = path;
        std::unique_ptr<Connection> first;
        std::string error = NewConnection(first);
        if (!error.empty()) return error;
        try {
            MigrateSchema(*first, SqlDialect::Sqlite, "BEGIN IMMEDIATE", {},
                          [](EngineConnection& c, int version) {
                              if (version == 1) AddLateColumns(c);
                          });
        } catch (const SqlError& e) {
            return std::string("cannot prepare database: ") + e.what();
        }
        _pool.Start(
            path.empty() ? 1 : poolSize,  // in-memory connections share nothing
            [this](std::unique_ptr<EngineConnection>& out) {
                std::unique_ptr<Connection> connection;
                std::string error = NewConnection(connection);
                out = std::move(connection);
                return error;
            },
            false, std::move(first));
        if (!path.empty()) {
            error = NewConnection(_writerConnection);
            if (!error.empty()) return error;
            // The log's length after each commit of the writer.
            sqlite3_wal_hook(
                _writerConnection->_db,
                [](void* self, sqlite3*, const char*, int frames) {
                    static_cast<SqliteStore*>(self)->_walFrames = frames;
                    return SQLITE_OK;
                },
                this);
            _completer = std::thread([this] { CompleterLoop(); });
            _writer = std::thread([this] { WriterLoop(); });
            _checkpointer = std::thread([this] { CheckpointLoop(); });
        }
        return {};
    }

    std::string Engine() const override { return "sqlite"; }

    void Transact(TxKind kind, const std::function<bool(SqlSession&)>& body) override {
        RetryTransaction(
            kind, 20,
            [](int attempt) { std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt)); },
            [&](TxKind once) {
                if (once != TxKind::Read && _writer.joinable()) {
                    Write(once, body);
                } else {
                    RunOnce(once, body);
                }
            });
    }

private:
    std::string NewConnection(std::unique_ptr<Connection>& out) {
        out = std::make_unique<Connection>();
        return out->Open(_path);
    }

    void RunOnce(TxKind kind, const std::function<bool(SqlSession&)>& body) {
        ConnectionPool::Lease lease = _pool.Acquire();
        EngineConnection& c = *lease;
        // SQLite has one writer at a time; writers queue here in order instead of polling the
        // file lock with sleeps. Readers never take this lock.
        std::unique_lock<std::mutex> writer;
        if (kind != TxKind::Read) writer = std::unique_lock(_writerMutex);
        c._readOnly = kind == TxKind::Read;
        RunTransaction(c, kind == TxKind::Read ? "BEGIN DEFERRED" : "BEGIN IMMEDIATE", body);
    }

    // Writes of a file database go to one writer thread that runs them one after the other,
    // each in a savepoint of its own, and commits them together: one commit for all the writes
    // that arrived while the previous group was being written, instead of a hand-over of the
    // write lock for each. A write is answered only after its group's commit, and a money
    // write only once the log is on disk (what synchronous=FULL gives). The sync and the
    // answers are the completer thread's: the writer goes on with the next group while the
    // log of the last one goes to disk, and one sync covers every group committed before it.
    struct WriteJob {
        TxKind kind;
        const std::function<bool(SqlSession&)>* body;
        std::exception_ptr error;
        // A lock of the job's own (not the queue's): the answered requests of a group do not
        // queue up behind the writer and each other to wake. The writer sets `done` and
        // notifies under it, so the job outlives the writer's last touch.
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;

        void Finish() {
            std::lock_guard lock(mutex);
            done = true;
            finished.notify_one();
        }
    };

    void Write(TxKind kind, const std::function<bool(SqlSession&)>& body) {
        WriteJob job{kind, &body, nullptr};
        {
            std::lock_guard lock(_queueMutex);
            if (_writerStopping) throw SqlError("the store is closing");
            _queue.push_back(&job);
        }
        _queueWake.notify_one();
        {
            std::unique_lock lock(job.mutex);
            job.finished.wait(lock, [&] { return job.done; });
        }
        if (job.error) std::rethrow_exception(job.error);
    }

    void WriterLoop() {
        constexpr size_t kMaxGroup = 256;
        Connection& c = *_writerConnection;
        std::vector<WriteJob*> group;
        for (;;) {
            {
                std::unique_lock lock(_queueMutex);
                _queueWake.wait(lock, [&] { return _writerStopping || !_queue.empty(); });
                if (_queue.empty()) return;
                while (!_queue.empty() && group.size() < kMaxGroup) {
                    group.push_back(_queue.front());
                    _queue.pop_front();
                }
            }
            bool money = WriteGroup(c, group);
            {
                std::lock_guard lock(_completeMutex);
                _completing.push_back({std::move(group), money});
            }
            _completeWake.notify_one();
            group.clear();
            if (_walFrames > kWalRestartFrames) RestartLog(c);
        }
    }

    struct Committed {
        std::vector<WriteJob*> jobs;
        bool money = false;  // holds money writes, answered only once the log is on disk
    };

    // Answers the committed groups in order; a sync of the log first when one of them moved
    // money. A checkpoint in between (the writer's or the checkpointer's) syncs the log itself
    // before it copies it to the database, so a group's log is on disk before it can be
    // overwritten.
    void CompleterLoop() {
        std::vector<Committed> ready;
        for (;;) {
            {
                std::unique_lock lock(_completeMutex);
                _completeWake.wait(lock, [&] { return _completerStopping || !_completing.empty(); });
                if (_completing.empty()) return;
                while (!_completing.empty()) {
                    ready.push_back(std::move(_completing.front()));
                    _completing.pop_front();
                }
            }
            bool money = std::any_of(ready.begin(), ready.end(), [](const Committed& g) { return g.money; });
            if (money && !SyncLog()) {
                // Committed but perhaps not on disk: the money writes are not acknowledged.
                auto error = std::make_exception_ptr(SqlError("cannot sync the write-ahead log of " + _path));
                for (Committed& g : ready) {
                    for (WriteJob* job : g.jobs) {
                        if (job->kind == TxKind::Money && !job->error) job->error = error;
                    }
                }
            }
            for (Committed& g : ready) {
                for (WriteJob* job : g.jobs) job->Finish();
            }
            ready.clear();
        }
    }

    // Under a steady stream of writes the passive checkpoints never catch up with the end of
    // the log, so SQLite never starts it again from the beginning and it grows without bound
    // (hundreds of megabytes a minute), each commit then also growing the file. Past a size the
    // writer, between two groups, finishes the checkpoint and has the log restart: it waits for
    // the readers still on the old part of the log, and the next commit writes from the start.
    static constexpr int kWalRestartFrames = 4096;  // pages (16 MiB of 4 KiB pages)

    void RestartLog(Connection& c) {
        int logged = 0;
        int copied = 0;
        // Waiting for readers holds up every write: a few milliseconds at most, then it is tried
        // again after the next group (as it is when the checkpointer thread is busy with it).
        sqlite3_busy_timeout(c._db, 5);
        int rc = sqlite3_wal_checkpoint_v2(c._db, nullptr, SQLITE_CHECKPOINT_RESTART, &logged, &copied);
        sqlite3_busy_timeout(c._db, kBusyTimeoutMs);
        if (rc == SQLITE_OK) _walFrames = 0;
    }

    // Runs and commits one group; true when it committed a money write (whose answer waits
    // for the log's sync).
    bool WriteGroup(Connection& c, std::vector<WriteJob*>& group) {
        // One step of the group's own transaction: when it fails, every write of the group fails
        // with its error and the transaction is abandoned.
        auto step = [&](auto&& run) {
            try {
                run();
                return true;
            } catch (...) {
                std::exception_ptr error = std::current_exception();
                for (WriteJob* job : group) job->error = error;
                RollBackQuietly(c);
                return false;
            }
        };
        if (!step([&] { c.Run("BEGIN IMMEDIATE"); })) return false;
        bool money = false;
        for (WriteJob* job : group) {
            if (!step([&] { c.Run("SAVEPOINT job"); })) return false;
            bool keep = false;
            try {
                keep = (*job->body)(c);
            } catch (...) {
                job->error = std::current_exception();
            }
            bool kept = step([&] {
                // An error may have ended the whole transaction; then the group is lost.
                if (sqlite3_get_autocommit(c._db)) throw SqlError("the write group's transaction was lost");
                if (!keep) c.Run("ROLLBACK TO job");
                c.Run("RELEASE job");
            });
            if (!kept) return false;
            money = money || (keep && job->kind == TxKind::Money);
        }
        if (!step([&] { c.Run("COMMIT"); })) return false;
        return money;
    }

    // The completer thread's: the log's file opened once.
    bool SyncLog() {
        if (_walFd < 0) _walFd = ::open((_path + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
        return _walFd >= 0 && ::fdatasync(_walFd) == 0;
    }

    // Columns that the first schema gained after its first release: databases made before them
    // gain them here (CREATE TABLE IF NOT EXISTS leaves an existing table as it is).
    static void AddLateColumns(EngineConnection& c) {
        struct Column {
            const char* table;
            const char* name;
            const char* declaration;
        };
        static const Column kAdded[] = {
            {"players", "win_day", "INTEGER NOT NULL DEFAULT -1"},
            {"players", "won_today", "INTEGER NOT NULL DEFAULT 0"},
        };
        for (const Column& column : kAdded) {
            SqlRows present =
                c.Exec(std::string("SELECT 1 FROM pragma_table_info('") + column.table + "') WHERE name=?",
                       {std::string(column.name)});
            if (present.empty()) {
                c.Run((std::string("ALTER TABLE ") + column.table + " ADD COLUMN " + column.name + " " +
                       column.declaration)
                          .c_str());
            }
        }
    }

    // Checkpoints the write-ahead log on a connection of its own, so the file syncs they need
    // never happen while a request holds the write lock.
    void CheckpointLoop() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            if (db) sqlite3_close(db);
            return;
        }
        sqlite3_busy_timeout(db, 1000);
        std::unique_lock lock(_checkpointMutex);
        while (!_stopping) {
            _checkpointWake.wait_for(lock, std::chrono::milliseconds(250));
            lock.unlock();
            // PASSIVE: copies what it can without blocking the writer.
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
        lock.unlock();
        sqlite3_close(db);
    }

    std::string _path;
    ConnectionPool _pool;
    std::mutex _writerMutex;
    int _walFd = -1;  // opened by the completer thread's first sync

    std::unique_ptr<Connection> _writerConnection;
    int _walFrames = 0;  // pages in the log after the writer's last commit (the writer thread's)
    std::thread _writer;
    std::mutex _queueMutex;
    std::condition_variable _queueWake;
    std::deque<WriteJob*> _queue;
    bool _writerStopping = false;

    std::thread _completer;
    std::mutex _completeMutex;
    std::condition_variable _completeWake;
    std::deque<Committed> _completing;
    bool _completerStopping = false;

    std::thread _checkpointer;
    std::mutex _checkpointMutex;
    std::condition_variable _checkpointWake;
    bool _stopping = false;
};

}  // namespace

Common::Result<std::unique_ptr<Store>> OpenSqliteStore(const std::string& path, int poolSize) {
    // SQLite's memory statistics take one process-wide mutex on every allocation, which every
    // connection of the pool meets on every statement; nothing here reads them. It can only be
    // switched off before SQLite starts; when another part of the process started it first,
    // the call fails harmlessly and the statistics stay on.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    auto store = std::make_unique<SqliteStore>();
    if (std::string error = store->Open(path, poolSize); !error.empty()) return Common::Fail(error);
    return store;
}

}  // namespace Torvan::Server
