#pragma once
// How both sides find a key in a JSON object: the exact key first, then the first key equal to
// it without regard to ASCII case ("amountToAdd" finds "AmountToAdd"). The game's record reader,
// its settings readers and the backend's request readers all look keys up this way.
#include <string_view>

namespace Common {

// Equal but for the case of the ASCII letters.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The value under `key` in `object` (any nlohmann JSON value type), or null when `object` is no
// object or has no such key.
template <class Json>
const Json* FindKey(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    if (auto exact = object.find(key); exact != object.end()) return &*exact;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (EqualsIgnoringCase(it.key(), key)) return &it.value();
    }
    return nullptr;
}

}  // namespace Common
