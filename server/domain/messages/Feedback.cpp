#include "server/domain/messages/Feedback.h"

#include "rules/KeyLookup.h"

namespace Torvan::Server {
namespace {

using nlohmann::json;

// A field by its exact name, then regardless of case, as the client's JSON reader does.
const json* Field(const json& object, const std::string& key) { return Common::FindKey(object, key); }

// Counts the characters of well-formed UTF-8 without control characters (tabs and line breaks
// allowed when `lines`); false for anything else.
bool PlainText(const std::string& s, bool lines, std::size_t& characters, bool& blank) {
    characters = 0;
    blank = true;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                                       : (c >= 0xF0 && c <= 0xF4)   ? 4
                                                                    : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        unsigned char second = n > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F))
            return false;  // overlong, surrogate or past U+10FFFF
        bool space = c == ' ' || (lines && (c == '\t' || c == '\n' || c == '\r'));
        if (n == 1 && !space && (c < 0x20 || c == 0x7F)) return false;
        if (!space) blank = false;
        i += n;
        ++characters;
    }
    return true;
}

// An optional device detail: absent or null is empty; else a short line of plain text.
std::string Detail(const json& payload, const char* key, std::string& out) {
    const json* value = Field(payload, key);
    if (!value || value->is_null()) return {};
    if (!value->is_string()) return std::string("The device detail ") + key + " must be text";
    out = value->get<std::string>();
    std::size_t characters = 0;
    bool blank = true;
    if (out.size() > kMaxFeedbackDetailBytes) return std::string("The device detail ") + key + " is too long";
    if (!PlainText(out, false, characters, blank))
        return std::string("The device detail ") + key + " has characters that cannot be stored";
    return {};
}

}  // namespace

std::string ReadFeedback(const json& payload, FeedbackRow& row) {
    const json* text = Field(payload, "text");
    if (!text || text->is_null()) return "The message is missing";
    if (!text->is_string()) return "The message must be text";
    row.text = text->get<std::string>();
    std::size_t characters = 0;
    bool blank = true;
    // Four bytes at most per character: a longer text is refused before it is read through.
    if (row.text.size() > 4 * kMaxFeedbackCharacters)
        return "The message is too long (at most " + std::to_string(kMaxFeedbackCharacters) + " characters)";
    if (!PlainText(row.text, true, characters, blank)) return "The message has characters that cannot be stored";
    if (blank) return "The message is empty";
    if (characters > kMaxFeedbackCharacters)
        return "The message is too long (at most " + std::to_string(kMaxFeedbackCharacters) + " characters)";
    for (auto [key, out] : {std::pair<const char*, std::string*>{"appVersion", &row.appVersion},
                            {"deviceModel", &row.deviceModel},
                            {"operatingSystem", &row.operatingSystem}}) {
        std::string problem = Detail(payload, key, *out);
        if (!problem.empty()) return problem;
    }
    return {};
}

}  // namespace Torvan::Server
