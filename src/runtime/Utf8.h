#pragma once
// UTF-8 helpers of the UI: sequence lengths and character counts.
#include <cstddef>
#include <string>

namespace Runtime {

// Number of bytes of the UTF-8 sequence that starts with this byte.
inline int Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

inline std::size_t CodepointCount(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();
         i += static_cast<std::size_t>(Utf8Length(static_cast<unsigned char>(s[i]))))
        ++n;
    return n;
}

}  // namespace Runtime
