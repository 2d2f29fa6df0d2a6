/*
 * Escapes bytes outside the allowed set and decodes escapes in one pass. Both public decoders
 * share Decode and differ only in whether a malformed escape ends the work or stays as text.
 */
#include "rules/PercentEncoding.h"

#include "rules/Hex.h"

namespace Common {

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Decodes into `out`; false at the first "%" without two hex digits when `strict`.
bool Decode(std::string_view text, bool strict, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must lie inside the text: for "%4", i + 2 equals the size, so neither is
            // read.
            const bool room = i + 2 < text.size();
            const int high = room ? HexDigitValue(text[i + 1]) : -1;
            const int low = room ? HexDigitValue(text[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                // The loop's own step passes the third character of the escape.
                i += 2;
                continue;
            }
            if (strict) return false;
        }
        // A stray "%" is copied alone and reading resumes right after it, so "%%41" becomes "%A".
        out.push_back(text[i]);
    }
    return true;
}

}  // namespace

std::string PercentEncode(std::string_view text, std::string_view keep) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // A zero byte is escaped even when `keep` contains one.
        if (IsUnreserved(c) || (c != 0 && keep.find(static_cast<char>(c)) != std::string_view::npos)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 15]);
        }
    }
    return out;
}

Result<std::string> PercentDecode(std::string_view text) {
    std::string out;
    if (!Decode(text, true, out)) return Fail("a \"%\" without two hex digits after it");
    return out;
}

std::string PercentDecodeKeepingStrays(std::string_view text) {
    std::string out;
    // The result can be ignored: without `strict`, Decode always returns true.
    Decode(text, false, out);
    return out;
}

}  // namespace Common
