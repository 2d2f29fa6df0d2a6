/*
 * Runs the store's transactions on PostgreSQL through libpq. OpenPgStore opens one connection,
 * migrates the schema on it and hands it to a pool that makes further ones from the same URI.
 * Transact leases a connection for a single attempt, and statements with parameters go through
 * Exec, which prepares a given SQL text once per connection. Check turns a failed result into an
 * exception whose type decides what follows: RetryableSqlError marks a lost race or a lost
 * connection, after which the transaction runs again. A body may therefore run more than once and
 * must not have effects outside its session.
 */
#include "server/PgStore.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <unordered_map>

#include "server/StoreCommon.h"

namespace Torvan::Server {
namespace {

// Any number: the key of the advisory lock under which one server at a time migrates.
constexpr int64_t kMigrationLock = 72011205;

// Serialization failures and deadlocks are part of the protocol: the transaction runs again.
// A unique violation between two transactions inserting the same new row (two first contacts
// of one UID) is the same kind of lost race.
bool Retryable(const char* state) {
    // Null when there is no result or the error carries no SQLSTATE; a string_view must not be
    // built from it.
    if (!state) return false;
    std::string_view s(state);
    return s == "40001" || s == "40P01" || s == "23505";
}

// `?` placeholders become `$1`, `$2`, ... outside quoted text.
std::string Numbered(const std::string& sql) {
    // Example: "a=? AND b='?'" becomes "a=$1 AND b='?'". A doubled quote inside a literal closes
    // and reopens it, so the state is right again after the pair.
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

class Connection : public EngineConnection {
public:
    ~Connection() override {
        if (_conn) PQfinish(_conn);
    }

    std::string Open(const std::string& uri) {
        _conn = PQconnectdb(uri.c_str());
        if (PQstatus(_conn) != CONNECTION_OK) {
            std::string error = PQerrorMessage(_conn);
            // libpq returns an object even for a failed connection, so it must be freed, after its
            // message has been copied.
            PQfinish(_conn);
            _conn = nullptr;
            while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
            return "cannot connect to PostgreSQL: " + error;
        }
        try {
            // The durable commit: a money change is on disk before the reply.
            Run("SET synchronous_commit TO on");
            Run("SET client_min_messages TO warning");
        } catch (const SqlError& e) {
            return e.what();
        }
        return {};
    }

    bool Broken() const override { return !_conn || PQstatus(_conn) != CONNECTION_OK; }
    bool CanRollBack() const override { return !Broken(); }

    void Run(const char* sql) override {
        PGresult* result = PQexec(_conn, sql);
        Check(result, sql);
        PQclear(result);
    }

    SqlRows Exec(const std::string& sql, const std::vector<SqlValue>& params = {}) override {
        // The cache belongs to this connection because prepared statements live in the server
        // session; they survive a rollback. The name comes from the cache size: "s0", "s1" and so
        // on. A failed prepare throws before the emplace, so it is not cached.
        auto it = _prepared.find(sql);
        if (it == _prepared.end()) {
            std::string name = "s" + std::to_string(_prepared.size());
            PGresult* prepared = PQprepare(_conn, name.c_str(), Numbered(sql).c_str(), 0, nullptr);
            Check(prepared, sql);
            PQclear(prepared);
            it = _prepared.emplace(sql, name).first;
        }
        // Sized up front so that the strings never move: values keeps raw pointers into them until
        // the statement has run.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (size_t i = 0; i < params.size(); ++i) {
            const SqlValue& value = params[i];
            if (auto* n = std::get_if<int64_t>(&value)) {
                texts[i] = std::to_string(*n);
            } else if (auto* d = std::get_if<double>(&value)) {
                char buffer[64];
                // 17 significant digits bring a double back to exactly the same value.
                std::snprintf(buffer, sizeof buffer, "%.17g", *d);
                texts[i] = buffer;
            } else if (auto* s = std::get_if<std::string>(&value)) {
                texts[i] = *s;
            } else {
                // The pointer stays null, which libpq sends as SQL NULL.
                continue;
            }
            values[i] = texts[i].c_str();
        }
        PGresult* result = PQexecPrepared(_conn, it->second.c_str(), static_cast<int>(params.size()),
                                          values.data(), nullptr, nullptr, 0);
        Check(result, sql);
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
                    // Results come in text format, so numbers too are stored as strings here.
                    row.emplace_back(std::string(PQgetvalue(result, r, c),
                                                 static_cast<size_t>(PQgetlength(result, r, c))));
                }
            }
            rows._rows.push_back(std::move(row));
        }
        // The count arrives as text and is empty for commands that have none, which gives 0.
        const char* tuples = PQcmdTuples(result);
        rows.changes = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
        PQclear(result);
        return rows;
    }

