#pragma once
// Analytics events: TorvanEvents stamps each event with the device and account information,
// hands it to its listeners (the backend sender among them) and keeps the player's current
// and previous location, telling transition listeners when it changes. Main thread only.
// A listener that throws is logged ("Error on event fired: ...") and the others still run.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/Record.h"
#include "runtime/Hub.h"

namespace Torvan {

struct DeviceInfo {
    std::string Idfa;
    std::string Model;
    std::string OS;
    // Model and OS from the platform, now.
    static DeviceInfo Make(const std::string& idfa);
};

struct AccountInfo {
    std::string UID;
    std::string DBID;
    std::string Country;
};

// The record sent to the backend (keys and order as the backend reads them).
struct EventData {
    std::string UID;
    std::string DBID;
    std::string gameName;
    std::string sessionID;
    std::string version;
    std::string IDFA;
    std::string deviceModel;
    std::string os;
    std::string country;
    std::optional<std::string> location;
    float numberInfo = 0;
    float numberInfo2 = 0;
    std::optional<std::string> eventDescription;
    std::optional<std::string> eventDescription2;
    std::optional<std::string> eventDescription3;
    TORVAN_RECORD(EventData, UID, DBID, gameName, sessionID, version, IDFA, deviceModel, os, country, location,
                  numberInfo, numberInfo2, eventDescription, eventDescription2, eventDescription3)
};

struct EventDataBatch {
    std::vector<EventData> events;
    TORVAN_RECORD(EventDataBatch, events)
};

using OptText = std::optional<std::string>;

namespace detail {
// How the event hubs log a listener that threw.
void ReportEventFailure(const char* what);
void ReportTransitionFailure(const char* what);
}  // namespace detail

class TorvanEvents {
public:
    using EventCallback = std::function<void(const EventData&)>;
    using TransitionCallback = std::function<void(const OptText& to, const OptText& from)>;

    static void InitUserInfo();
    static void SetDeviceInfo(const std::string& idfa);
    // Absent values: the device's unique id, the stored "Country", the stored "DBID".
    static void SetAccountInfo(const OptText& uid, const OptText& country, const OptText& dbid);
    static void Set(const std::optional<DeviceInfo>& deviceInfo, const std::optional<AccountInfo>& accountInfo = {},
                    std::optional<int> sessionCount = {});

    static const std::optional<AccountInfo>& GetAccountInfo() { return _accountInfo; }
    static const std::optional<DeviceInfo>& GetDeviceInfo() { return _deviceInfo; }
    static const OptText& LastRecordedLocation() { return _lastRecordedLocation; }
    static const OptText& PreviousLocation() { return _previousRecordedLocation; }
    static const std::vector<OptText>& AllRecordedLocastions() { return _allLocations; }

    // Every event, stamped, and every change of location (to, from). Listeners that must go
    // before the end of the run connect (Connect, or a component's Listen); passing an identity
    // to Connect or Add keeps a listener from being added twice.
    static inline Runtime::Signal<const EventData&> OnEventFired{"TorvanEvents.OnEventFired", false,
                                                                 &detail::ReportEventFailure};
    static inline Runtime::Signal<const OptText&, const OptText&> OnTransition{
        "TorvanEvents.OnTransition", false, &detail::ReportTransitionFailure};

    // Listeners for the rest of the run (until the hubs are reset). A listener with the identity
    // of one already subscribed is not added again.
    static void Subscribe(EventCallback callback, const void* identity = nullptr);
    static void SubscribeToTransition(TransitionCallback callback, const void* identity = nullptr);

    static void RecordEvent(const OptText& location, const OptText& description, std::optional<float> numberInfo = {},
                            const OptText& description2 = {}, std::optional<float> numberInfo2 = {},
                            const OptText& description3 = {}, const OptText& UIDOverride = {});
    static void RecordEvent(const EventData& data);
    static void RecordEventFromCurrentLocation(const OptText& description, std::optional<float> numberInfo = {},
                                               const OptText& description2 = {},
                                               std::optional<float> numberInfo2 = {},
                                               const OptText& description3 = {}, const OptText& UIDOverride = {});
    static void RecordTransition(const OptText& newLocation);
    static void RecordBackTransition();

    // Forgets the device, account, session and locations (the listeners are hubs: ResetHubs).
    static void ResetForTests();

private:
    static void Fire(const EventData& data);

    static inline std::optional<DeviceInfo> _deviceInfo;
    static inline std::optional<AccountInfo> _accountInfo;
    static inline int _sessionCount = 0;
    static inline OptText _lastRecordedLocation;
    static inline OptText _previousRecordedLocation;
    static inline std::vector<OptText> _allLocations;
};

}  // namespace Torvan
