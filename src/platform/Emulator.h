#pragma once
// Whether the game runs on an emulated device. On a phone the platform's emulator detection
// answers; on the desktop a virtual machine counts as emulated (a hypervisor the processor or
// the firmware reports). A forced verdict replaces the detection, for tests and for people who
// run the game in a virtual machine on purpose.
#include <memory>
#include <optional>
#include <string>

namespace Platform {

class EmulatorDetector {
public:
    virtual ~EmulatorDetector() = default;
    // True on an emulated device; `what` names what gave it away (empty on a real device).
    virtual bool IsEmulated(std::string& what) = 0;
};

// The installed detector (never null: the desktop one until the app installs another).
EmulatorDetector& GetEmulatorDetector();
void SetEmulatorDetector(std::shared_ptr<EmulatorDetector> detector);

// Set: every detector's verdict is this (true: emulated). Unset: the detection answers.
void ForceEmulatorVerdict(std::optional<bool> emulated);
std::optional<bool> ForcedEmulatorVerdict();

// The desktop detection: the processor's hypervisor flag (/proc/cpuinfo) and the firmware's
// vendor and product names (/sys/class/dmi/id) of the usual virtual machines and emulators.
class DesktopEmulatorDetector final : public EmulatorDetector {
public:
    bool IsEmulated(std::string& what) override;
    // The same from given texts (for tests): the cpuinfo text, the vendor and product names.
    static bool Detect(const std::string& cpuinfo, const std::string& vendor, const std::string& product,
                       std::string& what);
};

}  // namespace Platform
