#include "rules/PayoutAccount.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Common {

namespace {

using CodePoints = std::vector<char32_t>;

// The code points of well-formed UTF-8; none for a stray byte, an overlong form, a surrogate or a
// value past U+10FFFF.
std::optional<CodePoints> DecodeUtf8(std::string_view text) {
    CodePoints out;
    out.reserve(text.size());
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
                return std::nullopt;
            }
        }
        if (text.size() - i <= extra) return std::nullopt;
        char32_t cp = extra == 0 ? c : c & (0x3Fu >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (n & 0x3Fu);
        }
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return std::nullopt;
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// The Lightning address grammar, character classes first. "Wide" is the non-ASCII part every
// class shares: U+00A0 to U+D7FF, U+F900 to U+FDCF and U+FDF0 to U+FFEF.
bool IsWide(char32_t c) {
    return (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFEF);
}
bool IsLower(char32_t c) {
    return c >= 'a' && c <= 'z';
}
bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool IsSpaceOrTab(char32_t c) {
    return c == ' ' || c == '\t';
}

// A character of an unquoted local part (besides the dots between runs).
bool IsAtomCharacter(char32_t c) {
    if (IsLower(c) || IsDigit(c) || IsWide(c)) return true;
    for (char p : std::string_view("!#$%&'*+-/=?^_`{|}~"))
        if (c == static_cast<char32_t>(p)) return true;
    return false;
}

// A character that stands for itself inside quotes: controls but tab, line feed and carriage
// return, and printable ASCII but the quote and the backslash.
bool IsQuotedCharacter(char32_t c) {
    return (c >= 0x01 && c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F ||
           c == 0x21 || (c >= 0x23 && c <= 0x5B) || (c >= 0x5D && c <= 0x7E) || IsWide(c);
}

// What may follow a backslash inside quotes: ASCII but NUL and line feed, or a wide character.
bool IsEscapable(char32_t c) {
    return (c >= 0x01 && c <= 0x7F && c != 0x0A) || IsWide(c);
}

// One run of folding white space: blanks, optionally preceded by blanks and one CR LF.
bool IsFoldingWhiteSpace(const char32_t* begin, const char32_t* end) {
    const char32_t* p = begin;
    while (p != end && IsSpaceOrTab(*p)) ++p;
    if (p != end && *p == '\r') {
        if (end - p < 3 || p[1] != '\n') return false;
        p += 2;
        if (!IsSpaceOrTab(*p)) return false;
        while (p != end && IsSpaceOrTab(*p)) ++p;
        return p == end;
    }
    return p == end && p != begin;
}

// Dot-separated runs of atom characters: not empty, no dot at either end, no two dots in a row.
bool IsDotAtom(const char32_t* begin, const char32_t* end) {
    if (begin == end || *begin == '.' || end[-1] == '.') return false;
    for (const char32_t* p = begin; p != end; ++p) {
        if (*p == '.') {
            if (p[1] == '.') return false;
        } else if (!IsAtomCharacter(*p)) {
            return false;
        }
    }
    return true;
}

// A quoted string: quote, quoted characters and backslash pairs with folding white space between
// them, quote.
bool IsQuotedString(const char32_t* begin, const char32_t* end) {
    if (end - begin < 2 || *begin != '"' || end[-1] != '"') return false;
    const char32_t* p = begin + 1;
    const char32_t* close = end - 1;
    while (p != close) {
        if (IsSpaceOrTab(*p) || *p == '\r' || *p == '\n') {
            // The whole run of blanks and line ends between two characters is one fold.
            const char32_t* run = p;
            while (p != close && (IsSpaceOrTab(*p) || *p == '\r' || *p == '\n')) ++p;
            if (!IsFoldingWhiteSpace(run, p)) return false;
        } else if (*p == '\\') {
            if (close - p < 2 || !IsEscapable(p[1])) return false;
            p += 2;
        } else if (IsQuotedCharacter(*p)) {
            ++p;
        } else {
            return false;
        }
    }
    return true;
}

// The domain: labels each followed by a dot, a top label, an optional final dot. A label starts
// and ends with a letter, digit or wide character and holds "-", ".", "_" and "~" inside; the top
// label starts and ends with a letter or wide character. Since a label may hold dots, this is: a
// text of those characters that starts with a letter, digit or wide character, ends with a letter
// or wide character, and has a dot between a letter, digit or wide character and a letter or wide
// character.
bool IsDomain(const char32_t* begin, const char32_t* end) {
    if (begin != end && end[-1] == '.') --end;
    auto alnum = [](char32_t c) { return IsLower(c) || IsDigit(c) || IsWide(c); };
    auto alpha = [](char32_t c) { return IsLower(c) || IsWide(c); };
    if (end - begin < 3 || !alnum(*begin) || !alpha(end[-1])) return false;
    bool separated = false;
    for (const char32_t* p = begin; p != end; ++p) {
        const char32_t c = *p;
        if (!alnum(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
        if (c == '.' && p != begin && p + 1 != end && alnum(p[-1]) && alpha(p[1])) separated = true;
    }
    return separated;
}

}  // namespace

bool IsLightningAddress(std::string_view text) {
    if (text.empty() || text.size() > kMaxPayoutAccountLength) return false;
    // The pattern's quoted local part admits upper-case letters; an address never holds one.
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') return false;
    }
    const std::optional<CodePoints> decoded = DecodeUtf8(text);
    if (!decoded) return false;
    const char32_t* begin = decoded->data();
    const char32_t* end = begin + decoded->size();
    // The domain holds no "@" and neither does an unquoted local part: the last one separates.
    const char32_t* at = end;
    for (const char32_t* p = begin; p != end; ++p)
        if (*p == '@') at = p;
    if (at == end) return false;
    const bool local = IsDotAtom(begin, at) || IsQuotedString(begin, at);
    return local && IsDomain(at + 1, end);
}

bool IsZebedeeGamertag(std::string_view text) {
    if (text.size() < 2 || text.size() > 32) return false;
    for (char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '.' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

Result<PayoutAccountKind> PayoutAccountKindOf(std::string_view text, bool zebedeeSupported) {
    if (zebedeeSupported) {
        if (IsZebedeeGamertag(text)) return PayoutAccountKind::Gamertag;
        if (IsLightningAddress(text)) return PayoutAccountKind::LightningAddress;
        return Fail("gamertag is not a valid ZEBEDEE gamertag or Lightning address");
    }
    if (IsLightningAddress(text)) return PayoutAccountKind::LightningAddress;
    return Fail("gamertag is not a valid Lightning address");
}

}  // namespace Common
