/*
 * Decides whether an analytics event leaves for the cloud function at once or waits in a batch,
 * and mirrors the waiting batch in local storage. Init hooks up the handlers; events then enter
 * through RecordEvent, which follows the settings stored by OnSettingsRetrieved. With batching on,
 * they leave through SendBatchedEvents, set off by a listed event or by FixedTick. One storage key
 * serves both last run's leftovers and the current batch, so SendCachedEvents has to run before
 * AddToBatch may write to it.
 */
#include "framework/TorvanAWS.h"

#include <algorithm>

#include "framework/Debug.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanCommonPrefs.h"

namespace Torvan {

namespace {
constexpr const char* kBatchedEventsKey = "BatchedEvents";
// Identity of the event subscription, so that a second Init does not subscribe twice.
char kEventIdentity;
}  // namespace

void TorvanAWS::Init(const std::string& defaultRegionKey) {
    _regionKey = defaultRegionKey;
    TorvanCommon::GetGameSettings(&TorvanAWS::OnSettingsRetrieved);
    TorvanCommon::GetGameConfig(&TorvanAWS::OnConfigRetrieved);
    TorvanCommon::GetGameLoaded(&TorvanAWS::OnAppEntry);
    TorvanEvents::Subscribe(&TorvanAWS::RecordEvent, &kEventIdentity);
}

void TorvanAWS::OverrideLambdas(const std::optional<std::string>& recordEvent,
                                const std::optional<std::string>& initChecks) {
    if (recordEvent) _recordEventLambda = *recordEvent;
    if (initChecks) _initChecksLambda = *initChecks;
}

// Settings without a readable awsEventSettings clear the old ones, so later events go out one by
// one; last run's events are still sent.
void TorvanAWS::OnSettingsRetrieved(const std::string& text) {
    auto parsed = Json::Parse<ConfigWrapper_EventSettings>(text);
    if (!parsed.Ok()) {
        Debug::Log("[TorvanAWS] awsEventSettings could not be read: " + parsed.Error(), LogLevel::Error);
    }
    const auto settings = parsed.ValueOr(std::nullopt);
    _eventSettings = settings ? settings->awsEventSettings : std::nullopt;
    // Comes before CheckImmediateSend because SendBatchedEvents, while cached events are pending,
    // sends only those and leaves the current batch waiting.
    SendCachedEvents();
    CheckImmediateSend();
}

void TorvanAWS::OnConfigRetrieved(const std::string& text) {
    const auto parsed = Json::Parse<ConfigWrapper_QualifierSettings>(text).ValueOr(std::nullopt);
    _qualifier = parsed ? parsed->awsQualifier : std::nullopt;
}

void TorvanAWS::OnAppEntry(bool loaded) {
    if (!loaded) return;
    if (TorvanCommonPrefs::FirstLaunch()) TorvanCommonPrefs::SetFirstLaunch(false);
    TorvanEvents::RecordEvent(std::string("Lobby"), std::string("Lobby_Ready"));
}

bool TorvanAWS::IsImmediate(const EventData& data) {
    // Without settings or a description nothing is immediate. The comparison is exact: a listed
    // "Purchase" does not match "purchase".
    if (!_eventSettings || !data.eventDescription) return false;
    const auto& list = _eventSettings->immediateSendEvents;
    return std::find(list.begin(), list.end(), *data.eventDescription) != list.end();
}

void TorvanAWS::RecordEvent(const EventData& data) {
    if (_eventSettings && _eventSettings->batchEvents) {
        AddToBatch(data);
        // The event is already in the batch here, so it leaves together with those queued before
        // it, in order of arrival.
        if (IsImmediate(data)) SendBatchedEvents();
        return;
    }
    Send(Json::ToValue(data));
}

void TorvanAWS::Send(const Json::Value& payload) {
    TorvanCommon::CallServerWithoutBasePayload(ServerRequestType::AWS, _recordEventLambda, payload,
                                               _qualifier);
}

void TorvanAWS::AddToBatch(const EventData& data) {
    _batchedEvents.push_back(data);
    // Until last run's events are out, the new ones stay in memory so as not to overwrite them.
    if (_hasSentCachedEvents) SaveBatch();
}

void TorvanAWS::SaveBatch() { Prefs::SetString(kBatchedEventsKey, Json::Write(_batchedEvents)); }

void TorvanAWS::SendCachedEvents() {
    std::string text = Prefs::GetString(kBatchedEventsKey);
    if (!text.empty()) {
        auto cached = Json::Parse<std::vector<EventData>>(text);
        if (!cached.Ok() || !*cached) {
            // Unreadable (for example written by an older format): it cannot be sent, so drop it.
            Debug::Log("[TorvanAWS] Discarding cached events that cannot be read: " + cached.Error(), LogLevel::Error);
        } else if (!(*cached)->empty()) {
            Debug::Log("Sending Cached Events", LogLevel::Message);
            EventDataBatch batch{std::move(**cached)};
            Send(Json::ToValue(batch));
        }
        // Must come before the SaveBatch below: both use the same key, and deleting afterwards
        // would erase the new run's events.
        Prefs::DeleteKey(kBatchedEventsKey);
    }
    _hasSentCachedEvents = true;
    if (!_batchedEvents.empty()) SaveBatch();
}

void TorvanAWS::SendBatchedEvents() {
    if (!_hasSentCachedEvents) {
        Debug::Log("Cached events from last session have not been sent off, Sending that off first",
                   LogLevel::Message);
        SendCachedEvents();
        return;
    }
    if (_batchedEvents.empty()) {
        Debug::Log("No Events recorded", LogLevel::Message);
        return;
    }
    EventDataBatch batch{std::move(_batchedEvents)};
    // A moved-from vector has no guaranteed content, so the clear makes sure no event stays behind
    // to be sent twice.
    _batchedEvents.clear();
    Debug::Log("Sending Batched Events", LogLevel::Message);
    Send(Json::ToValue(batch));
    // The stored copy mirrors the batch just handed over; left in place, it would be sent again at
    // the next start.
    Prefs::DeleteKey(kBatchedEventsKey);
}

void TorvanAWS::CheckImmediateSend() {
    for (const auto& data : _batchedEvents) {
        if (IsImmediate(data)) {
            Debug::Log("Found matching case: " + *data.eventDescription + ", sending events immediately",
                       LogLevel::Message);
            // One send empties the vector this loop walks, including the event `data` refers to,
            // so the loop must end here.
            SendBatchedEvents();
            _lastSendTime = Now();
            return;
        }
    }
}

void TorvanAWS::FixedTick() {
    if (!_eventSettings) return;
    using Seconds = std::chrono::duration<double>;
    double elapsed = std::chrono::duration_cast<Seconds>(Now() - _lastSendTime).count();
    // The interval is in seconds: with 30, a tick 29.9 s after the last send does nothing and one
    // at 30 s sends. The timer restarts even if the batch was empty.
    if (elapsed >= static_cast<double>(_eventSettings->sendInterval)) {
        SendBatchedEvents();
        _lastSendTime = Now();
    }
}

// Leaves Now alone, so a test that replaced the clock has to restore it.
void TorvanAWS::ResetForTests() {
    UserInitChecksComplete = false;
    _regionKey.clear();
    _initChecksLambda = "Framework-InitChecks";
    _recordEventLambda = "Framework-RecordEventBatch";
    _qualifier.reset();
    _eventSettings.reset();
    _batchedEvents.clear();
    _hasSentCachedEvents = false;
    _lastSendTime = MinDateTime;
}

namespace {
// Tests start from the state of a fresh start (Runtime::ResetStaticState).
const Runtime::StaticStateReset g_stateReset{&TorvanAWS::ResetForTests};
}  // namespace

}  // namespace Torvan
