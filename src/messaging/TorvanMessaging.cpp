/*
 * Fetches the player's messages from the server and decides which one to show when the player
 * moves between screens. Init connects the statistic and message-id events, reads the forbidden
 * locations and then polls; a good reply replaces the pending list, and recurring thresholds are
 * worked out once statistics are known. Statistic increases only mark conditions as met, while a
 * transition picks a message and passes it on through ShowMessage. A message asked for by id skips
 * that selection.
 */
#include "messaging/TorvanMessaging.h"

#include <chrono>
#include <exception>
#include <sstream>

#include "framework/Debug.h"
#include "framework/FloatExtensions.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"

namespace Torvan::Messaging {

namespace {

const char* Tag = "[Messaging] ";

void Log(const std::string& text, LogLevel level = LogLevel::Message) {
    Debug::Log(Tag + text, level);
}

// Default stream formatting keeps the log short: 25 is written as 25, where std::to_string would
// give 25.000000.
std::string Number(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// An empty list counts as met, so a message without conditions is not held back.
bool AllMet(const std::vector<MessageShowCondition>& conditions) {
    for (const auto& c : conditions) {
        if (!c.ConditionMet) return false;
    }
    return true;
}

// Counts from the first call, so the first reading is close to zero, which CheckForMessages has to
// allow for.
double SteadySeconds() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// A second call changes nothing, not even the interval or the clock. Without a gameTime the steady
// clock is used, which does not jump when the device's time is set.
void TorvanMessaging::Init(float minTimeBetweenPolls, std::function<double()> gameTime) {
    if (_initialised) return;
    _connections.push_back(TorvanCommon::OnStatValueIncreased.Connect(
        [](const std::string& prop, float from, float to) { CheckForConditionsMet(prop, from, to); }));
    _connections.push_back(
        TorvanCommon::OnMessageData.Connect([](const std::string& guid) { SetMessageData(guid); }));
    _minTimeBetweenPolls = minTimeBetweenPolls;
    _gameTime = gameTime ? std::move(gameTime) : std::function<double()>(&SteadySeconds);
    TorvanCommon::GetGameSettings(
        [](const std::string& text) {
            auto parsed = Json::Parse<ConfigWrapper_Messaging>(text);
            if (!parsed.Ok()) Log("Could not read the message settings: " + parsed.Error(), LogLevel::Warning);
            const auto settings = parsed.ValueOr(std::nullopt);
            // Unreadable settings forbid no location and do not stop the poll. The list is stored
            // first so that it is in force when messages arrive.
            _forbiddenMessageLocations = settings ? settings->forbiddenMessageLocations : std::nullopt;
            CheckForMessages();
        },
        &_pendingMessages);
    _initialised = true;
}

void TorvanMessaging::CheckForMessages() {
    try {
        _hasDoneInitMessageCheck = true;
        float now = static_cast<float>(_gameTime ? _gameTime() : SteadySeconds());
        // Zero stands for "not polled yet". With an interval of 60 and a last poll at 100, a call
        // at 130 is skipped and one at 160 polls again. The time is noted when the request is
        // sent, so a failed poll also has to wait out the interval.
        if (_timeLastMessageChecked <= 0 || now - _timeLastMessageChecked >= _minTimeBetweenPolls) {
            // A poll at time zero still counts as made.
            _timeLastMessageChecked = now > 0 ? now : 1e-6f;
            Log("Polling AWS for messages");
            TorvanCommon::CallServer(
                ServerRequestType::AWS, MessagesLambda,
                RawCallback([](const std::string& error, const std::string& text) {
                    if (!error.empty()) {
                        OnMessagesReceived(error, std::nullopt);
                        return;
                    }
                    std::string why;
                    std::vector<std::string> dropped;
                    auto reply = ReadUserMessage(text, why, dropped);
                    for (const auto& d : dropped)
                        Log("Message left out, it cannot be read: " + d, LogLevel::Warning);
                    // Entries left out do not make an error; only a reply that is unreadable as a
                    // whole does.
                    OnMessagesReceived(reply ? std::string() : "The reply cannot be read: " + why, reply);
                }));
        }
        // Outside the interval test, so a waiting id is looked up even when the poll was skipped.
        if (!_messageDataFromNotiifcation.empty()) GetMessageByGUID(_messageDataFromNotiifcation);
    } catch (const std::exception& e) {
        Log(std::string("Messages Failed to load: ") + e.what(), LogLevel::Error);
        TorvanEvents::RecordEventFromCurrentLocation("Init_Error", {}, std::string("Messaging"), {},
                                                     std::string(e.what()));
    }
}

void TorvanMessaging::OnMessagesReceived(const std::string& error, const std::optional<UserMessage>& reply) {
    if (!error.empty()) {
        Log("Error retrieveing messages: " + error);
        return;
    }
    // The whole list is replaced, including showings counted and conditions met on the device
    // since the last poll. A failed poll returns above and leaves the old list in use.
    _pendingMessages = reply ? reply->messages : std::vector<Message>{};
    if (_pendingMessages.empty()) {
        Log("No pending messages");
        return;
    }
    // Later polls come through here again; the flag keeps them from subscribing a second time,
    // which would run the check twice for one transition.
    if (!_transitionListening) {
        _transitionListening = true;
        TorvanEvents::SubscribeToTransition(
            [](const std::optional<std::string>& to, const std::optional<std::string>& from) {
                CheckShowMessageAtTransition(to, from);
            },
            &_transitionListening);
    }
    // Thresholds are derived from statistic values, so they cannot be worked out before those are
    // set.
    if (TorvanCommon::GotStats) {
        SetupMessages();
    } else {
        Log("Waiting for stats to be set");
        _connections.push_back(TorvanCommon::OnStatsSet.ConnectOnce([] { SetupMessages(); }));
    }
}

bool TorvanMessaging::HasRecurringRules(const Message& message) {
    return message.recurringConditions && !message.recurringConditions->conditions.empty();
}

bool TorvanMessaging::HasCurrentThresholds(const Message& message) {
    return message.currentRecurringConditions.has_value();
}

// Prepares each pending message and drops those whose thresholds turn out to have all passed. The
// index advances only when an entry stays, because erasing moves the next one into its place. The
// check at the end lets a message show at the current location without waiting for the player to
// move.
void TorvanMessaging::SetupMessages() {
    for (size_t i = 0; i < _pendingMessages.size();) {
        Message& message = _pendingMessages[i];
        Log("setting recurring condition on " + message.guid);
        SetRecurringConditions(message);
        if (HasRecurringRules(message) && HasCurrentThresholds(message) &&
            message.recurringConditions->seen >= message.recurringConditions->maxTimesToShow) {
            _pendingMessages.erase(_pendingMessages.begin() + static_cast<std::ptrdiff_t>(i));
            if (_pendingMessages.empty()) return;
            continue;
        }
        ++i;
    }
    CheckShowMessageAtTransition(TorvanCommon::GetCurrentLocation(), InitLocationKey);
}

// Works out, for each rule, the statistic value at which the message may show next. Without rules,
// or with the showings used up, the thresholds are cleared instead. The level is kept on the
// message and shared by its rules.
void TorvanMessaging::SetRecurringConditions(Message& message) {
    auto& recurring = message.recurringConditions;
    if (!recurring || recurring->conditions.empty() || recurring->seen >= recurring->maxTimesToShow) {
        message.currentRecurringConditions.reset();
        return;
    }
    std::optional<std::string> prefix = TorvanCommon::GetStatsSessionPrefix();
    Log("Setting up message: " + message.guid);
    std::vector<MessageShowCondition> current(recurring->conditions.size());
    for (size_t i = 0; i < recurring->conditions.size(); ++i) {
        const auto& rule = recurring->conditions[i];
        // rfind from position 0 returns 0 only when the name starts with the prefix. Without a
        // prefix every rule counts as lifetime.
        bool lifetime = !prefix || prefix->empty() || rule.prop.rfind(*prefix, 0) != 0;
        if (lifetime) {
            // A level still at zero continues from the showings so far: after two of them, the
            // third threshold is next.
            if (recurring->currentThresholdLevel == 0) recurring->currentThresholdLevel = recurring->seen;
            float a = TorvanCommon::GetCurrentStatValue(rule.prop);
            if (a >=
                rule.startsOn + (rule.repeatsEvery * static_cast<float>(recurring->maxTimesToShow) - 1)) {
                // Every threshold has passed already: never shown again.
                recurring->seen = recurring->maxTimesToShow;
                message.currentRecurringConditions = std::move(current);
                return;
            }
            // Moves past thresholds the player has already reached. With startsOn 5, repeatsEvery
            // 10 and a value of 17, t goes 5, 15, 25 and stops at level 2, so the condition waits
            // for 25.
            float t =
                rule.startsOn + rule.repeatsEvery * static_cast<float>(recurring->currentThresholdLevel);
            // A rule that does not repeat has one threshold; stepping past it would never end.
            while (a >= t && rule.repeatsEvery > 0) {
                ++recurring->currentThresholdLevel;
                t = rule.startsOn + rule.repeatsEvery * static_cast<float>(recurring->currentThresholdLevel);
            }
            current[i] = MessageShowCondition{false, rule.prop, t};
            Log("setting " + rule.prop + " next threshold to " + Number(t) + " (" + Number(a) + ")");
        } else {
            float t =
                rule.startsOn + rule.repeatsEvery * static_cast<float>(recurring->currentThresholdLevel);
            // Per-run rules do not look at the current value. A threshold of zero or less counts
            // as met at once, since no increase from zero could cross it.
            current[i] = MessageShowCondition{t <= 0, rule.prop, t};
            Log("setting " + rule.prop + " next threshold to " + Number(t) + " (0)");
        }
    }
    message.currentRecurringConditions = std::move(current);
}

// A condition is met by crossing its value: for 5, a step from 4 to 6 counts and one from 5 to 6
// does not. Once met it stays so until the thresholds are rebuilt. Nothing is shown here; the
// message waits for the next transition.
void TorvanMessaging::CheckForConditionsMet(const std::string& prop, float from, float to) {
    for (auto& message : _pendingMessages) {
        std::vector<MessageShowCondition*> matching;
        for (auto& c : message.conditions) {
            if (c.prop == prop && !c.ConditionMet) matching.push_back(&c);
        }
        if (message.currentRecurringConditions) {
            for (auto& c : *message.currentRecurringConditions) {
                if (c.prop == prop && !c.ConditionMet) matching.push_back(&c);
            }
        }
        if (matching.empty()) continue;
        Log("Matching conditions " + std::to_string(matching.size()));
        for (auto* c : matching) {
            bool met = from < c->value && to >= c->value;
            Log(std::string("condition met: ") + (met ? "True" : "False"));
            if (met) c->ConditionMet = true;
        }
    }
}

bool TorvanMessaging::IsForbidden(const std::optional<std::string>& location) {
    if (!_forbiddenMessageLocations || !location) return false;
    for (const auto& f : *_forbiddenMessageLocations) {
        if (f == *location) return true;
    }
    return false;
}

// Both ends have to match within one entry: entries for A to B and C to D do not allow A to D.
bool TorvanMessaging::LocationAllows(const Message& message, const std::string& to, const std::string& from) {
    if (!message.locations) return true;
    for (const auto& l : *message.locations) {
        if ((l.from == AnyLocationKey || l.from == from) && (l.to == AnyLocationKey || l.to == to))
            return true;
    }
    return false;
}

bool TorvanMessaging::FiltersHold(const Message& message) {
    for (const auto& filter : message.filters) {
        float v = TorvanCommon::GetCurrentStatValue(filter.prop);
        // The mean is worked out from its two totals, 30 spent in 4 purchases giving 7.5. With no
        // purchases the stored value stands, which avoids dividing by zero.
        if (filter.prop == "meanSpend") {
            float count = TorvanCommon::GetCurrentStatValue("totalPurchaseCount");
            if (count > 0) v = TorvanCommon::GetCurrentStatValue("totalMoneySpent") / count;
        }
        if (!FloatExtensions::CheckOperand(v, filter.op, filter.value)) return false;
    }
    return true;
}

bool TorvanMessaging::IsCandidate(const Message& message, const std::string& to, const std::string& from) {
    if (!AllMet(message.conditions)) return false;
    if (message.currentRecurringConditions && !AllMet(*message.currentRecurringConditions)) return false;
    // Shown as often as it may be: with thresholds or without (statistics off), a recurring
    // message counts its showings and stops at its maximum.
    if (HasRecurringRules(message) &&
        message.recurringConditions->seen >= message.recurringConditions->maxTimesToShow)
        return false;
    if (!LocationAllows(message, to, from)) return false;
    return FiltersHold(message);
}

void TorvanMessaging::CheckShowMessageAtTransition(const std::optional<std::string>& toText,
                                                   const std::optional<std::string>& fromText) {
    std::string to = toText.value_or(""), from = fromText.value_or("");
    Log("Checking show message at transition: " + from + " -> " + to);
    if (IsForbidden(toText) || !TorvanCommon::CanShowMessages) return;
    std::vector<size_t> candidates;
    for (size_t i = 0; i < _pendingMessages.size(); ++i) {
        if (IsCandidate(_pendingMessages[i], to, from)) candidates.push_back(i);
    }
    Log("Messages ready to show: " + std::to_string(candidates.size()));
    if (candidates.empty()) return;
    // The lowest priority number wins. The comparison is strict, so among equals the one earlier
    // in the list is kept: for 2, 1, 1 the second is chosen.
    size_t chosen = candidates.front();
    for (size_t i : candidates) {
        if (_pendingMessages[i].priority < _pendingMessages[chosen].priority) chosen = i;
    }
    // A copy: a listener may start another transition and change the list.
    Message shown = _pendingMessages[chosen];
    Log("showing message " + shown.guid);
    Message& message = _pendingMessages[chosen];
    // Counts this showing and moves to the next threshold. With startsOn 5 and repeatsEvery 10, a
    // message shown at 5 now waits for 15, so the next transition does not show it again.
    if (HasRecurringRules(message) && HasCurrentThresholds(message)) {
        ++message.recurringConditions->seen;
        ++message.recurringConditions->currentThresholdLevel;
        SetRecurringConditions(message);
    } else if (HasRecurringRules(message)) {
        // No thresholds to wait for (statistics off): it may show at every matching transition,
        // but no more often than its maximum.
        ++message.recurringConditions->seen;
    }
    // A recurring message with showings left stays in the list. The last showing makes
    // SetRecurringConditions clear the thresholds, so the message passes this test and is removed.
    bool conditionsMet = AllMet(message.conditions) &&
                         (!message.currentRecurringConditions || AllMet(*message.currentRecurringConditions));
    bool done = !HasRecurringRules(message) ||
                message.recurringConditions->seen >= message.recurringConditions->maxTimesToShow;
    if (conditionsMet && done)
        _pendingMessages.erase(_pendingMessages.begin() + static_cast<std::ptrdiff_t>(chosen));
    // Comes last, so a listener that starts another transition finds the showing already counted
    // and the list settled.
    ShowMessage.Invoke(shown);
}

// Shows the first message of the reply without testing conditions, locations or filters.
void TorvanMessaging::GetMessageByGUID(const std::string& guid) {
    if (guid.empty()) return;
    TorvanCommon::ShowLoading.Invoke();
    GetMessageByGUIDPayload payload;
    payload.guid = guid;
    TorvanCommon::CallServer<UserMessage>(
        ServerRequestType::AWS, MessagesLambda, payload,
        TypedCallback<UserMessage>([](const std::string& error, const std::optional<UserMessage>& reply) {
            _messageDataFromNotiifcation.clear();
            if (!error.empty() || !reply || reply->messages.empty()) {
                if (error.empty()) Log("The message asked for by id was not found");
                TorvanCommon::HideLoading.Invoke();
                return;
            }
            ShowMessage.Invoke(reply->messages.front());
        }));
}

// Before the first check, or at a forbidden location, the id is only stored, and the next
// CheckForMessages picks it up.
void TorvanMessaging::SetMessageData(const std::string& guid) {
    _messageDataFromNotiifcation = guid;
    if (_hasDoneInitMessageCheck && !IsForbidden(TorvanCommon::GetCurrentLocation())) GetMessageByGUID(guid);
}

// Clearing _initialised lets Init connect again, so the old connections are let go along with it.
void TorvanMessaging::ResetForTests() {
    _timeLastMessageChecked = 0;
    _minTimeBetweenPolls = 0;
    _pendingMessages.clear();
    _forbiddenMessageLocations.reset();
    _messageDataFromNotiifcation.clear();
    _hasDoneInitMessageCheck = false;
    _initialised = false;
    _transitionListening = false;
    _gameTime = {};
    _connections.clear();
}

namespace {
const Runtime::StaticStateReset g_reset{&TorvanMessaging::ResetForTests};
}  // namespace

}  // namespace Torvan::Messaging
