#pragma once
// The key-value store in one SQLite file. The file runs in WAL mode with full sync, so a
// write is on disk when the call returns and survives a killed process. A file that cannot
// be opened or fails its integrity check is moved aside and a fresh store is created, so the
// game always starts.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/KeyValueStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Platform {

class SqliteKeyValueStore final : public KeyValueStore {
public:
    using ErrorLog = std::function<void(const std::string&)>;

    // Opens (or creates) the store at `path`. Problems are reported through `onError`. A
    // damaged file is moved aside and replaced; the result is null when the file cannot be
    // used at all (no permission, no room, held by another process past `busyTimeoutMs`),
    // and then the file is left untouched.
    static std::unique_ptr<SqliteKeyValueStore> Open(const std::string& path, ErrorLog onError = {},
                                                     int busyTimeoutMs = 2000);
    ~SqliteKeyValueStore() override;

    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    void SetString(const std::string& key, const std::string& value) override;
    void SetInt(const std::string& key, int32_t value) override;
    void SetFloat(const std::string& key, float value) override;

    std::optional<std::string> GetString(const std::string& key) override;
    std::optional<int32_t> GetInt(const std::string& key) override;
    std::optional<float> GetFloat(const std::string& key) override;

    bool HasKey(const std::string& key) override;
    void DeleteKey(const std::string& key) override;
    void DeleteAll() override;

    const std::string& Path() const { return _path; }

private:
    enum class Kind : int { String = 0, Int = 1, Float = 2 };

    SqliteKeyValueStore(sqlite3* db, std::string path, ErrorLog onError);
    static sqlite3* TryOpen(const std::string& path, int busyTimeoutMs, std::string& error, bool& corrupt);
    bool Prepare();
    void Report(const std::string& what);
    template <class Bind>
    void Write(const std::string& key, Kind kind, Bind&& bind);
    // Runs the read statement for `key`; calls `read` with the row when the kind matches.
    template <class Read>
    bool ReadRow(const std::string& key, Kind kind, Read&& read);

    std::mutex _mutex;
    sqlite3* _db = nullptr;
    std::string _path;
    ErrorLog _onError;
    sqlite3_stmt* _put = nullptr;
    sqlite3_stmt* _get = nullptr;
    sqlite3_stmt* _del = nullptr;
};

}  // namespace Platform
