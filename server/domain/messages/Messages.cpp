/*
 * Decides which messages are acceptable, whether a message's rules hold for a player, and keeps
 * the operator's messages in the store. CheckMessage runs a chain of nested checks that throw at
 * the first problem and turns it into a text, empty when the message passes; ReadMessageList
 * applies it to a whole list and Add to a single message, so both sources obey the same rules.
 * MessageRulesHold and MarkMetConditions read statistics only through the function the caller
 * hands them. The MessageService methods combine the messages in _players.Data() with the
 * operator_messages table, where the former win over a stored message of the same id and a removed
 * message keeps its row with removed_ms set.
 */
#include "server/domain/messages/Messages.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "rules/Hex.h"
#include "rules/JsonNumber.h"
#include "rules/KeyLookup.h"
#include "server/domain/messages/MessageService.h"

namespace Torvan::Server {
namespace {

using nlohmann::json;

// Shared by message ids, location names, statistic names, picture names and, in Add, player UIDs.
constexpr size_t kMaxIdLength = 128;
// The limit Text applies when its caller names none, as for addresses.
constexpr size_t kMaxTextLength = 2048;
// A message is a few hundred bytes; a list reply carries them all.
constexpr size_t kMaxMessageBytes = 16 * 1024;
// Used on both sides of zero, so a priority may be negative.
constexpr int64_t kMaxPriority = 1000000000;
// The most the game downloads for a picture.
constexpr size_t kMaxPictureBytes = 8u << 20;

// Thrown inside the checker with the field's path and the problem.
struct Bad {
    // The finished line as CheckMessage returns it, for example "filters[0].op: is missing (a
    // filter without one never holds)".
    std::string text;
};

// Never returns, and the checks depend on that: after "if (!prop) Fail(...)" they use the pointer
// without testing it again.
[[noreturn]] void Fail(const std::string& path, const std::string& problem) {
    throw Bad{path + ": " + problem};
}

// Quotes an offending value in an error, as JSON, so a text appears in its quotes. Up to 40 bytes
// are shown whole; a longer value is cut to 37 and "..." brings it back to 40.
std::string Describe(const json& value) {
    std::string text = value.dump();
    return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

// The ranges are spelled out so that the answer does not depend on the locale, as isalnum would.
bool IsIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// No slash can pass, so CheckPicture can use this to keep a picture name from reaching into
// another folder.
bool IsIdText(const std::string& text) {
    if (text.empty() || text.size() > kMaxIdLength) return false;
    for (char c : text) {
        if (!IsIdChar(c)) return false;
    }
    return true;
}

// Keys other than the known ones are refused: a misspelt key would be ignored by the game and
// the field would keep its default (a misspelt "locations" means "everywhere").
void OnlyKeys(const json& object, const std::string& path, std::initializer_list<const char*> known) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = false;
        // Holds a known key that differs only in case, to make the error helpful: "Priority" is
        // answered with the key "priority". An exact match sets `near` too, but then `ok` skips
        // the error.
        const char* near = nullptr;
        for (const char* key : known) {
            if (it.key() == key) ok = true;
            if (Common::EqualsIgnoringCase(it.key(), key)) near = key;
        }
        if (ok) continue;
        // The message itself has an empty path, so its own fields are named without a leading dot.
        std::string field = path.empty() ? it.key() : path + "." + it.key();
        Fail(field, near ? std::string("unknown field (the key is \"") + near + "\")" : "unknown field");
    }
}

// Null means the key is absent. A key whose value is JSON null gives a pointer, so it counts as
// present and then fails its type check. The pointer leads into `object` and lasts only as long as
// that does.
const json* Field(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// "filters[0]" and "op" give "filters[0].op"; an empty path gives the key alone.
std::string Join(const std::string& path, const char* key) {
    return path.empty() ? key : path + "." + key;
}

// Hands back its argument, so a caller can check an array element and bind it in one step.
const json& RequireObject(const json& value, const std::string& path) {
    if (!value.is_object()) Fail(path, "must be an object, not " + Describe(value));
    return value;
}

const json& RequireArray(const json& value, const std::string& path) {
    if (!value.is_array()) Fail(path, "must be an array, not " + Describe(value));
    return value;
}

// Printable text of at most `maxLength` bytes.
std::string Text(const json& value, const std::string& path, size_t maxLength = kMaxTextLength) {
    // The type is tested before get(), which would otherwise throw the library's own exception and
    // lose the field's path.
    if (!value.is_string()) Fail(path, "must be a text, not " + Describe(value));
    std::string text = value.get<std::string>();
    if (text.size() > maxLength) Fail(path, "is longer than " + std::to_string(maxLength) + " characters");
    // Read as unsigned char: where char is signed, the bytes of accented UTF-8 letters would be
    // negative, fall below 0x20 and be refused as control characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) Fail(path, "must not contain control characters");
    }
    return text;
}

// Text runs first, so a value of another type is reported as such and not as empty.
std::string NonEmptyText(const json& value, const std::string& path, size_t maxLength = kMaxTextLength) {
    std::string text = Text(value, path, maxLength);
    if (text.empty()) Fail(path, "must not be empty");
    return text;
}

// Accepts a whole number from `low` to `high`, both included, and returns it.
int64_t Integer(const json& value, const std::string& path, int64_t low, int64_t high) {
    // 3.0 is an integer on the wire; 3.5 is not.
    const bool whole =
        value.is_number_integer() || (value.is_number_float() && std::trunc(value.get<double>()) == value.get<double>());
    if (!whole) Fail(path, "must be a whole number, not " + Describe(value));
    const Common::Result<int64_t> number = Common::ReadNumber<int64_t>(value);
    // A whole number that does not fit in 64 bits, such as 1e30, gives no result and gets the same
    // error as one outside the range. The test for a result must stay first, since the others read
    // it.
    if (!number || *number < low || *number > high)
        Fail(path, "must be from " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
                       Describe(value));
    return *number;
}

// Thresholds and filter values are 32-bit floats in the game: a number the game could not hold
// is refused.
double Number(const json& value, const std::string& path) {
    if (!value.is_number()) Fail(path, "must be a number, not " + Describe(value));
    // The float is only a trial and is thrown away; the value returned is the double, which
    // CheckRecurring compares with 0.
    if (!Common::ReadNumber<float>(value)) Fail(path, "is out of range");
    return value.get<double>();
}

// An absolute http or https address with a host and no blanks.
bool IsWebAddress(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    std::string name = url.substr(0, scheme);
    if (!Common::EqualsIgnoringCase(name, "http") && !Common::EqualsIgnoringCase(name, "https")) return false;
    // Steps over the three characters of "://": after "http" the mark is found at 4 and the host
    // starts at 7.
    size_t hostStart = scheme + 3;
    // The host ends at the first slash, question mark or hash, or with the text if there is none.
    // A port stays part of it and is accepted.
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::string host =
        url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    // An "@" would mean that a user name stands before the real host.
    if (host.empty() || host.find('@') != std::string::npos) return false;
    // Searches the whole address, so a blank or quote in the path refuses it as well.
    return url.find_first_of(" \t\"<>\\") == std::string::npos;
}

constexpr std::string_view kStaticPrefix = "{base}/static/";

// Accepts three forms: an empty text where the picture is optional, a file of the static folder,
// or a web address. A static file is also checked by content when the caller supplies the files; a
// web address is judged by its form alone.
void CheckPicture(const json& value, const std::string& path, bool required, const MessageLimits& limits) {
    std::string url = Text(value, path);
    if (url.empty()) {
        if (required) Fail(path, "must name the picture (the game shows no message without one)");
        return;
    }
    // rfind from position 0 can only match at the start, so this is a test for the prefix.
    if (url.rfind(kStaticPrefix, 0) == 0) {
        std::string name = url.substr(kStaticPrefix.size());
        // More than 4 characters means that something stands before the extension. The extension
        // is matched by case, so "a.PNG" is refused.
        const bool picture = name.size() > 4 && (name.ends_with(".png") || name.ends_with(".jpg"));
        if (!IsIdText(name) || !picture || name[0] == '.')
            Fail(path, "\"" + url +
                           "\" must name a .png or .jpg file of the static folder: {base}/static/NAME.png");
        // Without the files only the name can be judged. Limits() supplies them, so messages given
        // to Add go on to the checks below.
        if (!limits.staticFiles) return;
        auto file = limits.staticFiles->find(name);
        if (file == limits.staticFiles->end())
            Fail(path, "the static folder (server/static/ of the data folder) has no picture " + name);
        // What the game would refuse after the download: another format, or more bytes than it takes.
        const std::string& bytes = file->second;
        // The first bytes decide, not the extension: JPEG data in a file named .png passes.
        const bool png = bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0, jpeg = bytes.rfind("\xff\xd8\xff", 0) == 0;
        if (!png && !jpeg) Fail(path, "static/" + name + " is not a PNG or JPEG picture");
        // 8 MiB is 8388608 bytes; a file of exactly that size passes and one byte more is refused.
        if (bytes.size() > kMaxPictureBytes)
            Fail(path, "static/" + name + " is " + std::to_string(bytes.size()) +
                           " bytes; the game takes at most " + std::to_string(kMaxPictureBytes) + " (8 MiB)");
        return;
    }
    // Another path under "{base}" ends up here and is refused too, since it has no "://" to make
    // it a web address.
    if (!IsWebAddress(url))
        Fail(path, "\"" + url + "\" must be {base}/static/NAME.png or an http:// or https:// address");
}

// Requires both ends of the move between screens. Names are checked for form only, so a
// well-formed name of a screen that does not exist passes.
void CheckLocation(const json& location, const std::string& path) {
    RequireObject(location, path);
    OnlyKeys(location, path, {"from", "to"});
    for (const char* key : {"from", "to"}) {
        const json* value = Field(location, key);
        std::string field = Join(path, key);
        if (!value) Fail(field, "is missing (\"any\" matches every location)");
        std::string name = Text(*value, field, kMaxIdLength);
        if (!IsIdText(name))
            Fail(field,
                 "\"" + name + "\" is not a location: a screen name, a message id, \"any\" or \"init\"");
        // The key is made a std::string because comparing two char pointers with == would compare
        // their addresses.
        if (std::string(key) == "to" && name == "init")
            Fail(field, "\"init\" is only a from-location (the moment the messages are set up)");
    }
}

// Requires the statistic and its threshold. ConditionMet may be left out, but if given it must be
// a boolean, because a true there later counts as met without the statistic being read.
void CheckCondition(const json& condition, const std::string& path) {
    RequireObject(condition, path);
    OnlyKeys(condition, path, {"ConditionMet", "prop", "value"});
    if (const json* met = Field(condition, "ConditionMet"); met && !met->is_boolean())
        Fail(Join(path, "ConditionMet"), "must be true or false, not " + Describe(*met));
    const json* prop = Field(condition, "prop");
    if (!prop) Fail(Join(path, "prop"), "is missing (the statistic's name)");
    NonEmptyText(*prop, Join(path, "prop"), kMaxIdLength);
    const json* value = Field(condition, "value");
    if (!value) Fail(Join(path, "value"), "is missing (the threshold)");
    Number(*value, Join(path, "value"));
}

// Requires all three fields, since Holds gives false for a missing operator and the message would
// then never be shown.
void CheckFilter(const json& filter, const std::string& path) {
    RequireObject(filter, path);
    OnlyKeys(filter, path, {"value", "op", "prop"});
    const json* prop = Field(filter, "prop");
    if (!prop) Fail(Join(path, "prop"), "is missing (the statistic's name)");
    NonEmptyText(*prop, Join(path, "prop"), kMaxIdLength);
    const json* value = Field(filter, "value");
    if (!value) Fail(Join(path, "value"), "is missing");
    Number(*value, Join(path, "value"));
    const json* op = Field(filter, "op");
    if (!op) Fail(Join(path, "op"), "is missing (a filter without one never holds)");
    std::string text = Text(*op, Join(path, "op"), 8);
    // Singled out ahead of the general list so that a natural mistake is answered with the
    // spelling that works.
    if (text == "!=") Fail(Join(path, "op"), "\"!=\" never holds: not-equal is \"!-\"");
    // Must name the same operators as Holds. One accepted here but unknown there would pass the
    // check and then hide its message from everyone.
    for (const char* known : {">", ">=", "<", "<=", "=", "!-"}) {
        if (text == known) return;
    }
    Fail(Join(path, "op"), "\"" + text + "\" is not one of >, >=, <, <=, =, !-");
}

void CheckRecurring(const json& recurring, const std::string& path) {
    RequireObject(recurring, path);
    OnlyKeys(recurring, path, {"seen", "maxTimesToShow", "currentThresholdLevel", "conditions"});
    // A count given here is only checked for form; PrepareMessage overwrites it with the player's
    // own.
    if (const json* seen = Field(recurring, "seen")) Integer(*seen, Join(path, "seen"), 0, 1000000);
    const json* max = Field(recurring, "maxTimesToShow");
    if (!max) Fail(Join(path, "maxTimesToShow"), "is missing");
    // At least 1: with 0, ForPlayer's test of seen against the limit would drop the message before
    // its first show.
    Integer(*max, Join(path, "maxTimesToShow"), 1, 1000000);
    if (const json* level = Field(recurring, "currentThresholdLevel"))
        Integer(*level, Join(path, "currentThresholdLevel"), 0, 1000000);
    if (const json* rules = Field(recurring, "conditions")) {
        RequireArray(*rules, Join(path, "conditions"));
        for (size_t i = 0; i < rules->size(); ++i) {
            // Gives paths such as "recurringConditions.conditions[0]", so the error names the
            // entry at fault.
            std::string rulePath = Join(path, "conditions") + "[" + std::to_string(i) + "]";
            const json& rule = RequireObject((*rules)[i], rulePath);
            OnlyKeys(rule, rulePath, {"startsOn", "repeatsEvery", "prop"});
            const json* prop = Field(rule, "prop");
            if (!prop) Fail(Join(rulePath, "prop"), "is missing (the statistic's name)");
            NonEmptyText(*prop, Join(rulePath, "prop"), kMaxIdLength);
            const json* starts = Field(rule, "startsOn");
            if (!starts) Fail(Join(rulePath, "startsOn"), "is missing");
            Number(*starts, Join(rulePath, "startsOn"));
            // The thresholds must rise: the game steps through them until one lies ahead.
            const json* every = Field(rule, "repeatsEvery");
            if (!every) Fail(Join(rulePath, "repeatsEvery"), "is missing");
            // Number returns the value it has checked, so the type, range and sign are settled in
            // one step.
            if (Number(*every, Join(rulePath, "repeatsEvery")) <= 0)
                Fail(Join(rulePath, "repeatsEvery"), "must be above 0");
        }
    }
}

// `instant` is true for the "Reward" type, whose rewards are paid out as a sum: the list must then
// hold something and its total is limited. For other types an empty list passes and only the
// single amounts are limited.
void CheckRewards(const json& rewards, const std::string& path, bool instant, const MessageLimits& limits) {
    RequireArray(rewards, path);
    if (instant && rewards.empty()) Fail(path, "must hold the reward (an instant reward pays their sum)");
    int64_t total = 0;
    for (size_t i = 0; i < rewards.size(); ++i) {
        std::string rewardPath = path + "[" + std::to_string(i) + "]";
        const json& reward = RequireObject(rewards[i], rewardPath);
        OnlyKeys(reward, rewardPath, {"prop", "amount"});
        const json* prop = Field(reward, "prop");
        if (!prop) Fail(Join(rewardPath, "prop"), "is missing (the reward's name)");
        NonEmptyText(*prop, Join(rewardPath, "prop"), kMaxIdLength);
        const json* amount = Field(reward, "amount");
        if (!amount) Fail(Join(rewardPath, "amount"), "is missing");
        // Each amount is at least 1, so a checked instant reward has a sum above 0, which
        // ClaimInstantReward requires before it pays.
        total += Integer(*amount, Join(rewardPath, "amount"), 1, limits.maxRewardAmount);
    }
    // Amounts that pass one by one can still be too much together: with a maximum of 100, rewards
    // of 60 and 50 are each accepted but their 110 is refused.
    if (instant && total > limits.maxRewardAmount)
        Fail(path, "pay " + std::to_string(total) + " together, more than the " +
                       std::to_string(limits.maxRewardAmount) + " a message may pay (messageRewardMax)");
}

// The action's type is settled first, because it decides which of the other fields are required:
// URL for externalLink, rewards for Reward, and a picture for every type but rate.
void CheckInfo(const json& info, const MessageLimits& limits) {
    RequireObject(info, "info");
    OnlyKeys(info, "info", {"clickAction", "imageURL"});
    const json* action = Field(info, "clickAction");
    if (!action) Fail("info.clickAction", "is missing (what the button does)");
    RequireObject(*action, "info.clickAction");
    OnlyKeys(*action, "info.clickAction", {"type", "URL", "rewards"});
    const json* typeValue = Field(*action, "type");
    if (!typeValue) Fail("info.clickAction.type", "is missing (externalLink, Local, Reward or rate)");
    std::string type = Text(*typeValue, "info.clickAction.type", 32);
    // These two get an error of their own, which tells the operator that the type is known but not
    // available.
    if (type == "IAP" || type == "RV")
        Fail("info.clickAction.type",
             "\"" + type + "\" is switched off in this game (externalLink, Local, Reward or rate)");
    if (type != "externalLink" && type != "Local" && type != "Reward" && type != "rate")
        Fail("info.clickAction.type", "\"" + type + "\" is not one of externalLink, Local, Reward, rate");

    const json* url = Field(*action, "URL");
    if (type == "externalLink") {
        if (!url) Fail("info.clickAction.URL", "is missing (the address the button opens)");
        std::string address = Text(*url, "info.clickAction.URL");
        if (!IsWebAddress(address))
            Fail("info.clickAction.URL", "\"" + address + "\" must be an http:// or https:// address");
    } else if (url) {
        // For the other types the address is optional and need only be plain text; it may even be
        // empty.
        Text(*url, "info.clickAction.URL");
    }
    const json* rewards = Field(*action, "rewards");
    if (type == "Reward" && !rewards) Fail("info.clickAction.rewards", "is missing (what the button pays)");
    // Rewards on another type are not required, but if present they must still be well formed.
    if (rewards) CheckRewards(*rewards, "info.clickAction.rewards", type == "Reward", limits);

    // The rating popup has no picture of its own; every other one is the picture.
    const json* image = Field(info, "imageURL");
    if (!image && type != "rate") Fail("info.imageURL", "is missing (the picture the popup shows)");
    // For "rate" the picture may be missing or empty, but one that is named must pass the same
    // checks as any other.
    if (image) CheckPicture(*image, "info.imageURL", type != "rate", limits);
}

// Checks the message from the outside in and stops at the first problem, so the operator learns of
// one fault at a time. That it is an object must be settled first, because the field checks look
// up keys.
void CheckMessageOrThrow(const json& message, const MessageLimits& limits) {
    if (!message.is_object()) throw Bad{"the message must be a JSON object, not " + Describe(message)};
    // Measures the compact JSON, so the spacing of the original text does not count. 16384 bytes
    // still pass.
    if (message.dump().size() > kMaxMessageBytes)
        throw Bad{"the message is larger than " + std::to_string(kMaxMessageBytes / 1024) + " KiB"};
    // currentRecurringConditions is listed although it is refused below: there it gets an
    // explanation instead of "unknown field".
    OnlyKeys(message, "",
             {"guid", "priority", "info", "locations", "conditions", "currentRecurringConditions", "filters",
              "recurringConditions"});
    const json* guid = Field(message, "guid");
    if (!guid) Fail("guid", "is missing (the message's id)");
    std::string id = Text(*guid, "guid", kMaxIdLength);
    if (!IsIdText(id)) Fail("guid", "\"" + id + "\" must be letters, digits, '.', '_' or '-' (at most 128)");
    if (const json* priority = Field(message, "priority"))
        Integer(*priority, "priority", -kMaxPriority, kMaxPriority);
    const json* info = Field(message, "info");
    if (!info) Fail("info", "is missing (the picture and the button's action)");
    CheckInfo(*info, limits);
    // Leaving locations out and giving an empty list both pass here but mean different things to
    // MessageRulesHold: without the field no place is tested, while [] never holds.
    if (const json* locations = Field(message, "locations")) {
        RequireArray(*locations, "locations");
        for (size_t i = 0; i < locations->size(); ++i)
            CheckLocation((*locations)[i], "locations[" + std::to_string(i) + "]");
    }
    if (const json* conditions = Field(message, "conditions")) {
        RequireArray(*conditions, "conditions");
        for (size_t i = 0; i < conditions->size(); ++i)
            CheckCondition((*conditions)[i], "conditions[" + std::to_string(i) + "]");
    }
    if (Field(message, "currentRecurringConditions"))
        Fail("currentRecurringConditions",
             "is worked out by the game from recurringConditions; leave it out");
    if (const json* filters = Field(message, "filters")) {
        RequireArray(*filters, "filters");
        for (size_t i = 0; i < filters->size(); ++i)
            CheckFilter((*filters)[i], "filters[" + std::to_string(i) + "]");
    }
    if (const json* recurring = Field(message, "recurringConditions"))
        CheckRecurring(*recurring, "recurringConditions");
}

// Works on messages that have not been checked, so anything without a text id gives an empty
// result instead of an exception.
std::string GuidOf(const json& message) {
    if (!message.is_object()) return {};
    auto it = message.find("guid");
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Tolerates missing levels, since List also passes it a stored row that could not be read, reduced
// to its guid; the type is then empty.
std::string ActionTypeOf(const json& message) {
    auto info = message.find("info");
    if (info == message.end() || !info->is_object()) return {};
    auto action = info->find("clickAction");
    if (action == info->end() || !action->is_object()) return {};
    auto type = action->find("type");
    return type != action->end() && type->is_string() ? type->get<std::string>() : std::string();
}

}  // namespace

// The one way into the checks. Bad is not a std::exception and needs a handler of its own; the
// second handler covers the library, for instance dump(), which throws on text that is not valid
// UTF-8.
std::string CheckMessage(const json& message, const MessageLimits& limits) {
    try {
        CheckMessageOrThrow(message, limits);
    } catch (const Bad& bad) {
        return bad.text;
    } catch (const json::exception& e) {
        return std::string("the message cannot be read: ") + e.what();
    }
    return {};
}

// Takes either a bare array or an object whose only key is "messages". Returns an empty text on
// success, otherwise the first problem with the position of the message it was found in.
std::string ReadMessageList(const std::string& text, const MessageLimits& limits, json& out) {
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return "not valid JSON";
    const json* list = &parsed;
    if (parsed.is_object()) {
        // An unknown key is reported before a missing "messages", so a misspelt key is named in
        // the error.
        for (auto it = parsed.begin(); it != parsed.end(); ++it) {
            if (it.key() != "messages") return it.key() + ": unknown field (the file holds \"messages\")";
        }
        auto messages = parsed.find("messages");
        if (messages == parsed.end()) return "messages: is missing";
        list = &*messages;
    }
    if (!list->is_array()) return "messages: must be an array of messages";
    std::set<std::string> ids;
    for (size_t i = 0; i < list->size(); ++i) {
        const json& message = (*list)[i];
        // Read before the check so that a refused message can still be named by its id, as in
        // messages[2] ("spring").
        std::string guid = GuidOf(message);
        std::string where =
            "messages[" + std::to_string(i) + "]" + (guid.empty() ? "" : " (\"" + guid + "\")");
        if (std::string problem = CheckMessage(message, limits); !problem.empty())
            return where + ": " + problem;
        // insert() reports false for an id already in the set. The message has passed its check by
        // now, so the id is never empty here.
        if (!ids.insert(guid).second) return where + ": guid: another message has the id \"" + guid + "\"";
    }
    // Assigned only after every message has passed; on failure the caller's `out` is untouched.
    out = *list;
    return {};
}

namespace {

// Absent and not an array look the same to the caller, which then skips that group of rules.
const nlohmann::json* ArrayField(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

// The game's operands (FloatExtensions.CheckOperand): "!-" is not-equal, anything else never holds.
bool Holds(double a, const std::string& op, double b) {
    // Both sides are narrowed to float before comparing, so large values can become equal:
    // 16777217 turns into 16777216 and "=" then holds between the two.
    const float x = static_cast<float>(a), y = static_cast<float>(b);
    if (op == ">") return x > y;
    if (op == ">=") return x >= y;
    if (op == "<") return x < y;
    if (op == "<=") return x <= y;
    if (op == "=") return x == y;
    if (op == "!-") return x != y;
    return false;
}

// A flag of true settles it without reading the statistic. Otherwise the threshold itself is
// enough: 5 wins meet a value of 5. An unknown statistic reads as -1 and fails a threshold of 0.
bool ConditionMet(const nlohmann::json& condition, const MessageStat& stat) {
    if (condition.value("ConditionMet", false)) return true;
    return stat(condition.value("prop", std::string())) >= condition.value("value", 0.0);
}

}  // namespace

// Locations, conditions and filters must all hold, and the first failure ends the test. Locations
// go first and need no statistic, so a message ruled out by place costs no query.
bool MessageRulesHold(const nlohmann::json& message, const MessageStat& stat,
                      const std::vector<std::string>& forbidden) {
    if (const nlohmann::json* locations = ArrayField(message, "locations")) {
        bool somewhere = false;
        for (const nlohmann::json& location : *locations) {
            const std::string to = location.value("to", std::string());
            // One permitted destination is enough; "from" plays no part. If only "shop" is
            // forbidden, a message for "shop" and "any" passes, because "any" is compared as a
            // name like the rest.
            if (std::find(forbidden.begin(), forbidden.end(), to) == forbidden.end()) somewhere = true;
        }
        if (!somewhere) return false;  // [] and only forbidden places: never shown
    }
    // Every condition must be met, so an absent or empty list holds.
    if (const nlohmann::json* conditions = ArrayField(message, "conditions")) {
        for (const nlohmann::json& condition : *conditions) {
            if (!ConditionMet(condition, stat)) return false;
        }
    }
    if (const nlohmann::json* filters = ArrayField(message, "filters")) {
        for (const nlohmann::json& filter : *filters) {
            // A filter without an operator gives an empty text, which Holds answers with false, so
            // the message is held back.
            if (!Holds(stat(filter.value("prop", std::string())), filter.value("op", std::string()),
                       filter.value("value", 0.0)))
                return false;
        }
    }
    return true;
}

// Sets the flag in place, so callers pass the copy meant for the reply and not the shared message.
// Conditions that are not met stay as they are.
void MarkMetConditions(nlohmann::json& message, const MessageStat& stat) {
    auto conditions = message.find("conditions");
    if (conditions == message.end() || !conditions->is_array()) return;
    for (nlohmann::json& condition : *conditions) {
        if (condition.is_object() && ConditionMet(condition, stat)) condition["ConditionMet"] = true;
    }
}

// Takes 8 random bytes and writes them in hex after "msg-", using only characters that IsIdText
// accepts.
std::string NewMessageGuid() {
    unsigned char bytes[8];
    // RAND_bytes reports success with 1. On failure the buffer cannot be relied on, so no id is
    // made from it.
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
    return "msg-" + Common::ToHex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// ---- the store's messages --------------------------------------------------------------

MessageLimits MessageService::Limits() const {
    // staticFiles points into the data held by _players and is not a copy, so the limits are meant
    // for use during one call.
    MessageLimits limits;
    limits.maxRewardAmount = _players.Data().rules.messageRewardMax;
    limits.staticFiles = &_players.Data().staticFiles;
    return limits;
}

json MessageService::PlayerMessages(SqlSession& s, const std::string& uid) {
    json list = json::array();
    // Collects the ids of the file's messages while copying them, for the test against the stored
    // rows below.
    std::set<std::string> fileIds;
    for (const json& message : _players.Data().messages) {
        fileIds.insert(GuidOf(message));
        list.push_back(message);
    }
    // A row with a NULL uid is for every player. Ordering by id keeps the stored messages in the
    // order they were added.
    SqlRows rows = s.Exec(
        "SELECT guid, message FROM operator_messages WHERE removed_ms IS NULL AND (uid IS NULL OR uid = ?) "
        "ORDER BY id",
        {uid});
    for (size_t r = 0; r < rows.size(); ++r) {
        // The file's message of the same id wins: its records are the ones the player has.
        if (fileIds.count(rows.Text(r, 0))) continue;
        json message = json::parse(rows.Text(r, 1), nullptr, false);
        if (!message.is_object()) {
            // One unreadable row costs only that message; the rest of the list still reaches the
            // player. The log line names the id and not the content.
            _players.Log("stored message " + rows.Text(r, 0) + " cannot be read; left out");
            continue;
        }
        list.push_back(std::move(message));
    }
    return list;
}

// Looks in the same order as PlayerMessages, the file first, so an id means the same message in a
// list and in a lookup.
std::optional<json> MessageService::FindMessage(SqlSession& s, const std::string& uid,
                                               const std::string& guid) {
    for (const json& message : _players.Data().messages) {
        if (GuidOf(message) == guid) return message;
    }
    // The uid test makes a message for another player look the same as one that does not exist.
    SqlRows rows = s.Exec(
        "SELECT message FROM operator_messages WHERE guid = ? AND removed_ms IS NULL AND (uid IS NULL OR uid "
        "= ?)",
        {guid, uid});
    if (rows.empty()) return std::nullopt;
    json message = json::parse(rows.Text(), nullptr, false);
    if (!message.is_object()) return std::nullopt;
    return message;
}

// Everything that needs no database is checked before the run; whether the id is free in the store
// is asked inside it, together with the insert.
Outcome MessageService::Add(json message, const std::string& uid, int64_t nowMs) {
    // An id is made only when the key is absent: a null or empty guid stays and is refused by the
    // check. The object test matters because indexing a null value would turn it into an object.
    if (message.is_object() && !message.contains("guid")) message["guid"] = NewMessageGuid();
    MessageLimits limits = Limits();
    if (std::string problem = CheckMessage(message, limits); !problem.empty())
        return Outcome::Fail(Outcome::Kind::BadRequest, problem);
    // An empty UID passes and means every player.
    bool plainUid = uid.size() <= kMaxIdLength;
    for (unsigned char c : uid) plainUid = plainUid && c >= 0x20 && c != 0x7f;
    if (!plainUid)
        return Outcome::Fail(Outcome::Kind::BadRequest,
                             "uid: must be a player's UID (at most 128 characters, no control characters)");
    const std::string guid = GuidOf(message);
    for (const json& file : _players.Data().messages) {
        if (GuidOf(file) == guid)
            return Outcome::Fail(Outcome::Kind::Refused,
                                 "guid: the messages file already has a message \"" + guid + "\"");
    }
    return _players.Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        // An id is never used twice, not even after its message was removed: the players'
        // seen, clicked and claimed records belong to the one message that had it.
        SqlRows taken = s.Exec("SELECT removed_ms FROM operator_messages WHERE guid = ?", {guid});
        if (!taken.empty()) {
            return Outcome::Fail(Outcome::Kind::Refused,
                                 taken.IsNull(0, 0) ? "guid: the store already has a message \"" + guid + "\""
                                                    : "guid: \"" + guid +
                                                          "\" belonged to a removed message; give "
                                                          "the new one an id of its own");
        }
        // An empty uid is stored as NULL, the value the player queries look for in a message for
        // everyone.
        s.Exec("INSERT INTO operator_messages(guid, uid, message, created_ms) VALUES(?,?,?,?)",
               {guid, uid.empty() ? SqlValue(nullptr) : SqlValue(uid), message.dump(), nowMs});
        json body = {{"guid", guid}, {"uid", uid.empty() ? json(nullptr) : json(uid)}};
        // Only information for the operator: a message for a UID not in players is stored all the
        // same. A message for everyone reports true without a query.
        body["knownPlayer"] = uid.empty() || !s.Exec("SELECT 1 FROM players WHERE uid = ?", {uid}).empty();
        return Outcome::Success(std::move(body));
    });
}

Outcome MessageService::List() {
    return _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        std::unordered_map<std::string, std::array<int64_t, 3>> counts;
        // Counts players, not events: someone who saw a message four times adds 1 to its seen
        // figure.
        SqlRows tallies = s.Exec(
            "SELECT guid, SUM(CASE WHEN seen > 0 THEN 1 ELSE 0 END), SUM(CASE WHEN clicked > 0 THEN 1 ELSE 0 "
            "END), "
            "SUM(CASE WHEN reward_claimed > 0 THEN 1 ELSE 0 END) FROM message_state GROUP BY guid");
        for (size_t r = 0; r < tallies.size(); ++r)
            counts[tallies.Text(r, 0)] = {tallies.Int(r, 1), tallies.Int(r, 2), tallies.Int(r, 3)};
        // Builds the entry for both sources, so they have the same fields. A message without a
        // tally gets zeros.
        auto entry = [&](const json& message, const std::string& source, const json& uid, int64_t createdMs) {
            std::string guid = GuidOf(message);
            auto count = counts.find(guid);
            std::array<int64_t, 3> c = count == counts.end() ? std::array<int64_t, 3>{} : count->second;
            return json{{"guid", guid},
                        {"source", source},
                        {"uid", uid},
                        {"type", ActionTypeOf(message)},
                        {"priority", message.value("priority", json(0))},
                        {"createdMs", createdMs},
                        {"seen", c[0]},
                        {"clicked", c[1]},
                        {"claimed", c[2]},
                        {"message", message}};
        };
        json list = json::array();
        // The file's messages are for everyone and carry no creation time, hence the null uid and
        // the 0.
        for (const json& message : _players.Data().messages) list.push_back(entry(message, "file", nullptr, 0));
        SqlRows rows = s.Exec(
            "SELECT guid, uid, message, created_ms FROM operator_messages WHERE removed_ms IS NULL ORDER BY "
            "id");
        for (size_t r = 0; r < rows.size(); ++r) {
            json message = json::parse(rows.Text(r, 2), nullptr, false);
            // Unlike PlayerMessages, which leaves an unreadable row out, this shows it with its
            // guid alone, so the operator can see it and remove it. The entry needs an object to
            // read fields from.
            if (!message.is_object()) message = json{{"guid", rows.Text(r, 0)}};
            list.push_back(entry(message, "store", rows.IsNull(r, 1) ? json(nullptr) : json(rows.Text(r, 1)),
                                 rows.Int(r, 3)));
        }
        return Outcome::Success(std::move(list));
    });
}

