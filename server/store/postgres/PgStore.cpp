#include "server/store/postgres/PgStore.h"

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <random>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "server/store/StoreCommon.h"

namespace Torvan::Server {
namespace {

// Any number: the key of the advisory lock under which one server at a time migrates.
constexpr int64_t kMigrationLock = 72011205;

// Serialization failures and deadlocks are part of the protocol: the transaction runs again.
// A unique violation between two transactions inserting the same new row (two first contacts
// of one UID) is the same kind of lost race.
bool Retryable(const char* state) {
    if (!state) return false;
    std::string_view s(state);
    return s == "40001" || s == "40P01" || s == "23505";
}

// Errors that say this connection cannot go on, though it may still be open: the server is
// shutting down or starting (a restart, a failover's demotion), or, for a write, is a standby now
// (a read-only node refuses to write; in a read the same error is the read's own fault). The
// connection is dropped and a new one finds the primary.
bool ConnectionGone(const char* state, bool writing) {
    if (!state) return false;
    std::string_view s(state);
    return s.starts_with("08") || s == "57P01" || s == "57P02" || s == "57P03" || s == "53300" ||
           (writing && s == "25006");
}

// How long a transaction keeps trying while the database cannot be reached (a failover takes
// seconds; the standby that takes over needs the time the manager gives the lost primary).
constexpr auto kReconnectWindow = std::chrono::seconds(20);
// What a write's commit leaves behind to tell, after a lost connection, whether it committed;
// kept this long, then pruned.
constexpr int64_t kCommitTokenKeepMs = 15 * 60 * 1000;

int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Connection settings a cluster needs, unless the URI sets them: a bounded connect, and dead
// peers noticed within seconds instead of the kernel's retransmission time (about 15 minutes).
std::string WithClusterDefaults(const std::string& uri) {
    std::string out = uri;
    const char* defaults[][2] = {{"connect_timeout", "3"},
                                 {"keepalives_idle", "5"},
                                 {"keepalives_interval", "2"},
                                 {"keepalives_count", "3"},
                                 {"tcp_user_timeout", "10000"}};
    const size_t query = uri.find('?');
    for (const auto& [name, value] : defaults) {
        const std::string key = std::string(name) + "=";
        if (query != std::string::npos &&
            (uri.find("?" + key, query) != std::string::npos || uri.find("&" + key, query) != std::string::npos)) {
            continue;
        }
        out += out.find('?') == std::string::npos ? '?' : '&';
        out += key + value;
    }
    return out;
}

std::function<void(int)> gCommitSentHook;
std::atomic<bool> gCommitSentHookSet{false};

std::string RandomToken() {
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                         static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return text;
}

// `?` placeholders become `$1`, `$2`, ... outside quoted text.
std::string Numbered(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;
            out.push_back(c);
        } else if (c == '\'' || c == '"') {
            quote = c;
            out.push_back(c);
        } else if (c == '?') {
            out += "$" + std::to_string(++n);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// A connection in libpq's pipeline mode: statements are queued and sent together, and the
// connection waits for the server only when it needs an answer (the rows of a query, the
// outcome of a commit). A transaction's BEGIN goes out with its first statement, statements
// whose result is not needed (Queue) with the next one, so a request takes a round trip per
// query it reads and one for its commit instead of one per statement. A read has no BEGIN or
// COMMIT at all: it is the protocol's own transaction (repeatable read, read-only by the
// session's defaults), kept open across its round trips by flush requests and ended by a Sync.
class Connection : public EngineConnection {
public:
    ~Connection() override {
        if (_single) PQclear(_single);
        if (_conn) PQfinish(_conn);
    }

    std::string Open(const std::string& uri) {
        _conn = PQconnectdb(uri.c_str());
        if (PQstatus(_conn) != CONNECTION_OK) {
            std::string error = PQerrorMessage(_conn);
            PQfinish(_conn);
            _conn = nullptr;
            while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
            return "cannot connect to PostgreSQL: " + error;
        }
        try {
            // The durable commit: a money change is on disk before the reply.
            Run("SET synchronous_commit TO on");
            Run("SET client_min_messages TO warning");
            // Every statement here is a lookup by key whose best plan does not depend on the
            // values; left to choose, PostgreSQL kept planning some of them again on each run.
            Run("SET plan_cache_mode TO force_generic_plan");
        } catch (const SqlError& e) {
            return e.what();
        }
        return {};
    }

    // From here on statements are pipelined (the schema is migrated before).
    std::string EnterPipeline() {
        try {
            // A read runs in the protocol's own transaction, which begins with its first
            // statement and ends at the next Sync: one snapshot for all of it, read-only, with
            // no BEGIN and no COMMIT of its own. Writes say READ WRITE in their BEGIN.
            Run("SET default_transaction_isolation TO 'repeatable read'");
            Run("SET default_transaction_read_only TO on");
        } catch (const SqlError& e) {
            return e.what();
        }
        if (PQenterPipelineMode(_conn) != 1) return "cannot enter pipeline mode: " + Message(nullptr);
        _pipelined = true;
        return {};
    }

    bool Broken() const override { return !_conn || PQstatus(_conn) != CONNECTION_OK; }
    bool CanRollBack() const override { return !Broken(); }

    void Run(const char* sql) override {
        if (!_pipelined) {
            PGresult* result = PQexec(_conn, sql);
            Check(result, sql);
            PQclear(result);
            return;
        }
        std::string_view text(sql);
        if (_readOnly && text.starts_with("BEGIN")) {
            _implicit = true;
            _prefetched.clear();
            _prefetching = false;
            return;
        }
        if (_implicit && (text == "COMMIT" || text == "ROLLBACK")) {
            // The Sync ends the read. Its answer says nothing a read needs: it is read before
            // the connection's next statement, unless a preparation's outcome or an error is
            // still to be read.
            _implicit = false;
            if (_preparing.empty() && !_aborted) {
                if (PQpipelineSync(_conn) != 1) SendFailed(sql);
                _sent.clear();
                ++_unread;
                return;
            }
            _aborted = false;
            if (!_sent.empty()) {
                Flush();  // sends the Sync with what is still unanswered and reads it all
                return;
            }
            if (PQpipelineSync(_conn) != 1) SendFailed(sql);
            ++_unread;
            SkipUnread();
            return;
        }
        if (text.find(';') != std::string_view::npos) {
            // Several statements in one text are not allowed in a pipeline.
            Flush();
            PQexitPipelineMode(_conn);
            _pipelined = false;
            PGresult* result = PQexec(_conn, sql);
            std::string entered = EnterPipeline();
            Check(result, sql);
            PQclear(result);
            if (!entered.empty()) throw RetryableSqlError(entered);
            return;
        }
        if (PQsendQueryParams(_conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) SendFailed(sql);
        _sent.push_back({sql, {}});
        // Prefetched rows belong to one transaction.
        _prefetched.clear();
        _prefetching = false;
        // A write begins with its first statement; its commit waits for its outcome (reads
        // never come here: they end above, with a Sync).
        if (text.starts_with("BEGIN")) return;
        Flush();
    }

    SqlRows Exec(std::string_view sql, const std::vector<SqlValue>& params = {}) override {
        if (_prefetching) {
            std::string key = Key(sql, params);
            bool pending =
                std::any_of(_sent.begin(), _sent.end(), [&](const Sent& sent) { return sent.key == key; });
            if (pending) Flush();
            for (auto it = _prefetched.begin(); it != _prefetched.end(); ++it) {
                if (it->first != key) continue;
                SqlRows rows = std::move(it->second);
                _prefetched.erase(it);
                return rows;
            }
        }
        Send(sql, params);
        return Flush();
    }

    void Prefetch(std::string_view sql, const std::vector<SqlValue>& params = {}) override {
        if (!_pipelined) return;
        Send(sql, params);
        _sent.back().key = Key(sql, params);
        _prefetching = true;
    }

    void Queue(std::string_view sql, const std::vector<SqlValue>& params = {}) override { Send(sql, params); }

private:
    // A query and its values, as one text.
    static std::string Key(std::string_view sql, const std::vector<SqlValue>& params) {
        std::string key(sql);
        for (const SqlValue& value : params) {
            key.push_back('\0');
            key.push_back(static_cast<char>('0' + value.index()));
            if (auto* n = std::get_if<int64_t>(&value)) {
                key += std::to_string(*n);
            } else if (auto* d = std::get_if<double>(&value)) {
                key += std::to_string(*d);
            } else if (auto* text = std::get_if<std::string>(&value)) {
                key += *text;
            }
        }
        return key;
    }

    // Parameters as text, as the statements declare no types.
    struct Texts {
        std::vector<std::string> texts;
        std::vector<const char*> values;
        explicit Texts(const std::vector<SqlValue>& params)
            : texts(params.size()), values(params.size(), nullptr) {
            for (size_t i = 0; i < params.size(); ++i) {
                const SqlValue& value = params[i];
                if (auto* n = std::get_if<int64_t>(&value)) {
                    texts[i] = std::to_string(*n);
                } else if (auto* d = std::get_if<double>(&value)) {
                    char buffer[64];
                    std::snprintf(buffer, sizeof buffer, "%.17g", *d);
                    texts[i] = buffer;
                } else if (auto* s = std::get_if<std::string>(&value)) {
                    values[i] = s->c_str();
                    continue;
                } else {
                    continue;
                }
                values[i] = texts[i].c_str();
            }
        }
        int size() const { return static_cast<int>(values.size()); }
    };

    // Queues the prepared form of `sql` (preparing it first on this connection's first use);
    // outside a pipeline runs it at once and keeps the result for Flush.
    void Send(std::string_view sql, const std::vector<SqlValue>& params) {
        auto it = _prepared.find(sql);
        if (it == _prepared.end()) {
            std::string name = "s" + std::to_string(++_statements);
            if (_pipelined) {
                if (PQsendPrepare(_conn, name.c_str(), Numbered(sql).c_str(), 0, nullptr) != 1)
                    SendFailed(sql);
                _sent.push_back({std::string(sql), {}});
                _preparing.push_back({_sent.size() - 1, std::string(sql)});
            } else {
                PGresult* prepared = PQprepare(_conn, name.c_str(), Numbered(sql).c_str(), 0, nullptr);
                Check(prepared, sql);
                PQclear(prepared);
            }
            it = _prepared.emplace(std::string(sql), name).first;
        }
        Texts values(params);
        if (!_pipelined) {
            PGresult* result = PQexecPrepared(_conn, it->second.c_str(), values.size(), values.values.data(),
                                              nullptr, nullptr, 0);
            Check(result, sql);
            if (_single) PQclear(_single);
            _single = result;
            return;
        }
        if (PQsendQueryPrepared(_conn, it->second.c_str(), values.size(), values.values.data(), nullptr,
                                nullptr, 0) != 1) {
            SendFailed(sql);
        }
        _sent.push_back({std::string(sql), {}});
    }

    // Sends what is queued, waits for all of it and returns the rows of the last statement;
    // throws the first error (the statements after it were skipped by the server).
    SqlRows Flush() {
        if (!_pipelined) {
            SqlRows rows;
            if (_single) rows = Rows(_single);
            if (_single) PQclear(_single);
            _single = nullptr;
            return rows;
        }
        SkipUnread();
        if (_sent.empty()) return {};
        // Inside a read the server is asked only to send what it has: a Sync would end it.
        const bool flushOnly = _implicit;
        if (flushOnly ? PQsendFlushRequest(_conn) != 1 || PQflush(_conn) != 0 : PQpipelineSync(_conn) != 1) {
            _sent.clear();
            SendFailed("a pipeline");
        }
        if (gCommitSentHookSet && !flushOnly && _sent.back().sql == "COMMIT") gCommitSentHook(PQsocket(_conn));
        SqlRows rows;
        PGresult* error = nullptr;
        size_t errorAt = 0;
        size_t index = 0;  // the statement whose results come next
        for (;;) {
            PGresult* result = PQgetResult(_conn);
            if (!result) {
                // The end of one statement's results; a broken connection gives only these.
                // Without a Sync nothing follows the last statement's end.
                if (Broken() || ++index > _sent.size() || (flushOnly && index == _sent.size())) break;
                continue;
            }
            ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_PIPELINE_SYNC) {
                PQclear(result);
                break;
            }
            if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
                if (index < _sent.size() && !_sent[index].key.empty()) {
                    _prefetched.emplace_back(std::move(_sent[index].key), Rows(result));
                } else if (index + 1 == _sent.size()) {
                    rows = Rows(result);
                }
                std::erase_if(_preparing, [&](const auto& entry) { return entry.first == index; });
                PQclear(result);
            } else if (status == PGRES_PIPELINE_ABORTED || error) {
                PQclear(result);
            } else {
                error = result;
                errorAt = index;
            }
        }
        // A statement whose preparation failed or was skipped is prepared again next time.
        for (const auto& entry : _preparing) _prepared.erase(entry.second);
        _preparing.clear();
        std::string failed = error ? _sent[std::min(errorAt, _sent.size() - 1)].sql : std::string();
        _sent.clear();
        // An error inside a read leaves the rest of it skipped until the Sync that ends it.
        if (flushOnly && error) _aborted = true;
        if (error || Broken()) Check(error, failed.empty() ? std::string("a pipeline") : failed);
        return rows;
    }

    // Reads past the answers of read-only commits sent earlier.
    void SkipUnread() {
        bool ended = false;  // a statement's results just ended; two ends in a row: nothing is pending
        while (_unread > 0 && !Broken()) {
            PGresult* result = PQgetResult(_conn);
            if (!result) {
                if (ended) break;
                ended = true;
                continue;
            }
            ended = false;
            if (PQresultStatus(result) == PGRES_PIPELINE_SYNC) --_unread;
            PQclear(result);
        }
        _unread = 0;
    }

    static SqlRows Rows(PGresult* result) {
        SqlRows rows;
        int count = PQntuples(result);
        int columns = PQnfields(result);
        rows._rows.reserve(static_cast<size_t>(count));
        for (int r = 0; r < count; ++r) {
            std::vector<SqlValue> row;
            row.reserve(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, r, c)) {
                    row.emplace_back(nullptr);
                } else {
                    row.emplace_back(std::string(PQgetvalue(result, r, c),
                                                 static_cast<size_t>(PQgetlength(result, r, c))));
                }
            }
            rows._rows.push_back(std::move(row));
        }
        const char* tuples = PQcmdTuples(result);
        rows.changes = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
        return rows;
    }

