// The store opens databases written by earlier versions of its schema.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "server/domain/PlayerService.h"
#include "server/store/Schema.h"

namespace fs = std::filesystem;
using namespace Torvan::Server;

namespace {

// A database file written by an earlier version of the schema: `sql` run on a new file.
fs::path OldDatabase(const std::string& name, const char* sql) {
    fs::path db = fs::temp_directory_path() / ("server-" + name + "-" + std::to_string(getpid()) + ".db");
    fs::remove(db);
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
    return db;
}

void RemoveDatabase(const fs::path& db) {
    fs::remove(db);
    fs::remove(db.string() + "-wal");
    fs::remove(db.string() + "-shm");
}

}  // namespace

TEST(ServerStorage, OlderPlayersTableGainsNewColumnsAndKeepsItsRows) {
    const fs::path db = OldDatabase(
        "old-schema",
        "CREATE TABLE players(uid TEXT PRIMARY KEY, identity_id TEXT NOT NULL, db_id TEXT NOT NULL "
        "UNIQUE, referral_code TEXT NOT NULL UNIQUE, level_reached INTEGER NOT NULL DEFAULT 1, "
        "next_win_ms INTEGER NOT NULL DEFAULT 0, next_jackpot_ms INTEGER NOT NULL DEFAULT 0, "
        "balance INTEGER NOT NULL DEFAULT 0, created_ms INTEGER NOT NULL);"
        "INSERT INTO players(uid, identity_id, db_id, referral_code, balance, created_ms) "
        "VALUES('old', 'id-1', 'db1', 'CODE42', 0, 0);");
    ASSERT_FALSE(::testing::Test::HasFailure());

    auto loaded = LoadDataPack("", R"({"amountPerWin": 10, "winCooldownMs": 0, "requireWinProof": false})");
    ASSERT_EQ(loaded.Error(), "");
    DataPack pack = std::move(*loaded);
    PlayerService players(pack, nullptr);
    ASSERT_EQ(players.Open(db.string()).Error(), "");
    Outcome added = players.Wallet().Add("old", "id-1", 10, 1797940800000);
    ASSERT_TRUE(added.ok()) << added.error;
    EXPECT_EQ(added.body["currentAmount"], 10.0);
    EXPECT_EQ(added.body["winConfig"]["winnableAmount"], pack.rules.dailyCapBase - 10);
    EXPECT_EQ(players.Wallet().Add("old", "id-2", 10, 1797940800000).kind, Outcome::Kind::Forbidden)
        << "the stored owner still holds the UID";
    EXPECT_EQ(players.RunAudit().mismatched, 0);
    RemoveDatabase(db);
}

// A database from before the one-UID rule, where one identity holds two UIDs: the migration
// binds the identity to the UID it created first and keeps every balance.
TEST(ServerStorage, MigrationBindsEachIdentityToItsFirstUid) {
    const fs::path db = OldDatabase(
        "two-uids",
        "CREATE TABLE identities(identity_id TEXT PRIMARY KEY, pool_id TEXT NOT NULL, created_ms "
        "INTEGER NOT NULL);"
        "INSERT INTO identities VALUES('id-1', 'eu-west-2:p', 0), ('id-2', 'eu-west-2:p', 0);"
        "CREATE TABLE players(uid TEXT PRIMARY KEY, identity_id TEXT NOT NULL, db_id TEXT NOT NULL "
        "UNIQUE, referral_code TEXT NOT NULL UNIQUE, level_reached INTEGER NOT NULL DEFAULT 1, "
        "next_win_ms INTEGER NOT NULL DEFAULT 0, next_jackpot_ms INTEGER NOT NULL DEFAULT 0, "
        "balance INTEGER NOT NULL DEFAULT 0, created_ms INTEGER NOT NULL);"
        "INSERT INTO players(uid, identity_id, db_id, referral_code, balance, created_ms) VALUES"
        "('second', 'id-1', 'db2', 'CODE2', 0, 20), ('first', 'id-1', 'db1', 'CODE1', 0, 10);");
    ASSERT_FALSE(::testing::Test::HasFailure());

    auto loaded = LoadDataPack("", R"({"amountPerWin": 10, "winCooldownMs": 0, "requireWinProof": false})");
    ASSERT_EQ(loaded.Error(), "");
    DataPack pack = std::move(*loaded);
    {
        PlayerService players(pack, nullptr);
        ASSERT_EQ(players.Open(db.string()).Error(), "");
        EXPECT_TRUE(players.Wallet().Get("first", "id-1", 1797940800000).ok());
        EXPECT_EQ(players.Wallet().Get("second", "id-1", 1797940800000).kind, Outcome::Kind::Forbidden);
        EXPECT_EQ(players.Wallet().Get("third", "id-1", 1797940800000).kind, Outcome::Kind::Forbidden);
        EXPECT_TRUE(players.Wallet().Get("new", "id-2", 1797940800000).ok())
            << "an identity without a UID takes one";
        EXPECT_EQ(players.CountRows("players"), 3);
    }
    {
        PlayerService again(pack, nullptr);
        ASSERT_EQ(again.Open(db.string()).Error(), "") << "a migrated database opens again";
        EXPECT_TRUE(again.Wallet().Get("first", "id-1", 1797940800000).ok());
    }
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
}

