#pragma once
// The wire records of the backend's message service.
#include <optional>
#include <string>
#include <vector>

#include "framework/Record.h"
#include "framework/BasePayload.h"

namespace Torvan::Messaging {

struct MessageLocalReward {
    std::string prop;
    int amount = 0;
    TORVAN_RECORD(MessageLocalReward, prop, amount)
};

struct MessageAction {
    std::optional<std::string> type;  // "externalLink", "Local", "Reward", "rate"; "IAP", "RV" are off
    std::string URL;
    std::vector<MessageLocalReward> rewards;
    TORVAN_RECORD(MessageAction, type, URL, rewards)
};

struct MessageInfo {
    MessageAction clickAction;
    std::string imageURL;
    // The downloaded picture as a runtime sprite name (filled on the device, never sent).
    std::string sprite;
    TORVAN_RECORD(MessageInfo, clickAction, imageURL)
};

struct MessageShowLocation {
    std::string from;
    std::string to;
    TORVAN_RECORD(MessageShowLocation, from, to)
};

struct MessageShowCondition {
    bool ConditionMet = false;
    std::string prop;
    float value = 0;
    TORVAN_RECORD(MessageShowCondition, ConditionMet, prop, value)
};

struct RecurringMessageConditionRule {
    float startsOn = 0;
    float repeatsEvery = 0;
    std::string prop;
    TORVAN_RECORD(RecurringMessageConditionRule, startsOn, repeatsEvery, prop)
};

struct RecurringMessageCondition {
    int seen = 0;
    int maxTimesToShow = 0;
    int currentThresholdLevel = 0;
    std::vector<RecurringMessageConditionRule> conditions;
    TORVAN_RECORD(RecurringMessageCondition, seen, maxTimesToShow, currentThresholdLevel, conditions)
};

struct MessageFilters {
    float value = 0;
    std::optional<std::string> op;
    std::string prop;
    TORVAN_RECORD(MessageFilters, value, op, prop)
};

struct Message {
    std::string guid;
    int priority = 0;
    std::optional<MessageInfo> info;
    std::optional<std::vector<MessageShowLocation>> locations;  // absent: everywhere; empty: nowhere
    std::vector<MessageShowCondition> conditions;
    std::optional<std::vector<MessageShowCondition>> currentRecurringConditions;
    std::vector<MessageFilters> filters;
    std::optional<RecurringMessageCondition> recurringConditions;
    TORVAN_RECORD(Message, guid, priority, info, locations, conditions, currentRecurringConditions, filters,
                  recurringConditions)
};

struct UserMessage {
    std::vector<Message> messages;
    TORVAN_RECORD(UserMessage, messages)
};

// Reads a list reply message by message: a message that cannot be read (a field of the wrong
// type) is left out and named in `dropped`, so one bad entry does not cost the player the rest.
// Nullopt with `error` set when the text is not a JSON object at all.
std::optional<UserMessage> ReadUserMessage(const std::string& text, std::string& error,
                                           std::vector<std::string>& dropped);

struct GetMessageByGUIDPayload : BasePayload {
    std::string guid;
    std::string op = "get";
    TORVAN_RECORD_DERIVED(GetMessageByGUIDPayload, BasePayload, guid, op)
};
struct MessageSeenPayload : BasePayload {
    std::string guid;
    std::string op = "markSeen";
    TORVAN_RECORD_DERIVED(MessageSeenPayload, BasePayload, guid, op)
};
struct MessageClickedPayload : BasePayload {
    std::string guid;
    std::string op = "clicked";
    TORVAN_RECORD_DERIVED(MessageClickedPayload, BasePayload, guid, op)
};
struct InstantRewardPayload : BasePayload {
    std::string messageGuid;
    TORVAN_RECORD_DERIVED(InstantRewardPayload, BasePayload, messageGuid)
};

struct ConfigWrapper_Messaging {
    std::optional<std::vector<std::string>> forbiddenMessageLocations;
    TORVAN_RECORD(ConfigWrapper_Messaging, forbiddenMessageLocations)
};

}  // namespace Torvan::Messaging
