#pragma once
// Named resources packaged with the game, under one root folder (default: the build's assets/).
// Names are relative paths inside the root ("levels/pack.json"); a name that is absolute or climbs
// out with ".." is refused, so outside input can never reach other files.
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace Runtime {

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
    // A value by dotted path ("backend.port"); the fallback when missing or of another type.
    template <typename T>
    static T Value(std::string_view path, T fallback) {
        const nlohmann::json* node = Find(path);
        if (!node) return fallback;
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            // A fractional number outside T's range has no integer value (converting it would be
            // undefined behaviour): the fallback answers instead.
            if (node->is_number_float()) {
                const double value = node->get<double>();
                const double low = static_cast<double>(std::numeric_limits<T>::min());
                const double high = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
                if (!(value >= low && value < high)) return fallback;
            }
        }
        try {
            return node->get<T>();
        } catch (const std::exception&) {
            return fallback;
        }
    }
    static const nlohmann::json* Find(std::string_view path);
};

}  // namespace Runtime
