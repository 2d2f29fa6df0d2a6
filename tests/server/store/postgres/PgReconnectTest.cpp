// The PostgreSQL store when its connections are lost: a write whose commit was cut off is run
// again only when it did not commit, connections lost to a restart are opened again, and the
// health check says when the database cannot be reached.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "server/store/Store.h"
#include "server/store/postgres/PgStore.h"
#include "server/support/PostgresDatabase.h"
#include "server/support/TestClient.h"
#include "server/transport/ReferenceServer.h"

namespace ServerTest {
namespace {

using Torvan::Server::SqlSession;
using Torvan::Server::TxKind;

// The first value of one query on `uri`, as text; empty when it fails.
std::string Query(const std::string& uri, const std::string& sql) {
    PGconn* conn = PQconnectdb(uri.c_str());
    std::string value;
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult* result = PQexec(conn, sql.c_str());
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0) value = PQgetvalue(result, 0, 0);
        PQclear(result);
    }
    PQfinish(conn);
    return value;
}

template <typename Predicate>
bool WithinSeconds(int seconds, Predicate done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

class PgReconnect : public ::testing::Test {
protected:
    void SetUp() override {
        if (database.uri.empty()) {
            if (PostgresRequired() || !PostgresBaseUri().empty()) FAIL() << database.error;
            GTEST_SKIP() << database.error;
        }
        auto opened = Torvan::Server::OpenStore(database.uri, 2);
        ASSERT_TRUE(opened) << opened.Error();
        store = std::move(*opened);
    }
    void TearDown() override {
        Torvan::Server::SetCommitSentHookForTests({});
        store.reset();
    }
    // Ends every connection of the test database but the caller's.
    void TerminateAll() {
        Query(PostgresBaseUri(), "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname='" +
                                     database.name + "' AND pid <> pg_backend_pid()");
    }
    std::string Rows(const std::string& key) {
        return Query(database.uri, "SELECT COALESCE(SUM(count), 0) FROM rate_counts WHERE key='" + key + "'");
    }
    void Insert(SqlSession& s, const std::string& key, int64_t window) {
        s.Exec("INSERT INTO rate_counts(key, window_start, count) VALUES(?,?,1)", {key, window});
    }

    PostgresDatabase database;
    std::unique_ptr<Torvan::Server::Store> store;
};

TEST_F(PgReconnect, AWriteWhoseCommitAnswerIsLostIsNotRunAgain) {
    // The connection is cut once the commit is visible to others, before its answer is read:
    // the socket is replaced by one already closed at the other end, so the answer already
    // received is lost too.
    std::atomic<int> cuts{0};
    Torvan::Server::SetCommitSentHookForTests([&](int socket) {
        if (cuts++ > 0) return;
        WithinSeconds(10, [&] { return Rows("lost-answer") == "1"; });
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        ::close(ends[1]);
        ::dup2(ends[0], socket);
        ::close(ends[0]);
    });
    const uint64_t found = store->Retries().foundCommitted;
    int runs = 0;
    store->Transact(TxKind::Money, [&](SqlSession& s) {
        ++runs;
        Insert(s, "lost-answer", runs);
        return true;
    });
    EXPECT_EQ(cuts.load(), 1) << "the look-up that found the commit wrote nothing and rolled back";
    EXPECT_EQ(runs, 1) << "a committed write is not run again";
    EXPECT_EQ(Rows("lost-answer"), "1");
    EXPECT_EQ(store->Retries().foundCommitted, found + 1);
}

TEST_F(PgReconnect, AWriteCutOffBeforeItsCommitRunsAgainOnce) {
    const uint64_t notFound = store->Retries().foundNotCommitted;
    int runs = 0;
    store->Transact(TxKind::Money, [&](SqlSession& s) {
        ++runs;
        Insert(s, "cut-off", runs);
        if (runs == 1) {
            // The database ends this connection before the commit arrives.
            const std::string pid = s.Exec("SELECT pg_backend_pid()").Text();
            Query(PostgresBaseUri(), "SELECT pg_terminate_backend(" + pid + ")");
            WithinSeconds(10, [&] {
                return Query(PostgresBaseUri(), "SELECT COUNT(*) FROM pg_stat_activity WHERE pid=" + pid) == "0";
            });
        }
        return true;
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(Rows("cut-off"), "1") << "the first run never committed, the second did once";
    EXPECT_EQ(store->Retries().foundNotCommitted, notFound + 1);
}

TEST_F(PgReconnect, ConnectionsLostToARestartAreOpenedAgain) {
    auto write = [&](int64_t window) {
        store->Transact(TxKind::Write, [&](SqlSession& s) {
            Insert(s, "restart", window);
            return true;
        });
    };
    auto read = [&] {
        int64_t value = -1;
        store->Transact(TxKind::Read, [&](SqlSession& s) {
            value = s.Exec("SELECT COUNT(*) FROM rate_counts WHERE key='restart'").Int();
            return true;
        });
        return value;
    };
    write(1);
    const uint64_t retries = store->Retries().connectionRetries;
    TerminateAll();
    EXPECT_EQ(read(), 1) << "a read on a lost connection runs again on a new one";
    TerminateAll();
    write(2);
    EXPECT_EQ(read(), 2);
    EXPECT_GE(store->Retries().connectionRetries, retries + 2);
}

TEST_F(PgReconnect, AServerThatLosesItsDatabaseAnswers503UntilItIsBack) {
    Torvan::Server::ServerOptions options;
    options.store = database.uri;
    options.workerThreads = 4;
    options.auditIntervalMs = 0;
    Torvan::Server::ReferenceServer server(options);
    ASSERT_EQ(server.Start().Error(), "");
    TestClient client(server.Port());
    auto status = [&](const char* path) { return client.Get(path).status; };
    EXPECT_EQ(status("/health"), 200);
    ASSERT_EQ(Query(PostgresBaseUri(), "SELECT 1 FROM pg_database WHERE datname='" + database.name + "'"), "1");
    // The database takes no connections, and those it had are ended.
    PostgresAdmin("ALTER DATABASE " + database.name + " ALLOW_CONNECTIONS false");
    TerminateAll();
    EXPECT_TRUE(WithinSeconds(10, [&] { return status("/health") == 503 && status("/ready") == 503; }));
    PostgresAdmin("ALTER DATABASE " + database.name + " ALLOW_CONNECTIONS true");
    EXPECT_TRUE(WithinSeconds(10, [&] { return status("/health") == 200 && status("/ready") == 200; }));
    server.Stop();
}

}  // namespace
}  // namespace ServerTest
