// The account text a player types or pastes: through the payout account rules and into the
// withdraw request the game sends.
#include <cctype>
#include <cstdint>

#include "framework/Json.h"
#include "fuzz/FuzzCheck.h"
#include "rules/PayoutAccount.h"
#include "wallet/WalletRecords.h"

using namespace Torvan::Wallet;
using namespace Common;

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
        FUZZ_CHECK(text.size() >= 2 && text.size() <= 32, text);
        for (char c : text)
            FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-', text);
    }
    // The modes take exactly these kinds, and a text is never both.
    FUZZ_CHECK(!(lightning && gamertag), text);
    const auto zebedee = PayoutAccountKindOf(text, true);
    const auto onlyLightning = PayoutAccountKindOf(text, false);
    FUZZ_CHECK(zebedee.Ok() == (lightning || gamertag), text);
    FUZZ_CHECK(onlyLightning.Ok() == lightning, text);
    if (zebedee) FUZZ_CHECK((*zebedee == PayoutAccountKind::Gamertag) == gamertag, text);
    // Whatever was typed, the request is written and reads back with the same account when the
    // text was acceptable (acceptable texts are well-formed UTF-8).
    WithdrawWalletPayload payload;
    payload.amount = 20;
    payload.gamertag = std::string(text);
    const std::string written = Torvan::Json::Write(payload);
    auto read = Torvan::Json::Parse<WithdrawWalletPayload>(written);
    FUZZ_CHECK(read.Ok() && *read, written);
    if (lightning || gamertag) FUZZ_CHECK((*read)->gamertag == text, written);
    return 0;
}