private:
    // Returns with the result still owned by the caller, or frees it and throws.
    void Check(PGresult* result, const std::string& sql) {
        ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(_conn);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        // Decided before PQclear, because state points into the result. A broken connection counts
        // as retryable whatever the SQLSTATE says.
        bool retry = Retryable(state) || Broken();
        if (result) PQclear(result);
        std::string text = message + " in: " + sql.substr(0, 120);
        if (retry) throw RetryableSqlError(text);
        throw SqlError(text);
    }

    PGconn* _conn = nullptr;
    std::unordered_map<std::string, std::string> _prepared;
};

class PgStore : public Store {
public:
    std::string Open(const std::string& uri, int poolSize) {
        auto first = std::make_unique<Connection>();
        if (std::string error = first->Open(uri); !error.empty()) return error;
        try {
            // The advisory lock is tied to the transaction, so PostgreSQL releases it at commit or
            // rollback. A second server waits there until the first has migrated.
            MigrateSchema(
                *first, SqlDialect::Postgresql, "BEGIN",
                [](EngineConnection& c) { c.Exec("SELECT pg_advisory_xact_lock(?)", {kMigrationLock}); }, {});
        } catch (const SqlError& e) {
            return std::string("cannot prepare database: ") + e.what();
        }
        // A server that cannot reach the database may reach it again: a failed connection is a
        // lost race, run again.
        _pool.Start(
            poolSize,
            [uri](std::unique_ptr<EngineConnection>& out) {
                // The connection is handed over together with the error, even when opening failed.
                // The URI is captured by value because this function outlives Open.
                auto connection = std::make_unique<Connection>();
                std::string error = connection->Open(uri);
                out = std::move(connection);
                return error;
            },
            true, std::move(first));
        return {};
    }

    std::string Engine() const override { return "postgresql"; }

    void Transact(TxKind kind, const std::function<bool(SqlSession&)>& body) override {
        RetryTransaction(
            kind, 60,
            [](int attempt) {
                // Spread the retries of transactions that collided, at random so that they do
                // not meet again: up to 0.2 ms more per attempt, at most 5 ms.
                thread_local std::minstd_rand jitter(std::random_device{}());
                // Attempt 0 waits 1 to 200 microseconds; from attempt 24 on the ceiling stays at
                // 5000.
                int64_t ceiling = std::min<int64_t>(200 * (attempt + 1), 5000);
                std::this_thread::sleep_for(std::chrono::microseconds(1 + jitter() % ceiling));
            },
            [&](TxKind once) {
                // Leased inside the attempt, so that a retry can get another connection than the
                // one that failed.
                ConnectionPool::Lease lease = _pool.Acquire();
                EngineConnection& c = *lease;
                c._readOnly = once == TxKind::Read;
                // A read sees one snapshot throughout. A write that cannot be ordered among
                // concurrent ones fails with 40001, which Retryable recognises.
                RunTransaction(c,
                               once == TxKind::Read ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"
                                                    : "BEGIN ISOLATION LEVEL SERIALIZABLE",
                               body);
            });
    }

private:
    ConnectionPool _pool;
};
}  // namespace

// Returns null exactly when error is set to a non-empty text.
std::unique_ptr<Store> OpenPgStore(const std::string& uri, int poolSize, std::string& error) {
    auto store = std::make_unique<PgStore>();
    error = store->Open(uri, poolSize);
    if (!error.empty()) return nullptr;
    return store;
}

}  // namespace Torvan::Server
