/*
 * Serves messages to a player, records what the player does with them, pays instant rewards, and
 * stores analytics events and feedback. Each public operation runs as one function passed to
 * _players.Run; those on messages and feedback start with _players.Claim and end at once if it
 * refuses, while events are claimed by the UIDs they carry. Messages come from PlayerMessages or
 * FindMessage, are tested by MessageRulesHold against the figures of PlayerStats, and go out as
 * altered copies. The message_state table ties the calls together: the shows counted by Mark and
 * the claims recorded by ClaimInstantReward decide what ForPlayer lists next.
 */
#include "server/domain/messages/MessageService.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "server/domain/Support.h"

namespace Torvan::Server {

using nlohmann::json;

MessageService::MessageService(Players& players) : _players(players) {
    // Where the game shows no message (the game settings' forbiddenMessageLocations).
    json settings = json::parse(_players.Data().gameSettings, nullptr, false);
    // Invalid JSON does not throw here: it parses to a discarded value, fails this test and leaves
    // the list empty, so no location counts as forbidden.
    if (settings.is_object()) {
        auto forbidden = settings.find("forbiddenMessageLocations");
        if (forbidden != settings.end() && forbidden->is_array()) {
            for (const json& location : *forbidden) {
                if (location.is_string()) _forbiddenLocations.push_back(location.get<std::string>());
            }
        }
    }
}

namespace {

// Fills in the parts of a message that depend on the request, on a copy, so the message passed in
// stays as it was. With imageBase B, "{base}/static/a.png" becomes "B/static/a.png".
json PrepareMessage(const json& message, int64_t seen, const std::string& imageBase) {
    json copy = message;
    // contains() comes before each index because operator[] on a non-const object would add a
    // missing key as null, and the player would receive it.
    if (copy.contains("info") && copy["info"].is_object() && copy["info"].contains("imageURL") &&
        copy["info"]["imageURL"].is_string()) {
        std::string url = copy["info"]["imageURL"].get<std::string>();
        ReplaceAll(url, "{base}", imageBase);
        copy["info"]["imageURL"] = url;
    }
    if (copy.contains("recurringConditions") && copy["recurringConditions"].is_object()) {
        // The stored count replaces any "seen" written in the message itself. A message without
        // recurringConditions carries no count.
        copy["recurringConditions"]["seen"] = seen;
    }
    return copy;
}

// Gives an empty text when info or clickAction is absent or not an object. A result of "Reward"
// therefore proves that both levels exist, which ClaimInstantReward relies on when it indexes
// them.
std::string ActionType(const json& message) {
    auto info = message.find("info");
    if (info == message.end() || !info->is_object()) return {};
    auto action = info->find("clickAction");
    if (action == info->end() || !action->is_object()) return {};
    return JsonText(*action, "type");
}

}  // namespace

// Runs no query itself but returns a function that queries on demand. That function holds `s` by
// reference, so it must not outlive the session, and shares its cache through the pointer, so
// copies of it reuse the same figures.
MessageStat MessageService::PlayerStats(SqlSession& s, const std::string& uid) {
    // Read once each, when a message's rules first ask for it.
    auto cache = std::make_shared<std::map<std::string, double>>();
    return [&s, uid, cache](const std::string& prop) -> double {
        // Compares names without regard to case. The length test must come first, because
        // std::equal reads as many characters of `name` as `prop` has.
        auto known = [&](const char* name) {
            return prop.size() == std::strlen(name) &&
                   std::equal(prop.begin(), prop.end(), name, [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                   });
        };
        const char* query = nullptr;
        if (known("levelReached")) {
            query = "SELECT level_reached FROM players WHERE uid=?";
        } else if (known("levelsWon")) {
            query = "SELECT COUNT(*) FROM ledger WHERE uid=? AND kind='win'";
        } else if (known("withdrawals")) {
            query = "SELECT COUNT(*) FROM payouts WHERE uid=? AND status='paid'";
        } else {
            // With -1 a condition whose threshold is 0 is not met, while a filter "< 5" holds.
            return -1;  // not known here: what the game reads while its statistics are off
        }
        // The key is the query's text, so "levelsWon" and "LEVELSWON" share one entry and cost one
        // query.
        auto at = cache->find(query);
        if (at == cache->end()) {
            SqlRows row = s.Exec(query, {uid});
            // The COUNT queries return a row even when nothing matches, which gives 0. Only the
            // players query can come back empty, and that reads as -1, like an unknown statistic.
            at = cache->emplace(query, row.empty() ? -1.0 : static_cast<double>(row.Int())).first;
        }
        return at->second;
    };
}

Outcome MessageService::ForPlayer(const std::string& uid, const std::string& identity,
                                  const std::string& imageBase, int64_t nowMs) {
    return _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        if (auto refused = _players.Claim(s, uid, identity, nowMs)) return *refused;
        const MessageStat stat = PlayerStats(s, uid);
        // All of the player's records are read in one query and looked up by guid in the loop. A
        // message with no record counts as never seen and not claimed.
        std::unordered_map<std::string, std::pair<int64_t, bool>> states;
        SqlRows rows = s.Exec("SELECT guid, seen, reward_claimed FROM message_state WHERE uid=?", {uid});
        for (size_t r = 0; r < rows.size(); ++r)
            states[rows.Text(r, 0)] = {rows.Int(r, 1), rows.Int(r, 2) != 0};
        json list = json::array();
        for (const json& message : PlayerMessages(s, uid)) {
            std::string guid = JsonText(message, "guid");
            auto state = states.find(guid);
            int64_t seen = state == states.end() ? 0 : state->second.first;
            bool claimed = state != states.end() && state->second.second;
            const json* recurring =
                message.contains("recurringConditions") && message["recurringConditions"].is_object()
                    ? &message["recurringConditions"]
                    : nullptr;
            // Without recurringConditions, or without a maxTimesToShow in it, the limit is 1, so a
            // single recorded show ends the message. With a limit of 3, a seen count of 2 still
            // lists it and 3 drops it.
            int64_t maxShows = recurring ? recurring->value("maxTimesToShow", 1) : 1;
            if (claimed || seen >= maxShows) continue;  // done with for this player
            // Only what the game would show this player: the rules' statistics are the backend's.
            if (!MessageRulesHold(message, stat, _forbiddenLocations)) continue;
            list.push_back(PrepareMessage(message, seen, imageBase));
            // Works on the copy in the list. The rules have just held and the statistics are
            // cached, so the conditions are judged on the same figures as a moment ago.
            MarkMetConditions(list.back(), stat);
        }
        return Outcome::Success({{"messages", std::move(list)}});
    });
}