// Payouts written before payouts had states were settled when written: the migration marks the
// failed ones refunded and the others paid, each with a key of its own, so the recovery pass
// finds nothing to settle.
TEST(ServerStorage, OlderPayoutsAreSettledByWhatTheyRecorded) {
    const fs::path db = OldDatabase(
        "old-payouts",
        "CREATE TABLE payouts(id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, "
        "account TEXT NOT NULL, zebedee INTEGER NOT NULL, amount INTEGER NOT NULL, "
        "provider TEXT NOT NULL, provider_ref TEXT, created_ms INTEGER NOT NULL);"
        "INSERT INTO payouts(uid, account, zebedee, amount, provider, provider_ref, created_ms) VALUES"
        "('a', 'fan', 1, 30, 'builtin', 'builtin-1', 0),"
        "('a', 'fan', 1, 40, 'builtin', 'failed: no route', 0),"
        "('b', 'fan', 1, 50, 'builtin', NULL, 0);");
    ASSERT_FALSE(::testing::Test::HasFailure());

    auto loaded = LoadDataPack("", "{}");
    ASSERT_EQ(loaded.Error(), "");
    DataPack pack = std::move(*loaded);
    PlayerService players(pack, nullptr);
    ASSERT_EQ(players.Open(db.string()).Error(), "");
    std::vector<std::string> rows;
    players.Storage().Transact(TxKind::Read, [&](SqlSession& s) {
        SqlRows found = s.Exec("SELECT status, idempotency_key FROM payouts ORDER BY id");
        for (size_t r = 0; r < found.size(); ++r) rows.push_back(found.Text(r, 0) + " " + found.Text(r, 1));
        return true;
    });
    EXPECT_EQ(rows, (std::vector<std::string>{"paid payout-1", "refunded payout-2", "paid payout-3"}));
    EXPECT_EQ(players.Wallet().RecoverPayouts(1797940800000).checked, 0);
    RemoveDatabase(db);
}

// The schema is written once; each engine gets its own types, and nothing else changes.
TEST(ServerStorage, SchemaPlaceholdersExpandPerEngine) {
    struct Case {
        const char* sql;
        const char* sqlite;
        const char* postgresql;
    };
    const Case cases[] = {
        {"n {BIGINT} NOT NULL", "n INTEGER NOT NULL", "n BIGINT NOT NULL"},
        {"x {DOUBLE}, y {DOUBLE}", "x REAL, y REAL", "x DOUBLE PRECISION, y DOUBLE PRECISION"},
        {"id {ROWID_PK}, a TEXT", "id INTEGER PRIMARY KEY, a TEXT", "id BIGSERIAL PRIMARY KEY, a TEXT"},
        {"id {SERIAL_PK})", "id INTEGER PRIMARY KEY AUTOINCREMENT)", "id BIGSERIAL PRIMARY KEY)"},
        {"{BIGINT}", "INTEGER", "BIGINT"},
        {"no placeholders", "no placeholders", "no placeholders"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandSchema(c.sql, SqlDialect::Sqlite), c.sqlite) << c.sql;
        EXPECT_EQ(ExpandSchema(c.sql, SqlDialect::Postgresql), c.postgresql) << c.sql;
    }
    for (const char* wrong : {"a {INT} b", "a {BIGINT b", "{}"}) {
        EXPECT_THROW(ExpandSchema(wrong, SqlDialect::Sqlite), std::logic_error) << wrong;
    }
    // Every migration expands fully: no placeholder is left for an engine to choke on.
    for (const Migration& migration : Migrations()) {
        for (SqlDialect dialect : {SqlDialect::Sqlite, SqlDialect::Postgresql}) {
            std::string sql = ExpandSchema(migration.sql, dialect);
            EXPECT_EQ(sql.find_first_of("{}"), std::string::npos) << migration.version;
        }
    }
}

