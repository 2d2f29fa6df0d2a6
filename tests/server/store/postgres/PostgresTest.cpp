// Several servers on one PostgreSQL database serve the same players: credentials issued by
// one verify on another, and ownership, caps, cooldowns and rate limits hold across them
// because they live in the database.
#include <gtest/gtest.h>

#include <thread>

#include "server/support/PostgresDatabase.h"
#include "server/support/ServerFixture.h"

using namespace ServerTest;

namespace {

class ServerInstances : public ::testing::Test {
protected:
    void SetUp() override {
        database = std::make_unique<PostgresDatabase>();
        if (database->uri.empty()) {
            if (PostgresRequired() || !PostgresBaseUri().empty()) FAIL() << database->error;
            GTEST_SKIP() << database->error;
        }
        // Both start at once on the new database: one migrates, the other waits for it.
        std::string errors[2];
        std::thread starting[2];
        for (int i = 0; i < 2; ++i) {
            Torvan::Server::ServerOptions options;
            options.store = database->uri;
            options.clock = [this] { return now.load(); };
            options.workerThreads = 40;
            options.maxConnectionsPerAddress = 1024;
            options.settingsOverrideJson =
                R"({"amountPerWin": 10, "winCooldownMs": 0, "dailyCapBase": 50, "identitiesPerAddressPerMinute": 6,
                     "requireWinProof": false})";
            servers[i] = std::make_unique<Torvan::Server::ReferenceServer>(options);
        }
        for (int i = 0; i < 2; ++i) starting[i] = std::thread([&, i] { errors[i] = servers[i]->Start().Error(); });
        for (auto& thread : starting) thread.join();
        ASSERT_EQ(errors[0], "");
        ASSERT_EQ(errors[1], "");
    }
    void TearDown() override {
        for (auto& server : servers) server.reset();
        database.reset();
    }
    int Port(int i) { return servers[i]->Port(); }

    std::unique_ptr<PostgresDatabase> database;
    std::unique_ptr<Torvan::Server::ReferenceServer> servers[2];
    std::atomic<int64_t> now{kStartMs};
};

}  // namespace

TEST_F(ServerInstances, CredentialsAndOwnershipHoldOnEveryInstance) {
    TestClient onA(Port(0), [this] { return now.load(); });
    ASSERT_TRUE(onA.Login());
    TestClient onB(Port(1), [this] { return now.load(); });
    onB.identityId = onA.identityId;
    onB.credentials = onA.credentials;  // issued by A, used on B
    ASSERT_EQ(onA.Wallet(AddBody("p1")).status, 200);
    Reply fromB = onB.Wallet(Payload("p1", {{"requestType", "get"}}));
    ASSERT_EQ(fromB.status, 200) << fromB.body;
    EXPECT_EQ(fromB.Json()["currentAmount"], 10.0);
    EXPECT_EQ(onB.Wallet(AddBody("p2")).status, 403) << "the identity's one UID is p1 on B too";

    TestClient intruder(Port(1), [this] { return now.load(); });
    ASSERT_TRUE(intruder.Login());
    EXPECT_EQ(intruder.Wallet(AddBody("p1")).status, 403) << "p1 belongs to the identity that first acted for it";
    Torvan::Aws::Credentials forged = onA.credentials;
    forged.secretKey = "guessed";
    EXPECT_EQ(onB.Signed("/live/wallet", {}, AddBody("p1").dump(), "execute-api", &forged).status, 403);
}

