/*
 * Keeps one process-wide key-value store and layers typed reads and writes over it. The typed
 * operations all end in LocalStore::Get, which opens the store on first use, so no set-up call has
 * to come before them. The richer types are folded into simpler ones: booleans travel as integers
 * and date-times as text. One mutex guards the current store and the opener; it does not cover
 * work done on the store after Get has returned it.
 */
#include "framework/Prefs.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/Platform.h"

namespace Torvan {

namespace {

// The static lives inside a function so that it is built on the first call and is ready even for
// code that runs during static initialization. Callers hold StoreMutex while they touch it.
std::shared_ptr<Platform::KeyValueStore>& Current() {
    static std::shared_ptr<Platform::KeyValueStore> store;
    return store;
}

std::mutex& StoreMutex() {
    static std::mutex m;
    return m;
}

LocalStore::Opener& CurrentOpener() {
    static LocalStore::Opener opener;
    return opener;
}

// Never returns null: each path that cannot give a persistent store gives a memory store, which is
// why Get may dereference the result. The opener comes in as a parameter because Get calls this
// with StoreMutex held, and taking that mutex again here would deadlock.
std::shared_ptr<Platform::KeyValueStore> OpenStore(const std::string& dataDir,
                                                   const LocalStore::Opener& opener) {
    if (dataDir.empty()) {
        Debug::Log("[Prefs] No data folder is set; local storage lives in memory for this run",
                   LogLevel::Warning);
        return std::make_shared<Platform::MemoryKeyValueStore>();
    }
    if (!opener) {
        Debug::Log("[Prefs] No persistent store is set up; local storage lives in memory for this run",
                   LogLevel::Warning);
        return std::make_shared<Platform::MemoryKeyValueStore>();
    }
    std::string path = (std::filesystem::path(dataDir) / "prefs.sqlite").string();
    auto store =
        opener(path, [](const std::string& error) { Debug::Log("[Prefs] " + error, LogLevel::Error); });
    if (!store) {
        Debug::Log("[Prefs] Local storage lives in memory for this run; nothing will be saved",
                   LogLevel::Error);
        return std::make_shared<Platform::MemoryKeyValueStore>();
    }
    return store;
}

}  // namespace

// ---- date-time text --------------------------------------------------------------------

std::string FormatDateTime(DateTime value) {
    using namespace std::chrono;
    // floor, not a plain cast, keeps the time of day non-negative before 1970. One millisecond
    // before the epoch becomes day 1969-12-31 with time 23:59:59.999; truncating would give
    // 1970-01-01 and a time of -1 ms.
    auto day = floor<days>(value);
    year_month_day ymd{day};
    hh_mm_ss<milliseconds> time{value - day};
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return buf;
}

std::optional<DateTime> ParseDateTime(const std::string& text) {
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, consumed = 0;
    // %n is not counted in the result, so a full match returns 7. The length check refuses
    // trailing text, and also a missing Z: the seven numbers are then read but consumed stays 0.
    // Empty text fails on the count.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ%n", &y, &mo, &d, &h, &mi, &s, &ms,
                    &consumed) != 7 ||
        consumed != static_cast<int>(text.size())) {
        return std::nullopt;
    }
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ok() refuses dates such as February 30. The lower bounds matter because %2d also accepts a
    // sign, as in "-5"; the milliseconds need no upper bound since three characters cannot exceed
    // 999.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0 || ms < 0) return std::nullopt;
    return DateTime{sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms}};
}

// ---- store -----------------------------------------------------------------------------

void LocalStore::SetOpener(Opener opener) {
    std::lock_guard lock(StoreMutex());
    CurrentOpener() = std::move(opener);
}

void LocalStore::OpenIn(const std::string& dataDir) {
    Opener opener;
    {
        // The opener is copied out in its own scope so that the lock is released before Use takes
        // the same non-recursive mutex. The store is also opened without the lock held.
        std::lock_guard lock(StoreMutex());
        opener = CurrentOpener();
    }
    Use(OpenStore(dataDir, opener));
}

void LocalStore::Use(std::shared_ptr<Platform::KeyValueStore> store) {
    std::lock_guard lock(StoreMutex());
    Current() = std::move(store);
}

