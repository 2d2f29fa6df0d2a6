/*
 * Exercises the SQLite-backed store on real files: values kept across a reopen, deletion, damaged
 * files, a killed writer, a lock held elsewhere and a path that cannot exist. The fixture gives a
 * test its own directory and database path, and its helper opens the store there while collecting
 * reported errors in a list. The returned pointer and that list together tell an ordinary open, a
 * recovered one and a refused one apart. Tests that prepare a file close their store by leaving a
 * scope, so the next open works from what is on disk.
 */
#include "platform/sqlite/SqliteKeyValueStore.h"

#include <sqlite3.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/support/ChildProcess.h"

namespace fs = std::filesystem;
using Platform::SqliteKeyValueStore;

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Test name plus process id, such as "store-DeleteKeyAndDeleteAll-4321", keeps tests that
        // run at the same time in separate processes out of each other's files.
        _dir = fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" /
               ("store-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "-" + std::to_string(getpid()));
        // Process ids are reused, so a run that ended before TearDown may have left this directory
        // behind. Removing a missing one is no error.
        fs::remove_all(_dir);
        fs::create_directories(_dir);
        _path = (_dir / "prefs.sqlite").string();
    }
    void TearDown() override { fs::remove_all(_dir); }

    // The callback holds `this`, so a store must not outlive the fixture. The tests keep it in a
    // local, which also closes it before TearDown removes the directory.
    std::unique_ptr<SqliteKeyValueStore> Open() {
        return SqliteKeyValueStore::Open(_path, [this](const std::string& e) { _errors.push_back(e); });
    }

    fs::path _dir;
    std::string _path;
    std::vector<std::string> _errors;
};

TEST_F(StoreTest, ValuesSurviveReopenAndKeepTheirType) {
    {
        auto store = Open();
        ASSERT_TRUE(store);
        // The explicit length keeps the zero byte and the "b"; built from the bare literal, the
        // string would end after "a".
        store->SetString("name", std::string("a\0b", 3));
        store->SetInt("level", -7);
        // 0.25 is exact in binary, so the comparison after the reopen can be for equality.
        store->SetFloat("ratio", 0.25f);
        store->SetInt("overwritten", 1);
        store->SetString("overwritten", "now text");
    }
    auto store = Open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetString("name"), std::string("a\0b", 3));
    EXPECT_EQ(store->GetInt("level"), -7);
    EXPECT_EQ(store->GetFloat("ratio"), 0.25f);
    EXPECT_EQ(store->GetString("overwritten"), "now text");
    // A key read as another type than it holds gives nothing, but the key exists.
    EXPECT_FALSE(store->GetInt("overwritten").has_value());
    EXPECT_FALSE(store->GetString("level").has_value());
    EXPECT_TRUE(store->HasKey("level"));
    EXPECT_FALSE(store->HasKey("missing"));
    EXPECT_TRUE(_errors.empty());
}

TEST_F(StoreTest, DeleteKeyAndDeleteAll) {
    auto store = Open();
    ASSERT_TRUE(store);
    store->SetInt("a", 1);
    store->SetInt("b", 2);
    store->DeleteKey("a");
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_EQ(store->GetInt("b"), 2);
    store->DeleteAll();
    EXPECT_FALSE(store->HasKey("b"));
}

TEST_F(StoreTest, CorruptFileIsMovedAsideAndAFreshStoreStarts) {
    {
        std::ofstream out(_path, std::ios::binary);
        // An SQLite database begins with a fixed 16-byte signature, which this text lacks.
        out << "this is not a database, just some text that fills a page " << std::string(5000, 'x');
    }
    auto store = Open();
    ASSERT_TRUE(store);
    // Recovery still yields a store, so the callback is the only sign here that the old data was
    // set aside.
    ASSERT_EQ(_errors.size(), 1u);
    EXPECT_NE(_errors[0].find("moved it to"), std::string::npos);
    store->SetInt("fresh", 3);
    EXPECT_EQ(store->GetInt("fresh"), 3);
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(_dir)) {
        if (entry.path().filename().string().find("prefs.sqlite.corrupt-") == 0) ++aside;
    }
    EXPECT_EQ(aside, 1);
}

