#pragma once
// Encodes straight RGBA pixels as a PNG file's bytes (8-bit RGBA, deflate in stored blocks),
// for the image cache: any PNG reader opens it, and writing needs no compression library.
#include <string>

#include "runtime/Images.h"

namespace Torvan::Wallet::NFT {

// Empty for pixels that do not add up (no size, or fewer bytes than the size needs).
std::string EncodePng(const Runtime::ImagePixels& pixels);

}  // namespace Torvan::Wallet::NFT
