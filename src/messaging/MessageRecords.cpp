/*
 * Parses the message service's reply and tells a reply that is unusable as a whole from one with
 * single bad entries: the first gives nullopt and an error, the second a shorter list with the
 * reasons in dropped.
 */
#include "framework/Json.h"
#include "messaging/MessageRecords.h"

#include "rules/KeyLookup.h"

namespace Torvan::Messaging {

std::optional<UserMessage> ReadUserMessage(const std::string& text, std::string& error,
                                           std::vector<std::string>& dropped) {
    Common::Result<Json::Value> value = Json::ParseValue(text);
    if (!value) {
        error = value.Error();
        return std::nullopt;
    }
    if (!value->is_object()) {
        error = "the reply is not an object";
        return std::nullopt;
    }
    UserMessage result;
    const Json::Value* list = Common::FindKey(*value, "messages");
    // A missing or null list is a valid reply with no messages, unlike a list of the wrong type.
    if (!list || list->is_null()) return result;
    if (!list->is_array()) {
        error = "messages is not an array";
        return std::nullopt;
    }
    for (const auto& item : *list) {
        Message message;
        if (Common::Result<> read = Json::Read(item, message); !read) {
            const std::string& why = read.Error();
            // The entry may be of any JSON type here, so each step is checked before the guid is
            // taken.
            std::string guid = item.is_object() && item.contains("guid") && item["guid"].is_string()
                                   ? item["guid"].get<std::string>()
                                   : std::string("(no id)");
            dropped.push_back(guid + ": " + why);
            continue;
        }
        result.messages.push_back(std::move(message));
    }
    return result;
}

}  // namespace Torvan::Messaging