    [[noreturn]] void SendFailed(std::string_view sql) {
        std::string text = Message(nullptr) + " in: " + std::string(sql.substr(0, 120));
        // What was queued before cannot be told apart any more: the connection is dropped.
        Drop();
        throw ConnectionLostError(text);
    }

    // Closes the connection; the pool drops it and opens a new one when needed.
    void Drop() {
        if (_conn) PQfinish(_conn);
        _conn = nullptr;
        _pipelined = false;
        _sent.clear();
        _preparing.clear();
        _prefetched.clear();
        _unread = 0;
    }

    std::string Message(PGresult* result) const {
        std::string message = result ? PQresultErrorMessage(result) : (_conn ? PQerrorMessage(_conn) : "");
        if (message.empty()) message = "connection lost";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        return message;
    }

    // Clears `result` and throws unless it is a success.
    void Check(PGresult* result, std::string_view sql) {
        ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        std::string message = Message(result);
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        // An error without a state is the client library's own: the connection failed.
        const bool gone = Broken() || !state || ConnectionGone(state, !_readOnly);
        const bool retry = Retryable(state);
        if (result) PQclear(result);
        std::string text = message + " in: " + std::string(sql.substr(0, 120));
        if (gone) {
            Drop();
            throw ConnectionLostError(text);
        }
        if (retry) throw RetryableSqlError(text);
        throw SqlError(text);
    }

