/*
 * Looks for signs of a virtual machine in firmware names and processor flags, and keeps the
 * process-wide detector and forced verdict. IsEmulated answers from the forced verdict when one is
 * set; otherwise it reads three system files and passes their texts to Detect, which does no file
 * access itself. Both statics are unlocked, so setting them must not overlap with reading them on
 * another thread.
 */
#include "platform/Emulator.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace Platform {

namespace {

std::shared_ptr<EmulatorDetector>& Installed() {
    static std::shared_ptr<EmulatorDetector> detector = std::make_shared<DesktopEmulatorDetector>();
    return detector;
}

std::optional<bool>& Forced() {
    static std::optional<bool> forced;
    return forced;
}

// Reads at most `limit` bytes of a small system file (empty when it cannot be read).
std::string ReadSmallFile(const char* path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    // A file shorter than the limit ends the read early and sets the stream's fail state, but
    // gcount still holds the bytes that arrived. Trimming to it removes the zero padding.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The "flags" lines of cpuinfo carry "hypervisor" on a virtual processor.
bool HasHypervisorFlag(const std::string& cpuinfo) {
    std::istringstream lines(cpuinfo);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        // Without a colon the substring starts at the line's end and is empty, so nothing matches.
        // "flags : fpu hypervisor" gives the words "fpu" and "hypervisor".
        std::istringstream words(
            line.substr(line.find(':') == std::string::npos ? line.size() : line.find(':') + 1));
        std::string word;
        while (words >> word)
            if (word == "hypervisor") return true;
    }
    return false;
}

}  // namespace

EmulatorDetector& GetEmulatorDetector() {
    return *Installed();
}

void SetEmulatorDetector(std::shared_ptr<EmulatorDetector> detector) {
    // Replacing the detector drops the old shared pointer, so a reference taken earlier from
    // GetEmulatorDetector may dangle.
    Installed() = detector ? std::move(detector) : std::make_shared<DesktopEmulatorDetector>();
}

void ForceEmulatorVerdict(std::optional<bool> emulated) {
    Forced() = emulated;
}

std::optional<bool> ForcedEmulatorVerdict() {
    return Forced();
}

bool DesktopEmulatorDetector::Detect(const std::string& cpuinfo, const std::string& vendor,
                                     const std::string& product, std::string& what) {
    what.clear();
    static const char* const kNames[] = {"qemu",        "kvm",       "virtualbox", "vmware",          "xen",
                                         "bochs",       "parallels", "innotek",    "virtual machine", "bhyve",
                                         "android sdk", "emulator"};
    const std::string firmware = Lower(vendor + " " + product);
    for (const char* name : kNames) {
        if (firmware.find(name) != std::string::npos) {
            what = "firmware reports " + std::string(name);
            return true;
        }
    }
    if (HasHypervisorFlag(cpuinfo)) {
        what = "processor reports a hypervisor";
        return true;
    }
    return false;
}

bool DesktopEmulatorDetector::IsEmulated(std::string& what) {
    // This tests whether a verdict is set, not its value: a forced false also enters the branch
    // and skips detection.
    if (auto forced = Forced()) {
        what = *forced ? "forced verdict: emulated" : "";
        return *forced;
    }
    // At most 65536 bytes of cpuinfo are searched. An unreadable file gives an empty text, which
    // matches nothing.
    return Detect(ReadSmallFile("/proc/cpuinfo", 1 << 16), ReadSmallFile("/sys/class/dmi/id/sys_vendor", 256),
                  ReadSmallFile("/sys/class/dmi/id/product_name", 256), what);
}

}  // namespace Platform
