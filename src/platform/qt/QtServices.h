#pragma once
// Qt implementations of the device, clipboard and browser services, and the user data folder.
#include <QString>

#include <string>

#include "platform/Device.h"

namespace PlatformQt {

// Device facts from QSysInfo and the system; the per-install id from the data folder.
class QtDevice final : public Platform::PortableDevice {
public:
    std::string Model() override;
    std::string OS() override;
    std::string Processor() override;
};

class QtClipboard final : public Platform::Clipboard {
public:
    void SetText(const std::string& text) override;
    std::string Text() override;
};

// Opens web and mail addresses in the system's handler. Local files and addresses without a
// scheme are refused: an address from a server message must not open or run a local file.
class QtBrowser final : public Platform::Browser {
public:
    bool OpenUrl(const std::string& url) override;
    static bool IsAllowed(const QString& url);
};

// Installs the Qt services into the platform layer (after the Qt application exists) and
// reports the primary screen's size and density to it.
void InstallQtServices();

// The user data folder: `overrideDir` when given, else Qt's application data location.
// The folder is created; the result is an absolute path, empty when it cannot be made.
std::string ResolveDataDir(const std::string& overrideDir);

}  // namespace PlatformQt
