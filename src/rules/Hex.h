#pragma once
// Hexadecimal text of bytes, and back: the one codec behind request signing, wallet signatures,
// the wallet link's payloads, win proofs' digests and the ids both sides make.
#include <string>
#include <string_view>

#include "rules/Result.h"

namespace Common {

// Lower-case, two digits per byte, no prefix.
std::string ToHex(std::string_view bytes);

// Either case, no prefix; refused for an odd length or a character that is not a hex digit.
Result<std::string> FromHex(std::string_view hex);

// The value of one hex digit (either case), or -1.
int HexDigitValue(char c);

}  // namespace Common
