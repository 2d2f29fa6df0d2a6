/*
 * Requests the advertising id on construction and passes the device info to TorvanEvents, from the
 * reply if the request was accepted, otherwise at once with an empty id.
 */
#include "framework/TorvanDeviceChecker.h"

#include "framework/Account.h"
#include "platform/Device.h"

namespace Torvan {

TorvanDeviceChecker::TorvanDeviceChecker() {
    std::weak_ptr<Torvan::DeviceInfo> target = _deviceInfo;
    bool asked = Platform::GetDevice().RequestAdvertisingId(
        [target](const std::string& id, bool /*trackingEnabled*/, const std::string& /*error*/) {
            Torvan::DeviceInfo info = Torvan::DeviceInfo::Make(id);
            // The lock fails once the checker is destroyed; the account and analytics are still
            // updated.
            if (auto stored = target.lock()) *stored = info;
            Account::IDFA() = id;
            TorvanEvents::Set(info);
        });
    if (!asked) {
        *_deviceInfo = Torvan::DeviceInfo::Make("");
        TorvanEvents::Set(*_deviceInfo);
    }
}

}  // namespace Torvan
