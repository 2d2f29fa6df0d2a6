// The store opens databases written by earlier versions of its schema.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "server/PlayerService.h"

namespace fs = std::filesystem;
using namespace Torvan::Server;

// Builds a players table by hand with one row, closes it and lets PlayerService open the same
// file. A win is then added for that row's player, which works only if the stored row is still
// usable after the table has been extended. The wrong identity and the audit check that ownership
// and balance stayed consistent.
TEST(ServerStorage, OlderPlayersTableGainsNewColumnsAndKeepsItsRows) {
    fs::path db = fs::temp_directory_path() / ("server-old-schema-" + std::to_string(getpid()) + ".db");
    fs::remove(db);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(
                  raw,
                  "CREATE TABLE players(uid TEXT PRIMARY KEY, identity_id TEXT NOT NULL, db_id TEXT NOT NULL "
                  "UNIQUE, referral_code TEXT NOT NULL UNIQUE, level_reached INTEGER NOT NULL DEFAULT 1, "
                  "next_win_ms INTEGER NOT NULL DEFAULT 0, next_jackpot_ms INTEGER NOT NULL DEFAULT 0, "
                  "balance INTEGER NOT NULL DEFAULT 0, created_ms INTEGER NOT NULL);"
                  "INSERT INTO players(uid, identity_id, db_id, referral_code, balance, created_ms) "
                  "VALUES('old', 'id-1', 'db1', 'CODE42', 0, 0);",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    DataPack pack;
    // An empty string means success, here and from Open.
    ASSERT_EQ(LoadDataPack("", R"({"amountPerWin": 10, "winCooldownMs": 0})", pack), "");
    PlayerService players(pack, nullptr);
    ASSERT_EQ(players.Open(db.string()), "");
    Outcome added = players.WalletAdd("old", "id-1", 10, 1797940800000);
    ASSERT_TRUE(added.ok()) << added.error;
    EXPECT_EQ(added.body["currentAmount"], 10.0);
    // The 10 just paid already comes off the day's cap.
    EXPECT_EQ(added.body["winConfig"]["winnableAmount"], pack.rules.dailyCapBase - 10);
    // The row was stored with id-1, so id-2 is turned away.
    EXPECT_EQ(players.WalletAdd("old", "id-2", 10, 1797940800000).kind, Outcome::Kind::Forbidden)
        << "the stored owner still holds the UID";
    EXPECT_EQ(players.RunAudit().mismatched, 0);
    fs::remove(db);
    // SQLite keeps these side files next to a database in WAL mode; removing one that does not
    // exist is no error.
    fs::remove(db.string() + "-wal");
    fs::remove(db.string() + "-shm");
}
