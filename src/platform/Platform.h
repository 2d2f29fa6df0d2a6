#pragma once
// Process-wide platform facts that non-Qt code needs: the user data folder and the screen.
// The app sets them at start; tests set the data folder to a temporary directory.
#include <string>

namespace Platform {

// The folder that holds every piece of local state (key-value store, caches, logs).
// Empty until the app or a test sets it.
std::string DataDir();
void SetDataDir(std::string dir);

// Joins the data folder and a relative name; empty when no data folder is set.
std::string DataPath(const std::string& name);

// Size of the screen (or window) in pixels, its dots per inch and the safe area insets.
struct ScreenInfo {
    int width = 1080;
    int height = 1920;
    float dpi = 400.0f;
    int safeLeft = 0;
    int safeTop = 0;
    int safeRight = 0;
    int safeBottom = 0;
};

ScreenInfo Screen();
void SetScreen(const ScreenInfo& info);

// Where this build is offered: "android" (Google Play), "ios" (the App Store) or "desktop",
// which has no app store (its store pages are web pages). Settings keyed by store front pick
// their entry with it.
const char* StoreFront();

}  // namespace Platform
