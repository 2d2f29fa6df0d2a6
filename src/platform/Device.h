#pragma once
// Device and application information, the advertising id, the clipboard and the system browser.
// The app installs the Qt implementations at start; until then the portable defaults answer
// (plain system facts, an in-process clipboard, no browser).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform {

class Device {
public:
    virtual ~Device() = default;

    virtual std::string Model() = 0;
    virtual std::string OS() = 0;
    virtual std::string Processor() = 0;
    virtual int CoreCount() = 0;
    virtual uint64_t MemoryBytes() = 0;
    virtual std::string AppVersion() = 0;
    // A random id made once per install and kept in the data folder; never the machine's id.
    virtual std::string UniqueId() = 0;

    // Asks for the advertising id. Returns false when the platform refuses at once (the
    // callback is then never called); otherwise the callback gets (id, trackingEnabled, error)
    // later, on the main thread.
    using AdvertisingIdCallback =
        std::function<void(const std::string& id, bool trackingEnabled, const std::string& error)>;
    virtual bool RequestAdvertisingId(AdvertisingIdCallback callback) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual std::string Text() = 0;
};

class Browser {
public:
    virtual ~Browser() = default;
    // Opens the address in the system browser; false when it could not be handed over.
    virtual bool OpenUrl(const std::string& url) = 0;
};

// A browser that opens nothing and tells what it would have opened (a headless run has no
// window to hand a browser to).
class LoggedBrowser final : public Browser {
public:
    explicit LoggedBrowser(std::function<void(const std::string&)> log) : _log(std::move(log)) {}
    bool OpenUrl(const std::string& url) override {
        if (_log) _log("Would open " + url);
        return true;
    }

private:
    std::function<void(const std::string&)> _log;
};

// The installed services (never null: portable defaults until the app installs its own).
Device& GetDevice();
Clipboard& GetClipboard();
Browser& GetBrowser();
void SetDevice(std::shared_ptr<Device> device);
void SetClipboard(std::shared_ptr<Clipboard> clipboard);
void SetBrowser(std::shared_ptr<Browser> browser);

// The application version the build carries.
inline constexpr const char* kAppVersion = "1.0.0";

// The portable device: facts from the C library and /proc, the per-install id in the data
// folder (file "install-id"), no advertising id.
class PortableDevice : public Device {
public:
    std::string Model() override;
    std::string OS() override;
    std::string Processor() override;
    int CoreCount() override;
    uint64_t MemoryBytes() override;
    std::string AppVersion() override { return kAppVersion; }
    std::string UniqueId() override;
    bool RequestAdvertisingId(AdvertisingIdCallback) override { return false; }

    // Reads the id kept in `path`, or makes a new random one and writes it there. With an
    // empty path the id lives for this process only.
    static std::string LoadOrCreateInstallId(const std::string& path);

private:
    std::string _uniqueId;
    std::string _uniqueIdDir;
};

}  // namespace Platform
