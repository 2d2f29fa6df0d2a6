#pragma once
// Percent-encoding of text in addresses (RFC 3986): the one version behind request signing, the
// wallet link's connection address and the referral link.
#include <string>
#include <string_view>

#include "rules/Result.h"

namespace Common {

// Every byte but the unreserved characters (ASCII letters, digits, "-", ".", "_", "~") and those
// in `keep` as "%" and two upper-case hex digits. `keep` is what the caller's format leaves as it
// is: "/" in a signed path, "!*'()" where a link follows JavaScript's encodeURIComponent.
std::string PercentEncode(std::string_view text, std::string_view keep = {});

// "%" and two hex digits (either case) as their byte; refused for a "%" not followed by two hex
// digits. "+" stays "+".
Result<std::string> PercentDecode(std::string_view text);

// The same for a text that may hold a bare "%": a "%" not followed by two hex digits stays as it is.
std::string PercentDecodeKeepingStrays(std::string_view text);

}  // namespace Common