    PGconn* _conn = nullptr;
    bool _pipelined = false;
    // Statements sent and not yet answered, in order; `key` is set for a prefetched query.
    struct Sent {
        std::string sql;
        std::string key;
    };
    std::vector<Sent> _sent;
    std::vector<std::pair<std::string, SqlRows>> _prefetched;  // by key, for this transaction
    // Preparations among them (their index in _sent), not yet known to have succeeded.
    std::vector<std::pair<size_t, std::string>> _preparing;
    int64_t _statements = 0;      // prepared statements named so far
    bool _prefetching = false;    // a prefetch was asked for since the transaction began
    bool _implicit = false;       // in a read: the protocol's transaction, ended by a Sync
    bool _aborted = false;        // a statement of that read failed
    int _unread = 0;              // read-only commits sent whose answers are not read yet
    PGresult* _single = nullptr;  // outside a pipeline: the result of the statement just run
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> _prepared;
};

class PgStore : public Store {
public:
    ~PgStore() override {
        {
            std::lock_guard lock(_pruneMutex);
            _stopping = true;
        }
        _pruneWake.notify_all();
        if (_pruner.joinable()) _pruner.join();
    }

    std::string Open(const std::string& uri, int poolSize) {
        _uri = WithClusterDefaults(uri);
        auto first = std::make_unique<Connection>();
        if (std::string error = first->Open(_uri); !error.empty()) return error;
        try {
            MigrateSchema(
                *first, SqlDialect::Postgresql, "BEGIN",
                [](EngineConnection& c) {
                    c.Exec("SELECT pg_advisory_xact_lock(?)", {kMigrationLock});
                    // This store's own bookkeeping, beside the schema both engines share: one
                    // row per committed write, so that a write cut off by a lost connection
                    // can tell whether its commit went through.
                    c.Run("CREATE TABLE IF NOT EXISTS store_commits(token TEXT PRIMARY KEY, at_ms BIGINT NOT NULL)");
                },
                {});
        } catch (const SqlError& e) {
            return std::string("cannot prepare database: ") + e.what();
        }
        if (std::string error = first->EnterPipeline(); !error.empty()) return error;
        // A server that cannot reach the database may reach it again: a failed connection is
        // run again, within the reconnect window.
        _pool.Start(
            poolSize,
            [uri = _uri](std::unique_ptr<EngineConnection>& out) {
                auto connection = std::make_unique<Connection>();
                std::string error = connection->Open(uri);
                if (error.empty()) error = connection->EnterPipeline();
                out = std::move(connection);
                return error;
            },
            true, std::move(first));
        _pruner = std::thread([this] { PruneLoop(); });
        return {};
    }

