#pragma once
// TorvanAWS: ships analytics events to the backend's record-event cloud function, one by one
// until the game settings say otherwise, or in batches. The unsent batch survives a restart in
// local storage ("BatchedEvents") and goes out when the next run's settings arrive.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/Account.h"
#include "framework/Json.h"
#include "framework/Prefs.h"
#include "framework/TorvanEvents.h"
#include "runtime/Hub.h"

namespace Torvan {

struct AWSEventSettings {
    bool batchEvents = false;
    int sendInterval = 0;
    std::vector<std::string> immediateSendEvents;
    TORVAN_RECORD(AWSEventSettings, batchEvents, sendInterval, immediateSendEvents)
};

struct ConfigWrapper_EventSettings {
    std::optional<AWSEventSettings> awsEventSettings;
    TORVAN_RECORD(ConfigWrapper_EventSettings, awsEventSettings)
};

struct ConfigWrapper_QualifierSettings {
    std::optional<std::string> awsQualifier;
    TORVAN_RECORD(ConfigWrapper_QualifierSettings, awsQualifier)
};

class TorvanAWS {
public:
    static inline Runtime::Signal<Account::LoginType> OnLoginComplete{"TorvanAWS.OnLoginComplete"};
    static inline bool UserInitChecksComplete = false;

    // Subscribes to the settings, the configuration, loading-complete and the event stream.
    static void Init(const std::string& defaultRegionKey);
    static void OverrideLambdas(const std::optional<std::string>& recordEvent,
                                const std::optional<std::string>& initChecks);
    static void SendBatchedEvents();
    // The periodic send, run on every fixed-rate tick by the cloud function client.
    static void FixedTick();

    static const std::optional<AWSEventSettings>& EventSettings() { return _eventSettings; }
    static DateTime LastSendTime() { return _lastSendTime; }
    static void SetLastSendTime(DateTime time) { _lastSendTime = time; }
    static const std::string& RecordEventLambda() { return _recordEventLambda; }
    static const std::string& InitChecksLambda() { return _initChecksLambda; }
    static const std::string& RegionKey() { return _regionKey; }
    static const std::vector<EventData>& BatchedEvents() { return _batchedEvents; }

    // The clock (UTC); tests step it.
    static inline std::function<DateTime()> Now = [] {
        return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    };

    static void ResetForTests();

private:
    static void OnSettingsRetrieved(const std::string& text);
    static void OnConfigRetrieved(const std::string& text);
    static void OnAppEntry(bool loaded);
    static void RecordEvent(const EventData& data);
    static void AddToBatch(const EventData& data);
    static void SaveBatch();
    static void SendCachedEvents();
    static void CheckImmediateSend();
    static bool IsImmediate(const EventData& data);
    static void Send(const Json::Value& payload);

    static inline std::string _regionKey;
    static inline std::string _initChecksLambda = "Framework-InitChecks";
    static inline std::string _recordEventLambda = "Framework-RecordEventBatch";
    static inline std::optional<std::string> _qualifier;
    static inline std::optional<AWSEventSettings> _eventSettings;
    static inline std::vector<EventData> _batchedEvents;
    static inline bool _hasSentCachedEvents = false;
    static inline DateTime _lastSendTime = MinDateTime;
};

}  // namespace Torvan
