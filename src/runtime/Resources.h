#pragma once
// Named resources packaged with the game, under one root folder (default: the build's assets/).
// Names are relative paths inside the root ("levels/pack.json"); a name that is absolute or climbs
// out with ".." is refused, so outside input can never reach other files.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "rules/JsonNumber.h"
#include "rules/Result.h"
#include "runtime/Log.h"
#include "runtime/Math.h"

namespace Runtime {

// The one typed reader of scene and settings values. A JSON node as T: a number, a bool, a
// string, a colour (Color::FromHexText) or a list of these; none when the node is of another
// kind or the number has no value in T (Common::ReadNumber: 1e30 or 2.5 into an int, -1 into an
// unsigned, 1e300 into a float), which a plain conversion would turn into undefined behaviour or
// a wrong value.
template <typename T>
std::optional<T> ReadValue(const nlohmann::json& node);

namespace Detail {

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

}  // namespace Detail

template <typename T>
std::optional<T> ReadValue(const nlohmann::json& node) {
    if constexpr (std::is_same_v<T, Color>) {
        if (!node.is_string()) return std::nullopt;
        return Color::FromHexText(node.get_ref<const std::string&>());
    } else if constexpr (Detail::IsVector<T>::value) {
        if (!node.is_array()) return std::nullopt;
        T out;
        out.reserve(node.size());
        for (const nlohmann::json& item : node) {
            auto value = ReadValue<typename T::value_type>(item);
            if (!value) return std::nullopt;
            out.push_back(std::move(*value));
        }
        return out;
    } else if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
        Common::Result<T> number = Common::ReadNumber<T>(node);
        if (!number) return std::nullopt;
        return *number;
    } else {
        try {
            return node.get<T>();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
}

enum class ValueRead { Missing, Read, Refused };

// object[key] into `out`: Read when it was, Missing (out unchanged) when `object` is no object or
// the key is absent or null, Refused (out unchanged) when the value is not readable as T.
template <typename T>
ValueRead ReadValue(const nlohmann::json& object, std::string_view key, T& out) {
    if (!object.is_object()) return ValueRead::Missing;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return ValueRead::Missing;
    auto value = ReadValue<T>(*it);
    if (!value) return ValueRead::Refused;
    out = std::move(*value);
    return ValueRead::Read;
}

// ReadValue, with a warning naming `area` and the key when the value is there but not readable
// as T (out unchanged): an editor value with a typo is seen, not silently dropped.
template <typename T>
ValueRead ReadValueOrWarn(const nlohmann::json& object, std::string_view key, T& out, std::string_view area) {
    ValueRead read = ReadValue(object, key, out);
    if (read == ValueRead::Refused) {
        LogWarning(std::string(area) + ": value \"" + std::string(key) +
                   "\" ignored: the wrong type or out of range");
    }
    return read;
}

// object[key] as T, the fallback when it is missing or not readable.
template <typename T>
T ValueOr(const nlohmann::json& object, std::string_view key, T fallback) {
    ReadValue(object, key, fallback);
    return fallback;
}

class Resources {
public:
    static void SetRoot(std::string path);
    static const std::string& Root();

    static bool IsSafeName(std::string_view name);
    // The whole file as text; none (and a warning) when it is missing or the name is refused.
    static std::optional<std::string> LoadText(std::string_view name);
    static bool Exists(std::string_view name);
    // The file of a sprite: sprites/<name>.svg, else sprites/<name>.png; none when neither exists.
    static std::optional<std::string> SpritePath(std::string_view name);

    // The editor-held values of the scene (scene.json under the root), read once. A file that
    // cannot be read is logged and treated as an empty object.
    static const nlohmann::json& SceneValues();
    static void ReloadSceneValues();
    // A value by dotted path ("backend.port"); the fallback when missing or not readable as T
    // (see ReadValue).
    template <typename T>
    static T Value(std::string_view path, T fallback) {
        const nlohmann::json* node = Find(path);
        if (!node) return fallback;
        return ReadValue<T>(*node).value_or(std::move(fallback));
    }
    static const nlohmann::json* Find(std::string_view path);
    // A scene document from any file: a failure saying why when it cannot be opened or is not a
    // JSON object. SceneValues() reads the packaged one through it.
    static Common::Result<nlohmann::json> ReadSceneFile(const std::string& path);
};

}  // namespace Runtime
