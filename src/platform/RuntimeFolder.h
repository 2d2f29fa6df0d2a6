#pragma once
// The user's private folder for local sockets and short-lived files that must not be seen or
// taken by another user of the machine: $XDG_RUNTIME_DIR when it is a folder of this user that
// no one else may enter, else a folder of ours in the temporary folder, made owner-only (0700)
// when absent. Anything else found there (another user's folder, a link, a folder open to
// others) is refused, never used: a name in the shared temporary folder can be taken first by
// anyone.
#include <string>

namespace Platform {

// The folder from the environment ($XDG_RUNTIME_DIR, then $TMPDIR or /tmp); empty, with the
// reason in `error`, when no private folder can be had.
std::string PrivateRuntimeFolder(std::string& error);

// The same from explicit inputs: `runtimeDir` as $XDG_RUNTIME_DIR (empty: unset), and the
// temporary folder in which the fallback "chesspuzzle-UID" is made.
std::string PrivateRuntimeFolder(const std::string& runtimeDir, const std::string& tempFolder,
                                 std::string& error);

// True when `path` is a real folder (not a link) owned by this process's user with no access
// for anyone else; else false with the reason in `why`.
bool IsPrivateFolder(const std::string& path, std::string& why);

}  // namespace Platform
