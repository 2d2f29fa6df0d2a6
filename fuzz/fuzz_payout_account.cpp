// The account text a player types or pastes: through the payout account rules and into the
// withdraw request the game sends.
#include <cctype>
#include <cstdint>

#include "framework/Json.h"
#include "fuzz/FuzzCheck.h"
#include "wallet/WalletRecords.h"
#include "wallet/address/PayoutAccount.h"

using namespace Torvan::Wallet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = FuzzText(data, size);
    const bool lightning = IsLightningAddress(text);
    const bool gamertag = IsZebedeeGamertag(text);
    if (lightning) {
        FUZZ_CHECK(text.size() <= kMaxPayoutAccountLength, text);
        FUZZ_CHECK(text.find('@') != std::string_view::npos, text);
        // A Lightning address never holds an upper-case ASCII letter, nor ends in a line break.
        for (char c : text) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'), text);
        FUZZ_CHECK(text.back() != '\n', text);
    }
    if (gamertag) {
        for (char c : text) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, text);
    }
    // Whatever was typed, the request is written and reads back with the same account when the
    // text was acceptable (acceptable texts are well-formed UTF-8).
    WithdrawWalletPayload payload;
    payload.amount = 20;
    payload.gamertag = std::string(text);
    const std::string written = Torvan::Json::Write(payload);
    auto read = Torvan::Json::Parse<WithdrawWalletPayload>(written);
    FUZZ_CHECK(read.Ok() && read.value, written);
    if (lightning || gamertag) FUZZ_CHECK(read.value->gamertag == text, written);
    return 0;
}
