/*
 * Reads JSON fields with a fallback, draws random tokens and numbers from OpenSSL, and counts per
 * key and time window in the store. Over builds on CountInWindow, and both work in the caller's
 * SQL session. The random helpers throw when OpenSSL gives no bytes; they fall back on no other
 * source.
 */
#include "server/domain/Support.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "rules/JsonNumber.h"

namespace Torvan::Server {

using nlohmann::json;

std::string JsonText(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

double JsonNumber(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return 0;
    return Common::ReadNumber<double>(*it).ValueOr(0);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
    // again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Uniform over the alphabet: bytes past the largest multiple of its size are drawn again.
std::string RandomToken(size_t length, const char* alphabet) {
    size_t size = std::char_traits<char>::length(alphabet);
    // A plain modulo would favour the first characters. With 10 characters the limit is 250 and
    // bytes 250 to 255 are dropped; with 16, 32 or 64 it is 256 and no byte is lost. The alphabet
    // must hold 1 to 256 characters.
    size_t limit = 256 - 256 % size;
    std::string out;
    out.reserve(length);
    unsigned char bytes[64];
    while (out.size() < length) {
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
        for (unsigned char c : bytes) {
            if (c < limit && out.size() < length) out.push_back(alphabet[c % size]);
        }
    }
    return out;
}

double RandomUnit() {
    uint64_t bits = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&bits), sizeof bits) != 1) {
        throw std::runtime_error("no random bytes");
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
    // stays below 1.
    return static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0);
}

int64_t CountInWindow(SqlSession& s, const std::string& key, int64_t windowMs, int64_t nowMs,
                      int64_t amount) {
    // Rounds down to the window's start: with windowMs 60000, 125000 becomes 120000. Rows of the
    // key's earlier windows are then deleted, and the upsert adds and reads the total in one
    // statement.
    const int64_t window = nowMs / windowMs * windowMs;
    s.Exec("DELETE FROM rate_counts WHERE key=? AND window_start<?", {key, window});
    return s
        .Exec(
            "INSERT INTO rate_counts(key, window_start, count) VALUES(?,?,?) "
            "ON CONFLICT(key, window_start) DO UPDATE SET count = rate_counts.count + excluded.count "
            "RETURNING count",
            {key, window, amount})
        .Int();
}

bool Over(SqlSession& s, const std::string& key, int64_t limit, int64_t windowMs, int64_t nowMs,
          int64_t amount) {
    // A limit of 0 or less skips the count altogether. The amount is added before comparing, so
    // with limit 30 the 30th passes and the 31st is over.
    return limit > 0 && CountInWindow(s, key, windowMs, nowMs, amount) > limit;
}

}  // namespace Torvan::Server
