#pragma once
// Which payout account texts are acceptable: a Lightning address (an e-mail address shaped
// text, lower-case ASCII letters only) or a ZEBEDEE gamertag. The game checks them before it
// lets the player submit; the backend checks them again before it pays. Thread-safe.
#include <cstddef>
#include <string_view>

namespace Torvan::Wallet {

// The longest account text taken (bytes): an address longer than this cannot be delivered to.
inline constexpr std::size_t kMaxPayoutAccountLength = 320;

// The whole text is a Lightning address, in UTF-8.
bool IsLightningAddress(std::string_view text);

// A ZEBEDEE gamertag: any non-empty text without line breaks or other control characters.
bool IsZebedeeGamertag(std::string_view text);

// The account rule of the mode the backend pays in.
inline bool IsPayoutAccount(std::string_view text, bool zebedee) {
    return zebedee ? IsZebedeeGamertag(text) : IsLightningAddress(text);
}

}  // namespace Torvan::Wallet
