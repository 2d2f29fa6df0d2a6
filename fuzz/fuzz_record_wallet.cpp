// The wallet's replies and the wallet documents read from the game settings.
#include <cstdint>

#include "fuzz/RecordRoundTrip.h"
#include "wallet/WalletDisplay.h"
#include "wallet/WalletRecords.h"

using namespace Torvan::Wallet;

// Offers the same bytes to each record type in turn. Text that does not read as one type makes
// that check return early, so the next types still get their try. The name passed along only
// labels the failure text, and the view stays valid just for this call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = FuzzText(data, size);
    CheckRecordRoundTrip<GetWalletResponse>(text, "GetWalletResponse");
    CheckRecordRoundTrip<WithdrawResponse>(text, "WithdrawResponse");
    CheckRecordRoundTrip<GetReferralCodeResponse>(text, "GetReferralCodeResponse");
    CheckRecordRoundTrip<NotificationData>(text, "NotificationData");
    CheckRecordRoundTrip<NFTCashoutBreakdown>(text, "NFTCashoutBreakdown");
    CheckRecordRoundTrip<NFTServerInfo>(text, "NFTServerInfo");
    CheckRecordRoundTrip<QualifierWrapper>(text, "QualifierWrapper");
    CheckRecordRoundTrip<WalletLinks>(text, "WalletLinks");
    CheckRecordRoundTrip<UI::WalletDisplay::ToastSettingsWrapper>(text, "ToastSettingsWrapper");
    return 0;
}
