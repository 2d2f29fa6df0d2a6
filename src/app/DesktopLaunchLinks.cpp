/*
 * Registers itself as the platform's link source and logs the launch link and later activations.
 */
#include "app/DesktopLaunchLinks.h"

#include "framework/Debug.h"

namespace App {

DesktopLaunchLinks::DesktopLaunchLinks(std::string launchLink) : _launchLink(std::move(launchLink)) {
    Platform::SetLinks(this);
    if (!_launchLink.empty())
        Torvan::Debug::Log("[App] launch link: " + _launchLink, Torvan::LogLevel::Message);
    _log = OnLinkActivated([](const std::string& url) {
        Torvan::Debug::Log("[App] link activated: " + url, Torvan::LogLevel::Message);
    });
}

DesktopLaunchLinks::~DesktopLaunchLinks() {
    // Another instance may have been registered since, and that one must stay.
    if (Platform::Links() == this) Platform::SetLinks(nullptr);
}

}  // namespace App
