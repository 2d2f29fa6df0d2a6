/*
 * Keeps the process-wide data folder and screen facts behind one mutex, so one thread may set them
 * while others read. Readers receive copies and never a reference into the shared state.
 */
#include "platform/Platform.h"

#include <filesystem>
#include <mutex>

namespace Platform {
namespace {
std::mutex& Guard() {
    static std::mutex m;
    return m;
}
std::string& DataDirRef() {
    static std::string dir;
    return dir;
}
ScreenInfo& ScreenRef() {
    static ScreenInfo info;
    return info;
}
}  // namespace

std::string DataDir() {
    std::lock_guard lock(Guard());
    return DataDirRef();
}

void SetDataDir(std::string dir) {
    std::lock_guard lock(Guard());
    DataDirRef() = std::move(dir);
}

std::string DataPath(const std::string& name) {
    // Reads through DataDir and takes no lock here: the mutex is not recursive, so locking around
    // this call would deadlock.
    std::string dir = DataDir();
    if (dir.empty()) return {};
    return (std::filesystem::path(dir) / name).string();
}

ScreenInfo Screen() {
    std::lock_guard lock(Guard());
    return ScreenRef();
}

void SetScreen(const ScreenInfo& info) {
    std::lock_guard lock(Guard());
    ScreenRef() = info;
}

const char* StoreFront() {
    // This build runs on the desktop; a phone build answers its store.
    return "desktop";
}

}  // namespace Platform
