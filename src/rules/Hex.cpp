/*
 * Writes bytes as hex through a digit table and reads them back pair by pair, stopping with a
 * failure at the first bad pair.
 */
#include "rules/Hex.h"

namespace Common {

std::string ToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, so that the byte 0xAF gives the indices 10 and 15; a negative char would index
    // outside the table.
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Result<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return Fail("hex text of odd length " + std::to_string(hex.size()));
    std::string out;
    out.reserve(hex.size() / 2);
    // The even length checked above keeps hex[i + 1] inside the text.
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigitValue(hex[i]), low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return Fail("not a hex digit at " + std::to_string(high < 0 ? i : i + 1) + " of the hex text");
        out.push_back(static_cast<char>((high << 4) | low));
    }
    return out;
}

}  // namespace Common
