#pragma once
// The wallet's private key, kept in a file of its own readable by its owner only (0600): made
// from fresh random bytes on the first start, read on every later one. A file that cannot be
// read as a key is reported, never replaced, so a key is never lost by accident; one that
// belongs to another user, or that others may write, is refused the same way (in a shared folder
// it could be a key of theirs, planted for this wallet to sign with).
#include <string>

namespace Wallet {

// The 32-byte key kept in `path`, created there when the file does not exist. Empty, with the
// reason in `error`, when it cannot be read or made.
std::string LoadOrCreateKey(const std::string& path, std::string& error);

}  // namespace Wallet
