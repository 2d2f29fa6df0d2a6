/*
 * Hands over a referrer text kept in the data folder, then renames its file so the next call finds
 * none, and holds the process-wide referrer pointer. The callback runs before GetInstallReferrer
 * returns, on the caller's thread.
 */
#include "platform/InstallReferrer.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace Platform {

void FileInstallReferrer::GetInstallReferrer(Callback callback) {
    if (!callback) return;
    if (_dataFolder.empty()) {
        callback("no data folder", std::nullopt);
        return;
    }
    namespace fs = std::filesystem;
    const fs::path file = fs::path(_dataFolder) / "install-referrer.txt";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        // A missing file is a normal outcome, so the error stays empty and only the referrer is
        // absent.
        callback({}, std::nullopt);
        return;
    }
    // The size is checked before reading, so an oversized file is not loaded. Trailing line ends
    // still count: 4096 bytes pass, 4097 do not.
    const auto size = fs::file_size(file, ec);
    if (ec || size > kMaxReferrerBytes) {
        callback(ec ? "the install referrer cannot be read" : "the install referrer is too long",
                 std::nullopt);
        return;
    }
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            callback("the install referrer cannot be read", std::nullopt);
            return;
        }
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Handed over once: a later start finds it used. A rename that fails leaves it for the next
    // start rather than losing it.
    fs::rename(file, fs::path(_dataFolder) / "install-referrer.used", ec);
    if (ec) {
        callback("the install referrer cannot be marked as handed over", std::nullopt);
        return;
    }
    // A file with nothing but line ends arrives here as an empty string, not as an absent
    // referrer.
    callback({}, text);
}

namespace {
InstallReferrer*& Instance() {
    static InstallReferrer* referrer = nullptr;
    return referrer;
}
}  // namespace

InstallReferrer* Referrer() {
    return Instance();
}

void SetReferrer(InstallReferrer* referrer) {
    Instance() = referrer;
}

}  // namespace Platform
