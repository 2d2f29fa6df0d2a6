/*
 * Typed values are kept in one SQLite table, where each row records its kind beside the value.
 * Open tries the file, moves it aside and retries once if it is damaged, then prepares the three
 * statements that single-key operations reuse. Those statements hold bindings and a cursor, so
 * each operation takes the mutex and resets its statement around use. Failures after opening go to
 * the error callback rather than to the caller, and a failed read looks like a missing key.
 */
#include "platform/sqlite/SqliteKeyValueStore.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace Platform {
namespace fs = std::filesystem;

namespace {

// The value column has no declared type, so SQLite stores text, integers and floats as they were
// bound instead of converting them. WITHOUT ROWID keeps each row directly in the key's index.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv ("
    "  key TEXT PRIMARY KEY NOT NULL,"
    "  kind INTEGER NOT NULL,"
    "  value NOT NULL"
    ") WITHOUT ROWID;";

bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        // SQLite allocates the message and may leave it null, so it is copied before being freed,
        // with the generic text for the code as fallback. `error` is untouched on success.
        error = msg ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

// Moves the store file and its journal files aside under a name with the current time.
std::string MoveAside(const std::string& path) {
    auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    // The millisecond stamp keeps earlier copies apart: "kv.db" becomes something like
    // "kv.db.corrupt-1700000000000".
    std::string target = path + ".corrupt-" + std::to_string(stamp);
    std::error_code ec;
    fs::rename(path, target, ec);
    // If renaming fails the file is deleted, since the retry in Open would otherwise meet the same
    // damaged file.
    if (ec) fs::remove(path, ec);
    // SQLite finds these files by name beside the store, so any left behind would be taken to
    // belong to the fresh one.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::error_code ec2;
        if (fs::exists(path + suffix, ec2)) fs::rename(path + suffix, target + suffix, ec2);
        if (ec2) fs::remove(path + suffix, ec2);
    }
    return target;
}

}  // namespace

// Returns an open handle that the caller must close, or null with `error` filled in. `corrupt`
// tells Open whether moving the file aside is the right response.
sqlite3* SqliteKeyValueStore::TryOpen(const std::string& path, int busyTimeoutMs, std::string& error,
                                      bool& corrupt) {
    corrupt = false;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and has to be
        // closed, so the text is copied first.
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        // The low byte is the primary result code. Extended codes add detail above it: 267 & 0xFF
        // is 11, which is SQLITE_CORRUPT.
        corrupt = (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB;
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // quick_check reads every page, so a damaged or foreign file shows up here rather than
    // at some later read.
    sqlite3_stmt* check = nullptr;
    bool healthy = false;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
        const unsigned char* verdict = sqlite3_column_text(check, 0);
        // A sound database gives a single row "ok"; otherwise the rows describe problems, and the
        // first is enough for the report.
        healthy = verdict && std::string(reinterpret_cast<const char*>(verdict)) == "ok";
        // The check ran and found damage.
        if (!healthy) {
            corrupt = true;
            error = verdict ? reinterpret_cast<const char*>(verdict) : "integrity check failed";
        }
    } else {
        error = sqlite3_errmsg(db);
    }
    // The statement must be finalized first, because sqlite3_close refuses to close a connection
    // that still has one.
    sqlite3_finalize(check);
    if (healthy && Exec(db, "PRAGMA journal_mode=WAL;", error) &&
        Exec(db, "PRAGMA synchronous=FULL;", error) && Exec(db, kSchema, error)) {
        return db;
    }
    // Only a damaged or foreign file is moved aside; a store that is busy (another running
    // copy of the game) or not permitted is left as it is.
    int code = sqlite3_errcode(db) & 0xFF;
    // This catches damage that stopped the check from running at all, such as a file that is not a
    // database. The code has to be read before the handle is closed.
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) corrupt = true;
    // "not an error" is SQLite's text for a success code and would mislead in a report.
    if (error.empty() || error == "not an error") error = "integrity check failed";
    sqlite3_close(db);
    return nullptr;
}

std::unique_ptr<SqliteKeyValueStore> SqliteKeyValueStore::Open(const std::string& path, ErrorLog onError,
                                                               int busyTimeoutMs) {
    auto report = [&](const std::string& what) {
        if (onError) onError(what);
    };
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    // The result in `ec` is not examined; if the directory cannot be made, opening the file fails
    // and is reported below.
    if (!parent.empty()) fs::create_directories(parent, ec);

    std::string error;
    bool corrupt = false;
    sqlite3* db = TryOpen(path, busyTimeoutMs, error, corrupt);
    // There is one retry only. The report uses the first attempt's error, which is then cleared so
    // that a second failure is described by its own.
    if (!db && corrupt) {
        std::string aside = MoveAside(path);
        report("Local store " + path + " could not be read (" + error + "); moved it to " + aside +
               " and started a fresh store");
        error.clear();
        db = TryOpen(path, busyTimeoutMs, error, corrupt);
    }
    if (!db) {
        report("Local store " + path + " could not be opened: " + error);
        return nullptr;
    }
    // `onError` is moved into the store here, so `report` must not be used past this line; Prepare
    // reports through the store instead. If it fails, the destructor releases whatever was opened.
    std::unique_ptr<SqliteKeyValueStore> store(new SqliteKeyValueStore(db, path, std::move(onError)));
    if (!store->Prepare()) return nullptr;
    return store;
}

SqliteKeyValueStore::SqliteKeyValueStore(sqlite3* db, std::string path, ErrorLog onError)
    : _db(db), _path(std::move(path)), _onError(std::move(onError)) {}

