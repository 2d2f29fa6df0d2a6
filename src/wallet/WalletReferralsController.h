#pragma once
// Referral rewards: after loading, the backend is asked whether the player's own code was used
// (and pays for it); a code that arrives through a link is redeemed. Each reward is announced by
// a referral popup and flies into the wallet badge when the player collects it.
//
// Codes detected before loading completed (the launch link is read when the app starts) wait for
// it: the backend is reached only once the start-up pipeline has set up the cloud client.
#include <string>
#include <vector>

#include "runtime/Hub.h"
#include "runtime/Object.h"
#include "wallet/ReferralPopup.h"
#include "wallet/WalletRecords.h"

namespace Runtime {
class UiRect;
}

namespace Torvan::Wallet {

class WalletReferralsController : public Runtime::Component {
public:
    static constexpr const char* FunctionName = "Framework-Wallet";
    // The player's own referral code, from the last "get" reply (empty until then).
    static inline std::string ReferralCode;
    // Raised after a referral popup was collected.
    static inline Runtime::Signal<> ReferralRewardAdded{"WalletReferralsController.ReferralRewardAdded"};
    // Raised when ReferralCode is set from a reply (the code on the wallet's screens).
    static inline Runtime::Signal<const std::string&> OnReferralCode{
        "WalletReferralsController.OnReferralCode"};

    // `claimReferralPopup`: the popup template, made under `popupParent`.
    WalletReferralsController(Runtime::Template<ReferralPopup_Crypto> claimReferralPopup,
                              Runtime::GameObject* popupParent)
        : _claimReferralPopup(std::move(claimReferralPopup)), _popupParent(popupParent) {}

    // The popup of the moment (null when none was shown or it is gone).
    ReferralPopup_Crypto* Popup() const { return _popup.Get(); }

protected:
    void Awake() override;

private:
    void CheckPendingReward();
    void Redeem(const std::string& code);
    void ShowPopup(const ReferralBaseResponse& reply, ReferralReplyKind kind);
    void OnClose(Runtime::UiRect* juiceStart, const ReferralBaseResponse& reply, ReferralReplyKind kind);
    // One shown reward fewer holds the badge back; with none left its increases show again.
    void ReleaseHeldReward();

    Runtime::Template<ReferralPopup_Crypto> _claimReferralPopup;
    Runtime::Ref<Runtime::GameObject> _popupParent;
    Runtime::Ref<ReferralPopup_Crypto> _popup;
    int _heldRewards = 0;  // popups whose reward waits for its Collect
    bool _loaded = false;
    std::vector<std::string> _waitingCodes;
};

}  // namespace Torvan::Wallet
