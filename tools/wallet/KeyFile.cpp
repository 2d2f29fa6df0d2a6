/*
 * Opens the key file first and creates one only when that open finds nothing at the path. An
 * existing file must pass its type, owner and mode checks before its text is read and decoded. A
 * new key goes to disk before the caller gets it. Failures return an empty string with the reason
 * in `error`.
 */
#include "tools/wallet/KeyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/eth/Eth.h"
#include "platform/walletconnect/Protocol.h"

namespace Wallet {

namespace WC = Platform::WalletConnect;

namespace {

std::string ReadAll(int fd) {
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4096) text.append(buffer, got);
    return text;
}

}  // namespace

std::string LoadOrCreateKey(const std::string& path, std::string& error) {
    // A symbolic link as the last path component fails here with ELOOP, not ENOENT, so it never
    // leads to creation. The checks below use the descriptor, so they judge the very file that is
    // read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            error = "the key file " + path + " is not a plain file; it is not used";
            return {};
        }
        // A key someone else put there, or could change, would sign for them: refused, and left.
        if (info.st_uid != ::geteuid()) {
            ::close(fd);
            error = "the key file " + path + " belongs to another user (uid " + std::to_string(info.st_uid) +
                    "); it is not used and left as it is";
            return {};
        }
        // Write bits for group or others: 0664 is refused, while 0644 passes and is narrowed to
        // 0600 below.
        if ((info.st_mode & 022) != 0) {
            ::close(fd);
            error =
                "the key file " + path + " can be changed by other users; it is not used and left as it is";
            return {};
        }
        if ((info.st_mode & 077) != 0) ::fchmod(fd, 0600);  // owner only
        std::string text = ReadAll(fd);
        ::close(fd);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        std::optional<std::string> key = text.size() == 64 ? WC::FromHex(text) : std::nullopt;
        if (!key || Torvan::Eth::AddressFromPrivateKey(*key).empty()) {
            error =
                "the key file " + path + " does not hold a private key (64 hex digits); it is left as it is";
            return {};
        }
        return *key;
    }
    // Only a missing file may lead to a new key; after another error, such as EACCES, one may
    // still exist.
    if (errno != ENOENT) {
        error = "the key file " + path + " cannot be read: " + std::strerror(errno);
        return {};
    }
    std::string key;
    for (int attempt = 0; attempt < 8 && key.empty(); ++attempt) {
        key = WC::RandomBytes(32);
        if (key.size() != 32 || Torvan::Eth::AddressFromPrivateKey(key).empty()) key.clear();
    }
    if (key.empty()) {
        error = "no random bytes for a new key";
        return {};
    }
    // O_EXCL makes this fail if a file has appeared since the first open, so its key is not
    // overwritten.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "the key file " + path + " cannot be made: " + std::strerror(errno);
        return {};
    }
    const std::string text = WC::ToHex(key) + "\n";
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // A partial file left behind would be refused at the next start.
    if (!written) {
        ::unlink(path.c_str());
        error = "the key file " + path + " cannot be written";
        return {};
    }
    return key;
}

}  // namespace Wallet