// Does not ask whether the message exists: an unknown id gives an empty list, and a removed
// message still shows its records.
Outcome MessageService::Records(const std::string& guid) {
    return _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        SqlRows rows =
            s.Exec("SELECT uid, seen, clicked, reward_claimed FROM message_state WHERE guid = ? ORDER BY uid",
                   {guid});
        json list = json::array();
        for (size_t r = 0; r < rows.size(); ++r) {
            list.push_back({{"uid", rows.Text(r, 0)},
                            {"seen", rows.Int(r, 1)},
                            {"clicked", rows.Int(r, 2)},
                            {"rewardClaimed", rows.Int(r, 3) != 0}});
        }
        return Outcome::Success(std::move(list));
    });
}

// Refuses the file's messages first, since marking a stored row could not take those off the
// players' lists.
Outcome MessageService::Remove(const std::string& guid, int64_t nowMs) {
    for (const json& file : _players.Data().messages) {
        if (GuidOf(file) == guid)
            return Outcome::Fail(
                Outcome::Kind::Refused,
                "\"" + guid + "\" is a message of the messages file: take it out of the file");
    }
    return _players.Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        // Marks the row instead of deleting it, so Add still finds the id in use. The removed_ms
        // test keeps the first removal time: a second call changes no row and is answered with
        // NotFound.
        SqlRows changed =
            s.Exec("UPDATE operator_messages SET removed_ms = ? WHERE guid = ? AND removed_ms IS NULL",
                   {nowMs, guid});
        if (changed.changes == 0)
            return Outcome::Fail(Outcome::Kind::NotFound, "the store has no message \"" + guid + "\"");
        return Outcome::Success(json{{"guid", guid}});
    });
}

}  // namespace Torvan::Server
