#pragma once
// Messages for players. They come from two places: the messages file of the data folder (read
// once at start) and the store, where an operator adds messages for one player (UID) or for all
// with `chesspuzzle-server messages add` while servers run. A player's list is the file's
// messages, then the store's in the order they were added.
//
// One reader checks a message wherever it comes from: the file at start, the sub-command before
// anything is written, and the store's operations. It accepts exactly what the game shows: a
// message that passes is read by the game's records whole, and every field that would make the
// game drop it or never show it (a wrong type, an unknown action, a missing picture, a filter
// operand that never holds, a typo in a key) is refused with the field named.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Torvan::Server {

struct MessageLimits {
    // The most one message may pay: each reward's amount and, for an instant reward, their sum.
    int64_t maxRewardAmount = 1000;
    // The pictures the server serves under /static/, by file name. When set, an address of the
    // form "{base}/static/NAME" must name one of them.
    const std::map<std::string, std::string>* staticFiles = nullptr;
};

// Empty when the message is sound, else "FIELD: problem", FIELD the path of the field
// ("info.clickAction.rewards[0].amount").
std::string CheckMessage(const nlohmann::json& message, const MessageLimits& limits);

// Reads a messages file's text: {"messages": [...]} or a bare array. Each message must pass
// CheckMessage and the ids must differ. Returns empty and fills `out` (an array), else the
// problem, naming the message by its place and id.
std::string ReadMessageList(const std::string& text, const MessageLimits& limits, nlohmann::json& out);

// A statistic of a player as the message rules read it (see MessageRulesHold).
using MessageStat = std::function<double(const std::string& prop)>;

// Whether a message's rules hold for a player, as the game applies them to the list: it has a
// place to show (no locations, or one whose destination is not among `forbidden`, the game
// settings' forbiddenMessageLocations), each one-time condition is met (sent as met, or the
// player's statistic has reached it), and each filter holds for the player's statistics. A
// message whose rules do not hold is never shown, so its reward is not the player's to claim.
bool MessageRulesHold(const nlohmann::json& message, const MessageStat& stat,
                      const std::vector<std::string>& forbidden);

// Marks met the one-time conditions the player's statistics have reached, so that the game,
// which meets a condition only when it sees the statistic cross it, shows the message.
void MarkMetConditions(nlohmann::json& message, const MessageStat& stat);

// A message id as the sub-command generates one when the message has none ("msg-" and 16 hex
// digits).
std::string NewMessageGuid();

}  // namespace Torvan::Server
