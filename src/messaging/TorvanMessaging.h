#pragma once
// The message rules: fetches this player's pending messages once per run, decides which one may
// show at which screen transition (its allowed transitions, priority, one-time and recurring
// thresholds on player statistics, filters, the forbidden locations of the game settings) and
// hands the chosen one to the popup controller through ShowMessage. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "messaging/MessageRecords.h"
#include "runtime/Hub.h"

namespace Torvan::Messaging {

class TorvanMessaging {
public:
    static inline const std::string InitLocationKey = "init";
    static inline const std::string AnyLocationKey = "any";
    static inline const std::string MessagesLambda = "Framework-Messages-2";

    // Raised with the message to show.
    static inline Runtime::Signal<const Message&> ShowMessage{"TorvanMessaging.ShowMessage"};

    // Once per run: listens for statistics and notification ids, stores the poll interval and
    // checks for messages when the game settings arrive. `gameTime` gives the seconds of game
    // time (the poll interval is measured in it).
    static void Init(float minTimeBetweenPolls, std::function<double()> gameTime = {});
    static void GetMessageByGUID(const std::string& guid);

    // The rules' steps, public for the popup controller and for tests.
    static void CheckForMessages();
    static void OnMessagesReceived(const std::string& error, const std::optional<UserMessage>& reply);
    static void SetupMessages();
    static void CheckShowMessageAtTransition(const std::optional<std::string>& to,
                                             const std::optional<std::string>& from);
    static void CheckForConditionsMet(const std::string& prop, float from, float to);
    static void SetMessageData(const std::string& guid);
    // Computes the current recurring thresholds of one message (see the rules).
    static void SetRecurringConditions(Message& message);
    static bool FiltersHold(const Message& message);
    static bool LocationAllows(const Message& message, const std::string& to, const std::string& from);

    static const std::vector<Message>& PendingMessages() { return _pendingMessages; }
    static bool Initialised() { return _initialised; }
    static void ResetForTests();

private:
    static bool IsForbidden(const std::optional<std::string>& location);
    static bool IsCandidate(const Message& message, const std::string& to, const std::string& from);
    static bool HasRecurringRules(const Message& message);
    static bool HasCurrentThresholds(const Message& message);

    static inline float _timeLastMessageChecked = 0;
    static inline float _minTimeBetweenPolls = 0;
    static inline std::vector<Message> _pendingMessages;
    static inline std::optional<std::vector<std::string>> _forbiddenMessageLocations;
    static inline std::string _messageDataFromNotiifcation;
    static inline bool _hasDoneInitMessageCheck = false;
    static inline bool _initialised = false;
    static inline bool _transitionListening = false;
    static inline std::function<double()> _gameTime;
    static inline std::vector<Runtime::Connection> _connections;
};

}  // namespace Torvan::Messaging