TEST_F(ServerInstances, CapsAndRateLimitsAreCountedAcrossInstances) {
    TestClient owner(Port(0), [this] { return now.load(); });
    ASSERT_TRUE(owner.Login());
    // Sixteen clients of one player, half on each instance, add at once: the day's cap of 50
    // is paid once in total, not once per instance.
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int c = 0; c < 16; ++c) {
        threads.emplace_back([&, c] {
            TestClient client(Port(c % 2), [this] { return now.load(); });
            client.identityId = owner.identityId;
            client.credentials = owner.credentials;
            for (int i = 0; i < 6; ++i) {
                if (client.Wallet(AddBody("capped")).status != 200) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    auto& players = servers[1]->Players();
    EXPECT_EQ(players.Balance("capped"), 50);
    EXPECT_EQ(players.CountRows("ledger"), 5);
    EXPECT_EQ(players.RunAudit().mismatched, 0);

    // Six new identities a minute from one address, whichever instance is asked (one is used).
    int created = 1;
    Reply last;
    for (int i = 0; i < 8; ++i) {
        TestClient client(Port(i % 2), [this] { return now.load(); });
        last = client.Cognito("GetId",
                              json{{"IdentityPoolId", "eu-west-2:11111111-2222-3333-4444-555555555555"}});
        if (last.status == 200) ++created;
    }
    EXPECT_EQ(created, 6);
    EXPECT_EQ(last.Json().value("__type", ""), "TooManyRequestsException");
}

using Torvan::Server::SqlSession;
using Torvan::Server::TxKind;

// The store itself on a fresh database, one connection per store, so that each transaction
// runs on the same connection as the one before.
class PostgresStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (database.uri.empty()) {
            if (PostgresRequired() || !PostgresBaseUri().empty()) FAIL() << database.error;
            GTEST_SKIP() << database.error;
        }
    }
    std::unique_ptr<Torvan::Server::Store> Open() {
        auto store = Torvan::Server::OpenStore(database.uri, 1);
        EXPECT_TRUE(store) << store.Error();
        return store ? std::move(*store) : nullptr;
    }
    PostgresDatabase database;
};

// The store sends statements whose result is not read together with the next one: their
// errors still fail the transaction, and a statement first prepared in a batch the server
// skipped is prepared again when it is next used.
TEST_F(PostgresStore, StatementsSentTogetherKeepTheirOrderAndTheirErrors) {
    auto store = Open();
    ASSERT_TRUE(store);
    const std::string insert = "INSERT INTO rate_counts(key, window_start, count) VALUES(?,?,?)";
    const std::string count = "SELECT COUNT(*), COALESCE(SUM(count), 0) FROM rate_counts WHERE key=?";

    int64_t seen = -1;
    store->Transact(TxKind::Write, [&](SqlSession& s) {
        s.Queue(insert, {std::string("k"), int64_t{1}, int64_t{5}});
        seen = s.Exec(count, {std::string("k")}).Int(1);
        return true;
    });
    EXPECT_EQ(seen, 5) << "a query sees the statements queued before it";

    // Only queued statements, the second one breaking a constraint: the commit fails, and the
    // first is not kept either.
    EXPECT_THROW(store->Transact(TxKind::Write,
                                 [&](SqlSession& s) {
                                     s.Queue(insert, {std::string("k"), int64_t{2}, int64_t{7}});
                                     s.Queue(insert, {std::string("k"), int64_t{3}, nullptr});
                                     return true;
                                 }),
                 Torvan::Server::SqlError);
    // A failing statement before a query prepared for the first time in the same batch.
    const std::string fresh = "SELECT MAX(window_start) FROM rate_counts WHERE key=?";
    EXPECT_THROW(store->Transact(TxKind::Write,
                                 [&](SqlSession& s) {
                                     s.Queue(insert, {std::string("k"), int64_t{4}, nullptr});
                                     s.Exec(fresh, {std::string("k")});
                                     return true;
                                 }),
                 Torvan::Server::SqlError);

    int64_t rows = -1, latest = -1;
    store->Transact(TxKind::Read, [&](SqlSession& s) {
        rows = s.Exec(count, {std::string("k")}).Int(0);
        latest = s.Exec(fresh, {std::string("k")}).Int();
        return true;
    });
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(latest, 1);
}

// A query asked for ahead answers the body's later Exec, and only within its transaction: rows
// fetched for a transaction that never read them are not given to the next one.
TEST_F(PostgresStore, RowsAskedForAheadBelongToTheirTransaction) {
    auto store = Open();
    ASSERT_TRUE(store);
    const std::string insert = "INSERT INTO rate_counts(key, window_start, count) VALUES(?,?,?)";
    const std::string total = "SELECT COALESCE(SUM(count), 0) FROM rate_counts WHERE key=?";
    auto read = [&](bool ahead) {
        int64_t sum = -1;
        store->Transact(TxKind::Read, [&](SqlSession& s) {
            if (ahead) s.Prefetch(total, {std::string("k")});
            sum = s.Exec(total, {std::string("k")}).Int();
            return true;
        });
        return sum;
    };
    auto add = [&](int64_t window, int64_t count) {
        store->Transact(TxKind::Write, [&](SqlSession& s) {
            s.Exec(insert, {std::string("k"), window, count});
            return true;
        });
    };

    add(1, 3);
    EXPECT_EQ(read(true), 3);
    // Asked for ahead and fetched with another query, then never read (a refused request).
    store->Transact(TxKind::Read, [&](SqlSession& s) {
        s.Prefetch(total, {std::string("k")});
        s.Exec("SELECT COUNT(*) FROM rate_counts");
        return true;
    });
    add(2, 4);
    EXPECT_EQ(read(false), 7);
    EXPECT_EQ(read(true), 7);
}

// A read is one transaction of the protocol's own (no BEGIN of its own): it keeps one snapshot
// across its round trips, cannot write, and neither an error nor a refused write in it spoils
// the connection for what comes next.
TEST_F(PostgresStore, AReadKeepsOneSnapshotCannotWriteAndAFailedOneLeavesTheConnectionUsable) {
    auto store = Open();
    auto other = Open();
    ASSERT_TRUE(store && other);
    const std::string insert = "INSERT INTO rate_counts(key, window_start, count) VALUES(?,?,?)";
    const std::string total = "SELECT COALESCE(SUM(count), 0) FROM rate_counts WHERE key=?";
    auto add = [&](Torvan::Server::Store& on, int64_t window, int64_t count) {
        on.Transact(TxKind::Write, [&](SqlSession& s) {
            s.Exec(insert, {std::string("s"), window, count});
            return true;
        });
    };
    auto sum = [&] {
        int64_t value = -1;
        store->Transact(TxKind::Read, [&](SqlSession& s) {
            value = s.Exec(total, {std::string("s")}).Int();
            return true;
        });
        return value;
    };
    add(*store, 1, 2);

    int64_t before = -1, after = -1;
    store->Transact(TxKind::Read, [&](SqlSession& s) {
        before = s.Exec(total, {std::string("s")}).Int();
        add(*other, 2, 5);  // committed by another connection between the read's two queries
        after = s.Exec(total, {std::string("s")}).Int();
        return true;
    });
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2) << "the second query of a read sees the first one's snapshot";
    EXPECT_EQ(sum(), 7);

    EXPECT_THROW(store->Transact(TxKind::Read,
                                 [&](SqlSession& s) {
                                     s.Exec(insert, {std::string("s"), int64_t{3}, int64_t{1}});
                                     return true;
                                 }),
                 Torvan::Server::SqlError);
    EXPECT_THROW(store->Transact(TxKind::Read,
                                 [&](SqlSession& s) {
                                     s.Exec("SELECT no_such_column FROM rate_counts");
                                     return true;
                                 }),
                 Torvan::Server::SqlError);
    // The same connection still reads, and writes in a write.
    EXPECT_EQ(sum(), 7);
    add(*store, 4, 10);
    EXPECT_EQ(sum(), 17);
}
