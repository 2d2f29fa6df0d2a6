#pragma once
// Small helpers the domains share: random tokens, counting in the store per window (the rate
// limits), and reading fields of JSON objects that have been checked already.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/store/Store.h"

namespace Torvan::Server {

inline constexpr int64_t kMinuteMs = 60 * 1000;
inline constexpr int64_t kHourMs = 60 * kMinuteMs;
inline constexpr int64_t kDayMs = 24 * kHourMs;

inline constexpr const char* kHex = "0123456789abcdef";
inline constexpr const char* kUpperAlnum = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no 0/O, 1/I
inline constexpr const char* kKeyAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
inline constexpr const char* kSecretAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// `length` characters drawn uniformly from `alphabet` with the system's random source. Throws
// std::runtime_error when it has none (inside a transaction: a storage fault).
std::string RandomToken(size_t length, const char* alphabet);
// A uniform number in [0, 1) from the system's random source (thread safe).
double RandomUnit();

// Adds `amount` to what `key` counted in the current window of `windowMs` and returns the new
// total. Counted in the store, so every server on it counts the same client together.
int64_t CountInWindow(SqlSession& s, const std::string& key, int64_t windowMs, int64_t nowMs,
                      int64_t amount = 1);
// Counts `amount` more for `key` in this window; whether that goes past `limit` (0: no limit).
bool Over(SqlSession& s, const std::string& key, int64_t limit, int64_t windowMs, int64_t nowMs,
          int64_t amount = 1);

// A text or number field of an object, empty or 0 when it is absent or of another type.
std::string JsonText(const nlohmann::json& object, const char* key);
double JsonNumber(const nlohmann::json& object, const char* key);
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);

}  // namespace Torvan::Server