SqliteKeyValueStore::~SqliteKeyValueStore() {
    // Statements go before the connection they belong to. After a failed Prepare some are still
    // null, which sqlite3_finalize accepts.
    sqlite3_finalize(_put);
    sqlite3_finalize(_get);
    sqlite3_finalize(_del);
    sqlite3_close(_db);
}

bool SqliteKeyValueStore::Prepare() {
    const char* sqls[] = {
        ("INSERT INTO kv(key, kind, value) VALUES(?1, ?2, ?3) "
         "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value;"),
        "SELECT kind, value FROM kv WHERE key = ?1;", "DELETE FROM kv WHERE key = ?1;"};
    sqlite3_stmt** targets[] = {&_put, &_get, &_del};
    for (int i = 0; i < 3; ++i) {
        if (sqlite3_prepare_v2(_db, sqls[i], -1, targets[i], nullptr) != SQLITE_OK) {
            Report(std::string("Local store statement failed: ") + sqlite3_errmsg(_db));
            return false;
        }
    }
    return true;
}

// Reads, writes and deletes call this while holding the mutex, which is not recursive, so a
// callback that uses the same store would deadlock.
void SqliteKeyValueStore::Report(const std::string& what) {
    if (_onError) _onError(what);
}

// `bind` supplies parameter 3, the value; the key and the kind are bound here for all types.
template <class Bind>
void SqliteKeyValueStore::Write(const std::string& key, Kind kind, Bind&& bind) {
    std::lock_guard lock(_mutex);
    sqlite3_reset(_put);
    sqlite3_bind_text(_put, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(_put, 2, static_cast<int>(kind));
    bind(_put);
    int rc = sqlite3_step(_put);
    if (rc != SQLITE_DONE) Report("Local store could not write \"" + key + "\": " + sqlite3_errmsg(_db));
    // Reset ends the statement but keeps its bindings, so they are cleared separately to release
    // SQLite's copy of the value.
    sqlite3_reset(_put);
    sqlite3_clear_bindings(_put);
}

template <class Read>
bool SqliteKeyValueStore::ReadRow(const std::string& key, Kind kind, Read&& read) {
    std::lock_guard lock(_mutex);
    sqlite3_reset(_get);
    sqlite3_bind_text(_get, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    bool found = false;
    int rc = sqlite3_step(_get);
    if (rc == SQLITE_ROW) {
        found = true;
        if (sqlite3_column_int(_get, 0) == static_cast<int>(kind)) {
            read(_get);
        } else {
            // A row of another kind counts as absent: after SetString, GetInt on that key returns
            // nothing although HasKey is true.
            found = false;
        }
    } else if (rc != SQLITE_DONE) {
        Report("Local store could not read \"" + key + "\": " + sqlite3_errmsg(_db));
    }
    // The reset ends the read and invalidates column pointers, so `read` must copy what it needs
    // before returning.
    sqlite3_reset(_get);
    return found;
}

void SqliteKeyValueStore::SetString(const std::string& key, const std::string& value) {
    Write(key, Kind::String, [&](sqlite3_stmt* s) {
        sqlite3_bind_text(s, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
}

void SqliteKeyValueStore::SetInt(const std::string& key, int32_t value) {
    Write(key, Kind::Int, [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 3, value); });
}

void SqliteKeyValueStore::SetFloat(const std::string& key, float value) {
    // Each float fits a double exactly, so GetFloat returns the same value. SQLite binds NaN as
    // NULL, which the NOT NULL column refuses, so that write is reported and the old value stays.
    Write(key, Kind::Float, [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 3, static_cast<double>(value)); });
}

std::optional<std::string> SqliteKeyValueStore::GetString(const std::string& key) {
    std::optional<std::string> out;
    ReadRow(key, Kind::String, [&](sqlite3_stmt* s) {
        const unsigned char* text = sqlite3_column_text(s, 1);
        // The size is asked for after the text, since fetching the text may convert it, and it
        // keeps strings with embedded zero bytes whole.
        int size = sqlite3_column_bytes(s, 1);
        out = std::string(text ? reinterpret_cast<const char*>(text) : "", static_cast<size_t>(size));
    });
    return out;
}

std::optional<int32_t> SqliteKeyValueStore::GetInt(const std::string& key) {
    std::optional<int32_t> out;
    ReadRow(key, Kind::Int, [&](sqlite3_stmt* s) { out = sqlite3_column_int(s, 1); });
    return out;
}

std::optional<float> SqliteKeyValueStore::GetFloat(const std::string& key) {
    std::optional<float> out;
    ReadRow(key, Kind::Float,
            [&](sqlite3_stmt* s) { out = static_cast<float>(sqlite3_column_double(s, 1)); });
    return out;
}

bool SqliteKeyValueStore::HasKey(const std::string& key) {
    std::lock_guard lock(_mutex);
    sqlite3_reset(_get);
    sqlite3_bind_text(_get, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    // The kind is not looked at, so a key of any type counts.
    bool found = sqlite3_step(_get) == SQLITE_ROW;
    sqlite3_reset(_get);
    return found;
}

void SqliteKeyValueStore::DeleteKey(const std::string& key) {
    std::lock_guard lock(_mutex);
    sqlite3_reset(_del);
    sqlite3_bind_text(_del, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    // Deleting a key that does not exist also ends in SQLITE_DONE and is not reported.
    if (sqlite3_step(_del) != SQLITE_DONE)
        Report("Local store could not delete \"" + key + "\": " + sqlite3_errmsg(_db));
    sqlite3_reset(_del);
}

void SqliteKeyValueStore::DeleteAll() {
    std::lock_guard lock(_mutex);
    std::string error;
    // Only the rows go; the table remains, so the prepared statements stay usable.
    if (!Exec(_db, "DELETE FROM kv;", error)) Report("Local store could not be cleared: " + error);
}

}  // namespace Platform
