#include "framework/Json.h"
#include "messaging/MessageRecords.h"

namespace Torvan::Messaging {

std::optional<UserMessage> ReadUserMessage(const std::string& text, std::string& error,
                                           std::vector<std::string>& dropped) {
    auto value = Json::ParseValue(text, &error);
    if (!value) return std::nullopt;
    if (!value->is_object()) {
        error = "the reply is not an object";
        return std::nullopt;
    }
    UserMessage result;
    const Json::Value* list = nullptr;
    for (auto it = value->begin(); it != value->end(); ++it) {
        if (it.key() == "messages") list = &it.value();
    }
    if (!list) {
        for (auto it = value->begin(); it != value->end(); ++it) {
            std::string key = it.key();
            for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (key == "messages") list = &it.value();
        }
    }
    if (!list || list->is_null()) return result;
    if (!list->is_array()) {
        error = "messages is not an array";
        return std::nullopt;
    }
    for (const auto& item : *list) {
        Message message;
        std::string why = Json::Read(item, message);
        if (!why.empty()) {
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