    std::string Engine() const override { return "postgresql"; }

    Counters Retries() const override {
        return {_conflictRetries.load(), _connectionRetries.load(), _foundCommitted.load(), _foundNotCommitted.load()};
    }

    // A connection of its own, so that a full pool does not make the store look unreachable.
    Common::Result<> Ping() override {
        std::lock_guard lock(_pingMutex);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!_ping || _ping->Broken()) {
                _ping = std::make_unique<Connection>();
                if (std::string error = _ping->Open(_uri); !error.empty()) {
                    _ping.reset();
                    return Common::Fail(error);
                }
            }
            try {
                _ping->_readOnly = true;
                SqlRows rows = _ping->Exec("SELECT pg_is_in_recovery()");
                if (!rows.empty() && rows.Text() == "t") return Common::Fail("the database is a standby");
                return {};
            } catch (const SqlError& e) {
                _ping.reset();
                if (attempt == 1) return Common::Fail(e.what());
                // A connection left from before a restart: try once more on a new one.
            }
        }
        return Common::Fail("unreachable");
    }

    void Transact(TxKind kind, const std::function<bool(SqlSession&)>& body) override {
        // A write records a token of its own as its first statement. When the connection is
        // lost with the outcome unknown (the commit sent, the answer not received), the next
        // attempt inserts the token before anything else: when it is there already, the write
        // committed and is not run again. The token is unique, so that insert waits for an
        // attempt still in flight on the old connection and fails if that one commits: the body
        // runs again only once no earlier attempt can commit any more.
        std::string token;
        bool uncertain = false;
        const auto reconnectUntil = std::chrono::steady_clock::now() + kReconnectWindow;
        int conflicts = 0;
        for (int connectionFailures = 0;;) {
            try {
                ConnectionPool::Lease lease = _pool.Acquire();
                EngineConnection& c = *lease;
                c._readOnly = kind == TxKind::Read;
                if (kind == TxKind::Read) {
                    RunTransaction(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", body);
                    return;
                }
                if (token.empty()) token = RandomToken();
                RunTransaction(c, "BEGIN ISOLATION LEVEL SERIALIZABLE READ WRITE", [&](SqlSession& s) {
                    if (!uncertain) {
                        // Sent with the body's first statement: no round trip of its own.
                        s.Queue("INSERT INTO store_commits(token, at_ms) VALUES(?, ?)", {token, WallMs()});
                        return body(s);
                    }
                    const bool committedEarlier =
                        s.Exec("INSERT INTO store_commits(token, at_ms) VALUES(?, ?) ON CONFLICT DO NOTHING "
                               "RETURNING 1",
                               {token, WallMs()})
                            .empty();
                    ++(committedEarlier ? _foundCommitted : _foundNotCommitted);
                    // Committed: the caller has what that attempt's body left; nothing to write.
                    return !committedEarlier && body(s);
                });
                return;
            } catch (const NeedsWrite&) {
                if (kind != TxKind::Read) throw SqlError("a write transaction asked to write");
                kind = TxKind::Write;
            } catch (const ConnectionLostError&) {
                if (kind != TxKind::Read) uncertain = true;
                if (std::chrono::steady_clock::now() >= reconnectUntil) throw;
                ++_connectionRetries;
                // The first retry at once (a pooled connection left from before a restart);
                // then 50 ms, doubling up to 1 s, until the window closes.
                if (connectionFailures > 0) {
                    int64_t pause = std::min<int64_t>(1000, 50LL << std::min(connectionFailures - 1, 5));
                    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                }
                ++connectionFailures;
            } catch (const RetryableSqlError&) {
                if (conflicts >= 60) throw;
                ++_conflictRetries;
                // Spread the retries of transactions that collided, at random so that they do
                // not meet again: up to 0.2 ms more per attempt, at most 5 ms.
                thread_local std::minstd_rand jitter(std::random_device{}());
                int64_t ceiling = std::min<int64_t>(200 * (conflicts + 1), 5000);
                std::this_thread::sleep_for(std::chrono::microseconds(1 + jitter() % ceiling));
                ++conflicts;
            }
        }
    }

private:
    // Removes the commit tokens no lost connection can ask about any more, once a minute, in
    // short transactions of their own outside the serializable writes.
    void PruneLoop() {
        std::unique_lock lock(_pruneMutex);
        while (!_pruneWake.wait_for(lock, std::chrono::seconds(60), [this] { return _stopping; })) {
            lock.unlock();
            try {
                ConnectionPool::Lease lease = _pool.Acquire();
                EngineConnection& c = *lease;
                c._readOnly = false;
                RunTransaction(c, "BEGIN ISOLATION LEVEL READ COMMITTED READ WRITE", [&](SqlSession& s) {
                    s.Exec("DELETE FROM store_commits WHERE at_ms<?", {WallMs() - kCommitTokenKeepMs});
                    return true;
                });
            } catch (const SqlError&) {
                // The database is away: the next round prunes.
            }
            lock.lock();
        }
    }

    std::string _uri;
    ConnectionPool _pool;
    std::atomic<uint64_t> _conflictRetries{0}, _connectionRetries{0}, _foundCommitted{0}, _foundNotCommitted{0};
    std::mutex _pingMutex;
    std::unique_ptr<Connection> _ping;
    std::mutex _pruneMutex;
    std::condition_variable _pruneWake;
    bool _stopping = false;
    std::thread _pruner;
};
}  // namespace

void SetCommitSentHookForTests(std::function<void(int socket)> hook) {
    gCommitSentHookSet = false;
    gCommitSentHook = std::move(hook);
    gCommitSentHookSet = static_cast<bool>(gCommitSentHook);
}

Common::Result<std::unique_ptr<Store>> OpenPgStore(const std::string& uri, int poolSize) {
    auto store = std::make_unique<PgStore>();
    if (std::string error = store->Open(uri, poolSize); !error.empty()) return Common::Fail(error);
    return store;
}

void AddPostgresStore() {
    AddStoreEngine("postgresql://", OpenPgStore);
    AddStoreEngine("postgres://", OpenPgStore);
}

}  // namespace Torvan::Server
