#include "platform/Device.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "platform/Platform.h"
#include "rules/Hex.h"

namespace Platform {
namespace {

// Keeps the text inside the process only, so nothing is exchanged with the system clipboard.
class MemoryClipboard final : public Clipboard {
public:
    void SetText(const std::string& text) override { _text = text; }
    std::string Text() override { return _text; }

private:
    std::string _text;
};

class NoBrowser final : public Browser {
public:
    // Returning false tells the caller that no page was opened.
    bool OpenUrl(const std::string&) override { return false; }
};

struct Services {
    std::mutex mutex;
    std::shared_ptr<Device> device = std::make_shared<PortableDevice>();
    std::shared_ptr<Clipboard> clipboard = std::make_shared<MemoryClipboard>();
    std::shared_ptr<Browser> browser = std::make_shared<NoBrowser>();
};

// Built on the first call, so the services are ready even when other static initialisers ask for
// them.
Services& Get() {
    static Services services;
    return services;
}

// Gives an empty string when the file is missing, unreadable or empty, so callers test for empty
// only.
std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Accepts exactly 32 lowercase hex digits, the form LoadOrCreateInstallId writes. A cut-off or
// edited file fails here and is replaced.
bool IsInstallId(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

// The lock covers the lookup, not the use of the result. The reference lasts only while this
// device stays installed, so replacements belong at startup, before anyone keeps one.
Device& GetDevice() {
    std::lock_guard lock(Get().mutex);
    return *Get().device;
}
Clipboard& GetClipboard() {
    std::lock_guard lock(Get().mutex);
    return *Get().clipboard;
}
Browser& GetBrowser() {
    std::lock_guard lock(Get().mutex);
    return *Get().browser;
}
// A null pointer is ignored and the present device stays. This keeps the slot non-null, which the
// getter relies on when it dereferences it.
void SetDevice(std::shared_ptr<Device> device) {
    std::lock_guard lock(Get().mutex);
    if (device) Get().device = std::move(device);
}
void SetClipboard(std::shared_ptr<Clipboard> clipboard) {
    std::lock_guard lock(Get().mutex);
    if (clipboard) Get().clipboard = std::move(clipboard);
}
void SetBrowser(std::shared_ptr<Browser> browser) {
    std::lock_guard lock(Get().mutex);
    if (browser) Get().browser = std::move(browser);
}

std::string PortableDevice::Model() {
    std::string vendor = ReadFirstLine("/sys/class/dmi/id/sys_vendor");
    std::string product = ReadFirstLine("/sys/class/dmi/id/product_name");
    // Joins vendor and product with a space, or uses whichever one is present. With neither, the
    // machine architecture is returned.
    std::string model = vendor.empty() ? product : (product.empty() ? vendor : vendor + " " + product);
    if (!model.empty()) return model;
    utsname u{};
    if (uname(&u) == 0) return u.machine;
    return "Unknown";
}

std::string PortableDevice::OS() {
    utsname u{};
    if (uname(&u) != 0) return "Unknown";
    return std::string(u.sysname) + " " + u.release;
}

std::string PortableDevice::Processor() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // The first matching entry decides, as the file repeats it per core. Text after the colon
        // is taken without its leading spaces; without such a line the architecture is used.
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            if (colon != std::string::npos) {
                auto start = line.find_first_not_of(' ', colon + 1);
                return start == std::string::npos ? std::string() : line.substr(start);
            }
        }
    }
    utsname u{};
    if (uname(&u) == 0) return u.machine;
    return "Unknown";
}

int PortableDevice::CoreCount() {
    unsigned n = std::thread::hardware_concurrency();
    // The standard library may report 0 when the count is unknown, so callers get at least 1.
    return n == 0 ? 1 : static_cast<int>(n);
}

uint64_t PortableDevice::MemoryBytes() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long size = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 on failure, so 0 means unknown. Widening before multiplying avoids overflow
    // where long has 32 bits: 4194304 pages of 4096 bytes are 16 GiB.
    if (pages <= 0 || size <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

std::string PortableDevice::UniqueId() {
    // The id follows the data folder: a test or a --data-dir run gets its own install.
    std::string dir = DataDir();
    if (_uniqueId.empty() || dir != _uniqueIdDir) {
        _uniqueId = LoadOrCreateInstallId(DataPath("install-id"));
        _uniqueIdDir = dir;
    }
    return _uniqueId;
}

std::string PortableDevice::LoadOrCreateInstallId(const std::string& path) {
    if (!path.empty()) {
        std::string kept = ReadFirstLine(path);
        if (IsInstallId(kept)) return kept;
    }
    std::random_device rd;
    std::string bytes;
    for (int word = 0; word < 4; ++word) {
        const uint32_t w = rd();
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((w >> shift) & 0xFF));
    }
    const std::string id = Common::ToHex(bytes);
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        // Write to a temporary name first so a killed process never leaves half an id.
        std::string tmp = path + ".tmp";
        {
            std::ofstream out(tmp, std::ios::trunc);
            out << id << '\n';
        }
        std::filesystem::rename(tmp, path, ec);
    }
    return id;
}

}  // namespace Platform