// Applies the rules as ForPlayer does but not the show limit or the claimed mark, so a message
// already used up can still be fetched by its id. An unknown id and a message ruled out get the
// same answer.
Outcome MessageService::ByGuid(const std::string& uid, const std::string& identity, const std::string& guid,
                               const std::string& imageBase, int64_t nowMs) {
    return _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        if (auto refused = _players.Claim(s, uid, identity, nowMs)) return *refused;
        std::optional<json> message = FindMessage(s, uid, guid);
        const MessageStat stat = PlayerStats(s, uid);
        // The game shows a message fetched by id whatever its rules: one they keep from this
        // player is not given.
        if (!message || !MessageRulesHold(*message, stat, _forbiddenLocations))
            return Refused("Message not found: " + guid);
        SqlRows state = s.Exec("SELECT seen FROM message_state WHERE uid=? AND guid=?", {uid, guid});
        int64_t seen = state.empty() ? 0 : state.Int();
        json prepared = PrepareMessage(*message, seen, imageBase);
        MarkMetConditions(prepared, stat);
        // The reply has the shape of ForPlayer's, a "messages" array, here with one element.
        return Outcome::Success({{"messages", json::array({std::move(prepared)})}});
    });
}

// Adds one to a counter with an upsert: the first call inserts the row with 1 and later calls
// raise it, so three shows leave seen at 3. That number is what ForPlayer compares with
// maxTimesToShow.
Outcome MessageService::Mark(const std::string& uid, const std::string& identity, const std::string& guid,
                             bool clicked, int64_t nowMs) {
    return _players.Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        if (auto refused = _players.Claim(s, uid, identity, nowMs)) return *refused;
        // Keeps records from being made for ids this player has no message for. The message's
        // rules are not tested here.
        if (!FindMessage(s, uid, guid)) return Refused("Message not found: " + guid);
        s.Exec(clicked ? "INSERT INTO message_state(uid, guid, clicked) VALUES(?,?,1) "
                         "ON CONFLICT(uid, guid) DO UPDATE SET clicked = message_state.clicked + 1"
                       : "INSERT INTO message_state(uid, guid, seen) VALUES(?,?,1) "
                         "ON CONFLICT(uid, guid) DO UPDATE SET seen = message_state.seen + 1",
               {uid, guid});
        return Outcome::Success(json::object());
    });
}

