#pragma once
// The desktop's launch links: the link given on the command line (--link URL) is the launch
// link, and the app logs every link that reaches it while it runs ("[App] link activated: URL").
#include <string>

#include "platform/LaunchLinks.h"

namespace App {

class DesktopLaunchLinks final : public Platform::LaunchLinks {
public:
    // Becomes the platform's instance until destroyed.
    explicit DesktopLaunchLinks(std::string launchLink);
    ~DesktopLaunchLinks() override;
    DesktopLaunchLinks(const DesktopLaunchLinks&) = delete;
    DesktopLaunchLinks& operator=(const DesktopLaunchLinks&) = delete;

    std::string LaunchLink() const override { return _launchLink; }

private:
    std::string _launchLink;
    Connection _log;
};

}  // namespace App
