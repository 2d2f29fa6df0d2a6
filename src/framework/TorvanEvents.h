#pragma once
// Analytics events: TorvanEvents stamps each event with the device and account information,
// hands it to its listeners (the backend sender among them) and keeps the player's current
// and previous location, telling transition listeners when it changes. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/Json.h"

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

class TorvanEvents {
public:
    using EventCallback = std::function<void(const EventData&)>;
    using TransitionCallback = std::function<void(const OptText& to, const OptText& from)>;
    using ListenerId = uint64_t;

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

    // Listeners. Passing an identity keeps a listener from being added twice (and allows
    // removal by it); the returned id removes it too.
    static ListenerId Subscribe(EventCallback callback, const void* identity = nullptr);
    static void Unsubscribe(ListenerId id);
    static void Unsubscribe(const void* identity);
    static ListenerId SubscribeToTransition(TransitionCallback callback, const void* identity = nullptr);
    static void UnsubscribeToTransition(ListenerId id);
    static void UnsubscribeToTransition(const void* identity);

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

    static void ResetForTests();

private:
    template <class Callback>
    struct Listener {
        ListenerId id;
        const void* identity;
        Callback callback;
    };
    static void Fire(const EventData& data);
    static void CallTransitionListeners(const OptText& to, const OptText& from);

    static inline std::vector<Listener<EventCallback>> _onEventFiredListeners;
    static inline std::vector<Listener<TransitionCallback>> _onTrasnsitionListeners;
    static inline std::optional<DeviceInfo> _deviceInfo;
    static inline std::optional<AccountInfo> _accountInfo;
    static inline int _sessionCount = 0;
    static inline OptText _lastRecordedLocation;
    static inline OptText _previousRecordedLocation;
    static inline std::vector<OptText> _allLocations;
    static inline ListenerId _nextId = 0;
};

}  // namespace Torvan