TEST_F(StoreTest, DamagedPagesAreDetectedAtOpen) {
    {
        auto store = Open();
        ASSERT_TRUE(store);
        // The values alone take 200 * 100 = 20,000 bytes, so the file reaches well past the range
        // overwritten below.
        for (int i = 0; i < 200; ++i) store->SetString("key" + std::to_string(i), std::string(100, 'v'));
    }
    // Overwrite the middle of the file (table pages), keeping the header intact.
    ASSERT_FALSE(fs::exists(_path + "-wal") && fs::file_size(_path + "-wal") > 0);
    {
        // Opening for both reading and writing keeps the existing bytes; `out` alone would empty
        // the file.
        std::fstream f(_path, std::ios::in | std::ios::out | std::ios::binary);
        // The junk covers bytes 4112 to 7111. With 4096-byte pages that lies inside the second
        // page, and the first one, which holds the file header, is untouched.
        f.seekp(4096 + 16);
        std::string junk(3000, '\xAB');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    auto store = Open();
    ASSERT_TRUE(store);
    EXPECT_EQ(_errors.size(), 1u);
    EXPECT_FALSE(store->HasKey("key1"));
}

// A value written just before the process is killed is there when the store is opened again.
TEST_F(StoreTest, WriteSurvivesAKilledProcess) {
    TestSupport::ChildProcess child([path = _path] {
        auto store = SqliteKeyValueStore::Open(path);
        if (!store) return 2;
        store->SetString("last", "written before the kill");
        store->SetInt("count", 42);
        // Sent only after both setters have returned, so the parent cannot kill too early. A plain
        // write() has no user-space buffer in which the line could get stuck.
        if (write(STDOUT_FILENO, "ready\n", 6) != 6) return 3;
        for (;;) pause();  // killed here, with the store still open
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.ReadLine(), "ready") << child.Err();
    child.Kill(SIGKILL);
    // -1 fits an end by any signal, so the signal itself is checked next; it is known only after
    // Wait.
    EXPECT_EQ(child.Wait(), -1);
    ASSERT_EQ(child.TermSignal(), SIGKILL);

    auto store = Open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetString("last"), "written before the kill");
    EXPECT_EQ(store->GetInt("count"), 42);
    EXPECT_TRUE(_errors.empty());
}

// A store held by another process (a second copy of the game) is not "corrupt": it stays
// where it is with its data, and this process gets no store rather than a fresh one.
TEST_F(StoreTest, StoreLockedByAnotherProcessIsNotMovedAside) {
    {
        auto store = Open();
        ASSERT_TRUE(store);
        store->SetInt("kept", 9);
    }
    // A second connection in this process plays the other program, since SQLite's locks also hold
    // between connections of one process.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(_path.c_str(), &other), SQLITE_OK);
    // BEGIN EXCLUSIVE takes the lock at once rather than at the first write.
    ASSERT_EQ(
        sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    auto locked = SqliteKeyValueStore::Open(
        _path, [this](const std::string& e) { _errors.push_back(e); }, 50);
    EXPECT_FALSE(locked);
    ASSERT_EQ(_errors.size(), 1u);
    EXPECT_EQ(_errors[0].find("moved it to"), std::string::npos) << _errors[0];
    // In exclusive locking mode the lock outlasts the COMMIT, so the connection must also be
    // closed before the store can be opened again.
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    _errors.clear();
    auto store = Open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetInt("kept"), 9);
    EXPECT_TRUE(_errors.empty());
}

TEST_F(StoreTest, UncreatableLocationGivesNull) {
    // The temporary stream is closed at the end of this statement. "file" is then a regular file,
    // under which no directory can be made.
    std::ofstream(_dir / "file") << "x";
    auto store = SqliteKeyValueStore::Open((_dir / "file" / "sub" / "prefs.sqlite").string(),
                                           [this](const std::string& e) { _errors.push_back(e); });
    EXPECT_FALSE(store);
    EXPECT_FALSE(_errors.empty());
}

}  // namespace
