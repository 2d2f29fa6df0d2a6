/*
 * Finds a folder that only the current user can enter. The runtime folder is taken if it passes
 * IsPrivateFolder; otherwise a per-user folder is made under the temporary base and must pass the
 * same check.
 */
#include "platform/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Platform {

bool IsPrivateFolder(const std::string& path, std::string& why) {
    struct stat info {};
    // lstat reports on the entry itself; stat would follow a link and describe its target, so the
    // link test below could not match.
    if (::lstat(path.c_str(), &info) != 0) {
        why = path + " cannot be read: " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        why = path + " is a link";
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        why = path + " is not a folder";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        why = path + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
        return false;
    }
    // The mask covers every group and other bit: mode 0700 leaves 0 and passes, 0750 leaves 050
    // and is refused.
    if ((info.st_mode & 077) != 0) {
        why = path + " is open to other users";
        return false;
    }
    return true;
}

std::string PrivateRuntimeFolder(const std::string& runtimeDir, const std::string& tempFolder,
                                 std::string& error) {
    std::string why;
    if (!runtimeDir.empty() && runtimeDir.front() == '/' && IsPrivateFolder(runtimeDir, why))
        return runtimeDir;
    std::string base = tempFolder.empty() || tempFolder.front() != '/' ? std::string("/tmp") : tempFolder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string folder = base + "/chesspuzzle-" + std::to_string(::geteuid());
    // An existing entry is no error, as an earlier start may have made it; the check below decides
    // whether it is usable.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "no private folder: " + folder + " cannot be made: " + std::strerror(errno);
        return {};
    }
    if (!IsPrivateFolder(folder, why)) {
        error = "no private folder: " + why;
        return {};
    }
    return folder;
}

std::string PrivateRuntimeFolder(std::string& error) {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const char* tempFolder = std::getenv("TMPDIR");
    return PrivateRuntimeFolder(runtimeDir ? runtimeDir : "", tempFolder ? tempFolder : "", error);
}

}  // namespace Platform