// The lock spans both the check and the open, so two threads making the first call cannot open the
// store twice. Nothing called while opening, the opener included, may come back into LocalStore or
// Prefs, as that would deadlock. Do not keep the reference across Use, OpenIn or Reset, which drop
// this owner of the store.
Platform::KeyValueStore& LocalStore::Get() {
    std::lock_guard lock(StoreMutex());
    if (!Current()) Current() = OpenStore(Platform::DataDir(), CurrentOpener());
    return *Current();
}

// The opener is kept, so the next Get opens a store again, in Platform::DataDir() and not in the
// folder last given to OpenIn.
void LocalStore::Reset() {
    std::lock_guard lock(StoreMutex());
    Current().reset();
}

// ---- typed operations ------------------------------------------------------------------

namespace detail {

void PrefsOps::SetString(const std::string& key, const std::string& value) {
    LocalStore::Get().SetString(key, value);
}
std::string PrefsOps::GetString(const std::string& key) {
    return GetString(key, std::string());
}
std::string PrefsOps::GetString(const std::string& key, const std::string& defaultValue) {
    return LocalStore::Get().GetString(key).value_or(defaultValue);
}

void PrefsOps::SetInt(const std::string& key, int value) {
    LocalStore::Get().SetInt(key, value);
}
int PrefsOps::GetInt(const std::string& key) {
    return GetInt(key, 0);
}
int PrefsOps::GetInt(const std::string& key, int defaultValue) {
    return LocalStore::Get().GetInt(key).value_or(defaultValue);
}
void PrefsOps::AddInt(const std::string& key, int increment) {
    AddInt(key, increment, 0);
}
void PrefsOps::AddInt(const std::string& key, int increment, int defaultValue) {
    // With nothing stored, a default of 10 and an increment of 5 store 15. The read and the write
    // are two store calls, not one atomic step.
    SetInt(key, GetInt(key, defaultValue) + increment);
}

void PrefsOps::SetFloat(const std::string& key, float value) {
    LocalStore::Get().SetFloat(key, value);
}
float PrefsOps::GetFloat(const std::string& key) {
    return GetFloat(key, 0.0f);
}
float PrefsOps::GetFloat(const std::string& key, float defaultValue) {
    return LocalStore::Get().GetFloat(key).value_or(defaultValue);
}
void PrefsOps::AddFloat(const std::string& key, float increment) {
    AddFloat(key, increment, 0.0f);
}
void PrefsOps::AddFloat(const std::string& key, float increment, float defaultValue) {
    SetFloat(key, GetFloat(key, defaultValue) + increment);
}

void PrefsOps::SetBool(const std::string& key, bool value) {
    SetInt(key, value ? 1 : 0);
}
bool PrefsOps::GetBool(const std::string& key) {
    // Just the integer 1 counts as true; a stored 2 reads as false.
    return GetInt(key, 0) == 1;
}
bool PrefsOps::GetBool(const std::string& key, bool defaultValue) {
    return GetInt(key, defaultValue ? 1 : 0) == 1;
}
bool PrefsOps::ToggleBool(const std::string& key) {
    // A missing key reads as false, so the first toggle stores and returns true.
    bool value = !GetBool(key);
    SetBool(key, value);
    return value;
}
bool PrefsOps::ToggleBool(const std::string& key, bool defaultValue) {
    bool value = !GetBool(key, defaultValue);
    SetBool(key, value);
    return value;
}

void PrefsOps::DeleteKey(const std::string& key) {
    LocalStore::Get().DeleteKey(key);
}
void PrefsOps::DeleteAll() {
    LocalStore::Get().DeleteAll();
}
bool PrefsOps::HasKey(const std::string& key) {
    return LocalStore::Get().HasKey(key);
}

void PrefsOps::SetDateTime(const std::string& key, DateTime value) {
    SetString(key, FormatDateTime(value));
}

}  // namespace detail

DateTime Prefs::GetDateTime(const std::string& key) {
    return ParseDateTime(GetString(key)).value_or(MinDateTime);
}

namespace ThirdParties {

DateTime Prefs::GetDateTime(const std::string& key, DateTime defaultValue) {
    // The default goes through its text form, so a missing key and a stored value share one parse.
    // A default past year 9999 would not read back, as the year field takes four characters, and
    // the minimum date would come out.
    return ParseDateTime(GetString(key, FormatDateTime(defaultValue))).value_or(MinDateTime);
}

}  // namespace ThirdParties
}  // namespace Torvan