// Migrations are numbered on branches in parallel, so a store may have a later one before an
// earlier one exists: the earlier one is applied when it comes, not skipped for its lower number.
TEST(ServerStorage, AMigrationNumberedBelowTheStoresHighestIsStillApplied) {
    const fs::path db = fs::temp_directory_path() / ("server-gap-" + std::to_string(getpid()) + ".db");
    RemoveDatabase(db);
    auto loaded = LoadDataPack("", "");
    ASSERT_EQ(loaded.Error(), "");
    DataPack pack = std::move(*loaded);
    {
        PlayerService players(pack, nullptr);
        ASSERT_EQ(players.Open(db.string()).Error(), "");
    }
    // As if the store had been migrated by a build without migration 3 (the feedback table).
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE feedback; DELETE FROM schema_version WHERE version = 3;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_close(raw);

    PlayerService players(pack, nullptr);
    ASSERT_EQ(players.Open(db.string()).Error(), "");
    EXPECT_EQ(players.CountRows("feedback"), 0) << "the feedback table is back";
    RemoveDatabase(db);
}

// Under a steady stream of writes the write-ahead log starts again from its beginning instead
// of growing with every page written (the passive checkpoints alone never catch up).
TEST(ServerStorage, TheLogStaysBoundedUnderSteadyWrites) {
    fs::path db = fs::temp_directory_path() / ("server-steady-" + std::to_string(getpid()) + ".db");
    RemoveDatabase(db);
    {
        auto opened = OpenStore("sqlite:" + db.string(), 4);
        ASSERT_TRUE(opened) << opened.Error();
        std::unique_ptr<Store> store = std::move(*opened);
        // Four writers, 12,000 rows of 4,000 bytes: a page each, some 48 MiB of log unbounded.
        const std::string page(4000, 'x');
        std::vector<std::thread> writers;
        std::atomic<int> failures{0};
        for (int w = 0; w < 4; ++w) {
            writers.emplace_back([&] {
                for (int i = 0; i < 3000; ++i) {
                    try {
                        store->Transact(TxKind::Write, [&](SqlSession& s) {
                            s.Exec("INSERT INTO events(data, received_ms) VALUES(?, ?)", {page, int64_t{i}});
                            return true;
                        });
                    } catch (const std::exception&) {
                        ++failures;
                    }
                }
            });
        }
        for (auto& writer : writers) writer.join();
        EXPECT_EQ(failures, 0);
        // Read before the store closes (the last connection to close removes the log).
        EXPECT_LT(fs::file_size(db.string() + "-wal"), 24u << 20);
        int64_t rows = 0;
        store->Transact(TxKind::Read, [&](SqlSession& s) {
            rows = s.Exec("SELECT COUNT(*) FROM events").Int();
            return true;
        });
        EXPECT_EQ(rows, 12000);
    }
    RemoveDatabase(db);
}

// A program opens SQLite and the engines it added; the address of an engine it did not add is
// refused naming its scheme, never taken for the name of a SQLite file. (This binary adds no
// PostgreSQL, as the game does not.)
TEST(ServerStorage, OpensTheEnginesTheProgramAddedAndRefusesOthers) {
    static std::string given;  // the address the added engine was asked to open
    AddStoreEngine("test-engine://", [](const std::string& store, int poolSize) {
        given = store;
        return OpenStore("", poolSize);  // an in-memory SQLite database stands in for it
    });
    struct Case {
        const char* address;
        bool opens;
        const char* errorNames;  // what the refusal names
    } cases[] = {
        {"test-engine://host/db", true, ""},
        {"", true, ""},
        {"sqlite::memory:", true, ""},
        {"postgresql://localhost/chesspuzzle", false, "postgresql://"},
        {"postgres://localhost/chesspuzzle", false, "postgres://"},
        {"mysql://localhost/chesspuzzle", false, "mysql://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        given.clear();
        auto store = OpenStore(c.address, 1);
        EXPECT_EQ(store.Ok(), c.opens) << store.Error();
        if (store) {
            EXPECT_EQ(store.Error(), "");
            EXPECT_EQ((*store)->Engine(), "sqlite");
        } else {
            EXPECT_NE(store.Error().find(std::string("no store for ") + c.errorNames), std::string::npos)
                << store.Error();
        }
        EXPECT_EQ(given, std::string(c.address).rfind("test-engine://", 0) == 0 ? c.address : "");
    }
}
