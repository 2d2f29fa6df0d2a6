#include "wallet/address/PayoutAccount.h"

#include <re2/re2.h>

namespace Torvan::Wallet {

namespace {

// The Lightning address pattern, as RE2 reads it: UTF-8, the non-ASCII ranges as code points.
// A local part of dot-separated runs (or a quoted string with folding white space and
// escapes), "@", domain labels each followed by a dot, a top label that starts and ends with a
// letter, and an optional final dot. Case-sensitive: upper-case ASCII letters are refused.
#define U_RANGES "\\x{00A0}-\\x{D7FF}\\x{F900}-\\x{FDCF}\\x{FDF0}-\\x{FFEF}"
constexpr const char* kLightningPattern =
    "^((([a-z]|\\d|[!#\\$%&'\\*\\+\\-\\/=\\?\\^_`{\\|}~]|[" U_RANGES
    "])+"
    "(\\.([a-z]|\\d|[!#\\$%&'\\*\\+\\-\\/=\\?\\^_`{\\|}~]|[" U_RANGES
    "])+)*)"
    "|((\\x22)((((\\x20|\\x09)*(\\x0d\\x0a))?(\\x20|\\x09)+)?"
    "(([\\x01-\\x08\\x0b\\x0c\\x0e-\\x1f\\x7f]|\\x21|[\\x23-\\x5b]|[\\x5d-\\x7e]|[" U_RANGES
    "])"
    "|(\\\\([\\x01-\\x09\\x0b\\x0c\\x0d-\\x7f]|[" U_RANGES
    "]))))*"
    "(((\\x20|\\x09)*(\\x0d\\x0a))?(\\x20|\\x09)+)?(\\x22)))"
    "@((([a-z]|\\d|[" U_RANGES "])|(([a-z]|\\d|[" U_RANGES "])([a-z]|\\d|-|\\.|_|~|[" U_RANGES
    "])*"
    "([a-z]|\\d|[" U_RANGES
    "])))\\.)+"
    "(([a-z]|[" U_RANGES "])|(([a-z]|[" U_RANGES "])([a-z]|\\d|-|\\.|_|~|[" U_RANGES
    "])*"
    "([a-z]|[" U_RANGES "])))\\.?$";
#undef U_RANGES

const RE2& LightningPattern() {
    // Compiled once; RE2 objects are safe to share between threads.
    static const RE2 pattern(kLightningPattern, RE2::Quiet);
    return pattern;
}

// Whether the bytes are well-formed UTF-8 (RE2 would otherwise read a stray byte as U+FFFD).
bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (c >= 0x80) {
            if ((c >> 5) == 0x6) {
                extra = 1;
            } else if ((c >> 4) == 0xE) {
                extra = 2;
            } else if ((c >> 3) == 0x1E) {
                extra = 3;
            } else {
                return false;
            }
        }
        if (text.size() - i <= extra) return false;
        unsigned cp = extra == 0 ? c : c & (0x3Fu >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (n & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

bool IsLightningAddress(std::string_view text) {
    if (text.empty() || text.size() > kMaxPayoutAccountLength || !IsUtf8(text)) return false;
    // The pattern's quoted local part admits upper-case letters; an address never holds one.
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') return false;
    }
    const RE2& pattern = LightningPattern();
    return pattern.ok() && RE2::FullMatch(re2::StringPiece(text.data(), text.size()), pattern);
}

bool IsZebedeeGamertag(std::string_view text) {
    if (text.empty() || text.size() > kMaxPayoutAccountLength || !IsUtf8(text)) return false;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace Torvan::Wallet
