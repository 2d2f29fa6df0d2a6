#pragma once
// Which payout account texts are acceptable, the one rule for the game and the backend: the game
// checks the text before it lets the player submit, the backend checks it again before it pays,
// and both call these functions. Thread-safe; no regular-expression library.
//
// Two kinds of account:
//  - a Lightning address: an e-mail address shaped text (lower-case ASCII letters only; the
//    local part may be quoted; non-ASCII letters of the Basic Multilingual Plane are allowed);
//  - a ZEBEDEE gamertag: the name of a ZEBEDEE account, 2 to 32 ASCII letters, digits and the
//    characters "_", "." and "-". ZEBEDEE pays a gamertag also as the Lightning address
//    <gamertag>@zbd.gg, whose name part is limited to these characters.
// Which kinds a backend takes depends on its mode (`zebedeeSupported` in the wallet replies):
// ZEBEDEE's payment API pays gamertags and Lightning addresses alike, so in ZEBEDEE mode both are
// taken (and routed by their kind); a Lightning backend takes Lightning addresses only.
#include <cstddef>
#include <string_view>

#include "rules/Result.h"

namespace Common {

// The longest account text taken (bytes): an address longer than this cannot be delivered to.
inline constexpr std::size_t kMaxPayoutAccountLength = 320;

// The whole text is a Lightning address, in UTF-8.
bool IsLightningAddress(std::string_view text);

// The whole text is a ZEBEDEE gamertag.
bool IsZebedeeGamertag(std::string_view text);

enum class PayoutAccountKind { Gamertag, LightningAddress };

// The kind of account `text` is for a backend in the given mode, or why it is not one it pays:
// "gamertag is not a valid ZEBEDEE gamertag or Lightning address" (ZEBEDEE mode) or
// "gamertag is not a valid Lightning address" ("gamertag" is the request's field).
Result<PayoutAccountKind> PayoutAccountKindOf(std::string_view text, bool zebedeeSupported);

// Whether a backend in the given mode pays to `text`.
inline bool IsPayoutAccount(std::string_view text, bool zebedeeSupported) {
    return PayoutAccountKindOf(text, zebedeeSupported).Ok();
}

}  // namespace Common
