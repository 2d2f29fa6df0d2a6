#pragma once
// Players' feedback messages: what a message must be before it is stored, and the row kept for
// it. A message is the player's own text, so it is bounded, must be plain text, and is stored
// only through bound parameters; it never goes into a log line.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace Torvan::Server {

struct FeedbackRow {
    std::string uid;
    std::string identity;  // the signed caller
    std::string text;
    std::string appVersion;
    std::string deviceModel;
    std::string operatingSystem;
    int64_t receivedMs = 0;
};

// The most characters a message may have, and the most bytes a device detail may have.
inline constexpr std::size_t kMaxFeedbackCharacters = 2000;
inline constexpr std::size_t kMaxFeedbackDetailBytes = 128;

// Reads the message and the device details of a request payload into `row` (uid, identity and
// time are the caller's). Returns the reason to refuse it, in words a player can read, or
// empty when it may be stored.
std::string ReadFeedback(const nlohmann::json& payload, FeedbackRow& row);

}  // namespace Torvan::Server
