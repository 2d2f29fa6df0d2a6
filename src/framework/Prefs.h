#pragma once
// Typed local storage over the platform's persistent key-value store. `Torvan::Prefs` belongs
// to the framework, `Torvan::ThirdParties::Prefs` to the game's own code; both read and write
// through at once. Booleans are stored as the integers 1 and 0.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/Debug.h"
#include "framework/Json.h"
#include "platform/KeyValueStore.h"

namespace Torvan {

// A UTC date-time with millisecond resolution; wide enough for the minimum date (year 1).
using DateTime = std::chrono::sys_time<std::chrono::milliseconds>;
inline constexpr DateTime MinDateTime{std::chrono::sys_days{std::chrono::year{1} / 1 / 1}};

// The text form that SetDateTime writes and GetDateTime reads: "2026-12-22T21:30:05.123Z".
std::string FormatDateTime(DateTime value);
std::optional<DateTime> ParseDateTime(const std::string& text);

// The store behind both Prefs classes.
class LocalStore {
public:
    // Opens the persistent store kept in the file at `path`, reporting problems through
    // `onError`; null when the file cannot be used. The app chooses the platform's store and
    // hands it in; until it does, local storage lives in memory.
    using Opener = std::function<std::shared_ptr<Platform::KeyValueStore>(
        const std::string& path, const std::function<void(const std::string&)>& onError)>;
    static void SetOpener(Opener opener);
    // Opens the store "prefs.sqlite" in `dataDir` with the opener. Falls back to memory, with
    // an error logged, when the folder cannot hold it.
    static void OpenIn(const std::string& dataDir);
    // Uses the given store (tests pass a memory store).
    static void Use(std::shared_ptr<Platform::KeyValueStore> store);
    // The current store. When none was set it opens the one in the platform data folder,
    // or a memory store when no data folder is set.
    static Platform::KeyValueStore& Get();
    static void Reset();
};

namespace detail {

// The operations both Prefs classes share.
class PrefsOps {
public:
    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key);
    static std::string GetString(const std::string& key, const std::string& defaultValue);

    static void SetInt(const std::string& key, int value);
    static int GetInt(const std::string& key);
    static int GetInt(const std::string& key, int defaultValue);
    static void AddInt(const std::string& key, int increment);
    static void AddInt(const std::string& key, int increment, int defaultValue);

    static void SetFloat(const std::string& key, float value);
    static float GetFloat(const std::string& key);
    static float GetFloat(const std::string& key, float defaultValue);
    static void AddFloat(const std::string& key, float increment);
    static void AddFloat(const std::string& key, float increment, float defaultValue);

    static void SetBool(const std::string& key, bool value);
    static bool GetBool(const std::string& key);
    static bool GetBool(const std::string& key, bool defaultValue);
    static bool ToggleBool(const std::string& key);
    static bool ToggleBool(const std::string& key, bool defaultValue);

    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static bool HasKey(const std::string& key);

    static void SetDateTime(const std::string& key, DateTime value);
};

}  // namespace detail

class Prefs : public detail::PrefsOps {
public:
    // The stored date-time, or the minimum date when missing or unreadable.
    static DateTime GetDateTime(const std::string& key);
};

namespace ThirdParties {

class Prefs : public detail::PrefsOps {
public:
    // The stored date-time, or `defaultValue` when missing; the minimum date when unreadable.
    static DateTime GetDateTime(const std::string& key, DateTime defaultValue);

    // Stores the value as JSON text, written as the game's wire records are (Json.h).
    template <class T>
    static void SetGeneric(const std::string& key, const T& value) {
        SetString(key, Json::Write(value));
    }

    // Absent when the stored text is missing or empty; also absent, with an error logged,
    // when the text does not read as the type.
    template <class T>
    static std::optional<T> GetGeneric(const std::string& key) {
        auto result = Json::Parse<T>(GetString(key));
        if (!result.Ok()) {
            Debug::Log("[Prefs] Stored value of \"" + key + "\" could not be read: " + result.Error(),
                       LogLevel::Error);
            return std::nullopt;
        }
        return std::move(*result);
    }

    template <class T>
    static T GetGeneric(const std::string& key, T defaultValue) {
        auto value = GetGeneric<T>(key);
        return value ? std::move(*value) : std::move(defaultValue);
    }
};

}  // namespace ThirdParties
}  // namespace Torvan
