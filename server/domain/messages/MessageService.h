#pragma once
// What goes between the backend and a player besides money: the messages a player is given (the
// messages file's and the operator's, their seen, clicked and claimed records, and the instant
// rewards they pay), analytics events and feedback messages, both bounded per identity and
// address and kept only for the identity's own UID.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/domain/Players.h"
#include "server/domain/identity/SignedOnce.h"
#include "server/domain/messages/Feedback.h"
#include "server/domain/messages/Messages.h"

namespace Torvan::Server {

class MessageService {
public:
    explicit MessageService(Players& players);

    // The messages the player is given (their rules holding for them on the backend's
    // statistics). imageBase replaces "{base}" in image addresses (the server's own address).
    Outcome ForPlayer(const std::string& uid, const std::string& identity, const std::string& imageBase,
                      int64_t nowMs);
    Outcome ByGuid(const std::string& uid, const std::string& identity, const std::string& guid,
                   const std::string& imageBase, int64_t nowMs);
    // Records that the message was shown, or that its action was used.
    Outcome Mark(const std::string& uid, const std::string& identity, const std::string& guid, bool clicked,
                 int64_t nowMs);
    // Pays a "Reward" message the player was given, once.
    Outcome ClaimInstantReward(const std::string& uid, const std::string& identity, const std::string& guid,
                               int64_t nowMs, const SignedOnce& once = {});

    // Operator messages in the store beside the messages file (see Messages.h). `uid` empty:
    // for every player. The message must pass the message reader (BadRequest naming the field)
    // and its id must be new to the file and the store, removed messages included (Refused), so
    // the seen, clicked and claimed records of an id belong to one message. The reply says
    // whether the UID has played on this store yet (knownPlayer).
    Outcome Add(nlohmann::json message, const std::string& uid, int64_t nowMs);
    // Every message players get, the file's first: [{guid, source ("file" or "store"), uid (null:
    // every player), type, priority, createdMs, seen, clicked, claimed, message}], the counts in
    // players.
    Outcome List();
    // One message's records per player: [{uid, seen, clicked, rewardClaimed}].
    Outcome Records(const std::string& guid);
    // Takes a stored message off every list; its records stay, and a claim of it is refused.
    // NotFound when the store has none; Refused for a message of the file.
    Outcome Remove(const std::string& guid, int64_t nowMs);

    // Each element an EventData object, sent by `identity` from `address`. An event's UID must
    // be the identity's own (claimed at first contact, as every operation does); an event
    // without one is kept without one. Bounded per identity and address (eventsPerMinute,
    // eventBytesPerMinute): past them the batch is refused.
    Outcome RecordEvents(const nlohmann::json& events, const std::string& identity,
                         const std::string& address, int64_t nowMs);
    // Keeps a checked feedback message (see Feedback.h) for the identity's own UID, bounded per
    // identity and address (feedbackPerHour).
    Outcome RecordFeedback(const FeedbackRow& row, const std::string& address);

private:
    MessageLimits Limits() const;
    // The player's statistics as message rules read them (Messages.h): levelReached, levelsWon
    // (wins credited), withdrawals (payouts paid); any other name -1. Valid within `s`.
    MessageStat PlayerStats(SqlSession& s, const std::string& uid);
    // The messages `uid` gets: the file's, then the store's for every player and for it.
    nlohmann::json PlayerMessages(SqlSession& s, const std::string& uid);
    // One of them by id.
    std::optional<nlohmann::json> FindMessage(SqlSession& s, const std::string& uid, const std::string& guid);

    Players& _players;
    std::vector<std::string> _forbiddenLocations;  // the game settings' forbiddenMessageLocations
};

}  // namespace Torvan::Server