Outcome MessageService::ClaimInstantReward(const std::string& uid, const std::string& identity,
                                           const std::string& guid, int64_t nowMs, const SignedOnce& once) {
    return _players.Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
        if (auto refused = _players.Claim(s, uid, identity, nowMs)) return *refused;
        // An outcome from AcceptOnce is returned as it is, before the message is looked up or
        // anything is credited.
        if (auto replayed = AcceptOnce(s, once)) return *replayed;
        std::optional<json> message = FindMessage(s, uid, guid);
        // A reward is paid only for a message this player was given: its rules hold for them.
        if (!message || ActionType(*message) != "Reward" ||
            !MessageRulesHold(*message, PlayerStats(s, uid), _forbiddenLocations))
            return Refused("No instant reward for message " + guid);
        SqlRows state =
            s.Exec("SELECT reward_claimed FROM message_state WHERE uid=? AND guid=?", {uid, guid});
        // A row may exist without a claim, since Mark creates one too, so the column is tested and
        // not just the row's presence.
        if (!state.empty() && state.Int() != 0) return Refused("Reward already claimed");
        int64_t amount = 0;
        // Indexing is sound here because ActionType has returned "Reward". Amounts add up: rewards
        // of 50 and 25 pay 75.
        const json& rewards = (*message)["info"]["clickAction"].value("rewards", json::array());
        for (const json& reward : rewards) {
            if (reward.is_object()) amount += static_cast<int64_t>(JsonNumber(reward, "amount"));
        }
        // Comes before the write, so a message with nothing to pay leaves no claimed mark.
        if (amount <= 0) return Refused("No instant reward for message " + guid);
        // The mark and the credit belong to the same run and must stay together: the mark is what
        // refuses the next claim.
        s.Exec(
            "INSERT INTO message_state(uid, guid, reward_claimed) VALUES(?,?,1) "
            "ON CONFLICT(uid, guid) DO UPDATE SET reward_claimed = 1",
            {uid, guid});
        _players.Credit(s, uid, amount, "instantReward", guid, nowMs);
        return Outcome::Success(_players.WalletState(s, uid, nowMs));
    });
}

Outcome MessageService::RecordEvents(const json& events, const std::string& identity,
                                     const std::string& address, int64_t nowMs) {
    // Events are serialised once, before the run: the texts give the byte total for the limits and
    // are stored later as they are. Events of 300 and 200 bytes weigh 2 in count and 500 in bytes.
    int64_t bytes = 0;
    std::vector<std::string> data;
    data.reserve(events.size());
    for (const json& event : events) {
        data.push_back(event.dump());
        bytes += static_cast<int64_t>(data.back().size());
    }
    const Rules& rules = _players.Data().rules;
    const int64_t count = static_cast<int64_t>(events.size());
    return _players.Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        // The batch is weighed as a whole before a row is written, by count and by bytes, each for
        // the identity and the address. The first limit passed ends the test, so the later ones
        // are not consulted.
        if (Over(s, "events:" + identity, rules.eventsPerMinute.identity, kMinuteMs, nowMs, count) ||
            Over(s, "events-from:" + address, rules.eventsPerMinute.address, kMinuteMs, nowMs, count) ||
            Over(s, "event-bytes:" + identity, rules.eventBytesPerMinute.identity, kMinuteMs, nowMs, bytes) ||
            Over(s, "event-bytes-from:" + address, rules.eventBytesPerMinute.address, kMinuteMs, nowMs,
                 bytes)) {
            return Refused("Too many events; they were not recorded");
        }
        // Remembers the last UID that was accepted, so a run of events with the same UID is
        // claimed once. An event with an empty UID skips the claim.
        std::string claimed;
        for (size_t i = 0; i < events.size(); ++i) {
            const json& event = events[i];
            std::string uid = JsonText(event, "UID");
            // Only the identity's own UID (which the first event may claim, as any operation).
            if (!uid.empty() && uid != claimed) {
                if (auto refused = _players.Claim(s, uid, identity, nowMs)) return *refused;
                claimed = uid;
            }
            // data[i] is the full text of the same event, so fields without a column of their own
            // are kept too.
            s.Exec(
                "INSERT INTO events(uid, dbid, game_name, session_id, version, location, description, "
                "description2, description3, number1, number2, country, data, received_ms) "
                "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                {uid, JsonText(event, "DBID"), JsonText(event, "gameName"), JsonText(event, "sessionID"),
                 JsonText(event, "version"), JsonText(event, "location"), JsonText(event, "eventDescription"),
                 JsonText(event, "eventDescription2"), JsonText(event, "eventDescription3"),
                 JsonNumber(event, "numberInfo"), JsonNumber(event, "numberInfo2"),
                 JsonText(event, "country"), data[i], nowMs});
        }
        return Outcome::Success(json::object());
    });
}

// Expects a row that ReadFeedback has accepted, since the text is not checked again here. The
// hourly limits are measured at row.receivedMs, which the caller sets.
Outcome MessageService::RecordFeedback(const FeedbackRow& row, const std::string& address) {
    const Rules::RateLimit& limit = _players.Data().rules.feedbackPerHour;
    return _players.Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        if (auto refused = _players.Claim(s, row.uid, row.identity, row.receivedMs)) return *refused;
        if (Over(s, "feedback:" + row.identity, limit.identity, kHourMs, row.receivedMs) ||
            Over(s, "feedback-from:" + address, limit.address, kHourMs, row.receivedMs)) {
            return Refused("You have sent many messages in a short time. Please try again later");
        }
        // The player's words go in as a bound value, never into the statement.
        s.Exec(
            "INSERT INTO feedback(uid, identity_id, text, app_version, device_model, operating_system, "
            "received_ms) VALUES(?,?,?,?,?,?,?)",
            {row.uid, row.identity, row.text, row.appVersion, row.deviceModel, row.operatingSystem,
             row.receivedMs});
        return Outcome::Success(json{{"stored", true}});
    });
}

}  // namespace Torvan::Server
