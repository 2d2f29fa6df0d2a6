#pragma once
// Obtains the advertising id from the platform and hands the device info to analytics.
#include <memory>

#include "framework/TorvanEvents.h"

namespace Torvan {

class TorvanDeviceChecker {
public:
    // Asks the platform for the advertising id at once. A platform that refuses (the desktop
    // has none) leaves the id empty; analytics gets the device info either way.
    TorvanDeviceChecker();

    const Torvan::DeviceInfo& DeviceInfo() const { return *_deviceInfo; }

private:
    // Shared with the pending request, so a reply after the checker is gone is harmless.
    std::shared_ptr<Torvan::DeviceInfo> _deviceInfo = std::make_shared<Torvan::DeviceInfo>();
};

}  // namespace Torvan
