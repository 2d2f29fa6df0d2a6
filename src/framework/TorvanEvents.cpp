/*
 * Builds analytics events from static device, account and session state and raises them through
 * OnEventFired. The recording methods that take a location or description end in the long
 * RecordEvent, which updates the location history, fills in the record and hands it to Fire.
 * Transitions notify OnTransition first and then record an ordinary event. InitUserInfo or Set
 * should run before the first event, since missing information only causes a warning and leaves
 * those fields blank.
 */
#include "framework/TorvanEvents.h"

#include <algorithm>

#include "framework/Account.h"
#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "framework/TorvanCommon.h"
#include "platform/Device.h"

namespace Torvan {

DeviceInfo DeviceInfo::Make(const std::string& idfa) {
    auto& device = Platform::GetDevice();
    return DeviceInfo{idfa, device.Model(), device.OS()};
}

void TorvanEvents::InitUserInfo() {
    SetDeviceInfo("");
    SetAccountInfo(std::nullopt, std::nullopt, std::nullopt);
    // The account copies its identity from here at its first use.
    Account::SetSeedSource([] {
        // Runs when the account asks, not here, so account info set in between is picked up. With
        // no account info the seed stays default.
        Account::Seed seed;
        if (_accountInfo) seed = Account::Seed{_accountInfo->UID, _accountInfo->DBID, _accountInfo->Country};
        return seed;
    });
}

void TorvanEvents::SetDeviceInfo(const std::string& idfa) { _deviceInfo = DeviceInfo::Make(idfa); }

// Only an absent value falls back; an empty string counts as given. The country comes before the
// DBID here, the reverse of their order in AccountInfo, and the compiler cannot catch a swap.
void TorvanEvents::SetAccountInfo(const OptText& uid, const OptText& country, const OptText& dbid) {
    AccountInfo info;
    info.UID = uid ? *uid : Platform::GetDevice().UniqueId();
    info.Country = country ? *country : Prefs::GetString("Country", "");
    info.DBID = dbid ? *dbid : Prefs::GetString("DBID", "");
    _accountInfo = std::move(info);
}

void TorvanEvents::Set(const std::optional<DeviceInfo>& deviceInfo, const std::optional<AccountInfo>& accountInfo,
                       std::optional<int> sessionCount) {
    // Absent arguments leave the stored values alone, so one part can be updated without losing
    // the others.
    if (deviceInfo) _deviceInfo = deviceInfo;
    if (accountInfo) _accountInfo = accountInfo;
    if (sessionCount) _sessionCount = *sessionCount;
}

void TorvanEvents::Subscribe(EventCallback callback, const void* identity) {
    OnEventFired.Add(std::move(callback), identity);
}

void TorvanEvents::SubscribeToTransition(TransitionCallback callback, const void* identity) {
    OnTransition.Add(std::move(callback), identity);
}

void detail::ReportEventFailure(const char* what) {
    // A null text is replaced first, because appending a null pointer to a std::string is
    // undefined.
    Debug::Log(std::string("Error on event fired: ") + (what ? what : "unknown error"), LogLevel::Error);
}

void detail::ReportTransitionFailure(const char* what) {
    Debug::Log(std::string("Error on transition event fired: ") + (what ? what : "unknown error"),
               LogLevel::Error);
}

void TorvanEvents::RecordEvent(const OptText& location, const OptText& description, std::optional<float> numberInfo,
                               const OptText& description2, std::optional<float> numberInfo2,
                               const OptText& description3, const OptText& UIDOverride) {
    // Only a real change moves the history: after A, B, B the last location is B and the previous
    // one is still A. An event without a location changes neither.
    if (location && location != _lastRecordedLocation) {
        _previousRecordedLocation = _lastRecordedLocation;
        _lastRecordedLocation = location;
    }
    // Keeps first-seen order without repeats; an absent location is stored too, as one entry of
    // its own.
    if (std::find(_allLocations.begin(), _allLocations.end(), location) == _allLocations.end()) {
        _allLocations.push_back(location);
    }

    if (!_deviceInfo) Debug::LogWarning("Sending event without Device Info, make sure to Call TorvanEvents.Set()");
    if (!_accountInfo) Debug::LogWarning("Sending event without Account Info, make sure to Call TorvanEvents.Set()");

    EventData data;
    // The override replaces only the UID; DBID and country still come from the account.
    if (UIDOverride) {
        data.UID = *UIDOverride;
    } else if (_accountInfo) {
        data.UID = _accountInfo->UID;
    }
    if (_accountInfo) {
        data.DBID = _accountInfo->DBID;
        data.country = _accountInfo->Country;
    }
    data.gameName = TorvanCommon::GameName;
    data.sessionID = std::to_string(_sessionCount);
    data.version = Platform::GetDevice().AppVersion();
    if (_deviceInfo) {
        data.IDFA = _deviceInfo->Idfa;
        data.deviceModel = _deviceInfo->Model;
        data.os = _deviceInfo->OS;
    }
    data.location = location;
    // An absent number becomes 0 and cannot be told from a real 0, while absent descriptions stay
    // absent.
    data.numberInfo = numberInfo.value_or(0.0f);
    data.numberInfo2 = numberInfo2.value_or(0.0f);
    data.eventDescription = description;
    data.eventDescription2 = description2;
    data.eventDescription3 = description3;
    Fire(data);
}

// Sends the record as given: nothing is stamped and the location history does not move.
void TorvanEvents::RecordEvent(const EventData& data) { Fire(data); }

void TorvanEvents::Fire(const EventData& data) {
    Debug::Log(data.eventDescription.value_or(""), LogLevel::Message);
    OnEventFired.Invoke(data);
}

void TorvanEvents::RecordEventFromCurrentLocation(const OptText& description, std::optional<float> numberInfo,
                                                  const OptText& description2, std::optional<float> numberInfo2,
                                                  const OptText& description3, const OptText& UIDOverride) {
    OptText location = _lastRecordedLocation;
    RecordEvent(location, description, numberInfo, description2, numberInfo2, description3, UIDOverride);
}

void TorvanEvents::RecordTransition(const OptText& newLocation) {
    // This must be a copy: RecordEvent takes references and overwrites the last location before it
    // reads the descriptions, so a reference would report the new location as the origin.
    // Listeners run before that update and still see the old location.
    OptText from = _lastRecordedLocation;
    OnTransition.Invoke(newLocation, from);
    RecordEvent(newLocation, std::string("Transition"), std::nullopt, from);
}

// Calling this twice returns to the start, as only one step of history is kept. From previous A
// and last B it goes to A with B as previous. If the previous location is absent, RecordEvent
// leaves the history alone, and the assignments at the end do the swap.
void TorvanEvents::RecordBackTransition() {
    OptText to = _previousRecordedLocation;
    OptText from = _lastRecordedLocation;
    OnTransition.Invoke(to, from);
    RecordEvent(to, std::string("Transition"), std::nullopt, from);
    // Going back swaps the two, also when the previous location was absent.
    _lastRecordedLocation = to;
    _previousRecordedLocation = from;
}

void TorvanEvents::ResetForTests() {
    _deviceInfo.reset();
    _accountInfo.reset();
    _sessionCount = 0;
    _lastRecordedLocation.reset();
    _previousRecordedLocation.reset();
    _allLocations.clear();
}

namespace {
// Tests start from the state of a fresh start (Runtime::ResetStaticState).
const Runtime::StaticStateReset g_stateReset{&TorvanEvents::ResetForTests};
}  // namespace

}  // namespace Torvan
