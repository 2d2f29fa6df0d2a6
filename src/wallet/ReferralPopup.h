#pragma once
// The referral reward popup: which of the three texts and icons a reply gets, and the popup that
// shows it and hands the reward to the wallet when the player collects it (the coins fly from
// the popup into the badge), then removes itself after a short delay.
#include <functional>
#include <string>
#include <vector>

#include "runtime/Object.h"
#include "wallet/WalletRecords.h"

namespace Runtime {
class Button;
class Image;
class Text;
class UiRect;
}  // namespace Runtime

namespace Torvan::Wallet {

// Which request the reply answers: the pending-reward check of the player's own code ("get"), or
// the redemption of someone's code ("use").
enum class ReferralReplyKind { Get, Use };

// The texts and icons of the popup (editor values).
struct ReferralPopupTexts {
    std::string referralLinkUsedFormat = "That referral link worked!\nHere are your {0} free {1}!";
    std::string singleReferralFormat = "Someone has used your referral link!\nHere are your {0} free {1}!";
    std::string multiReferralFormat = "{0} people have used your referral link!\nHere are your {1} free {2}!";
    std::string referralLinkUsedIcon = "referral_link_used";
    std::string singleReferralIcon = "referral_single";
    std::string multiReferralIcon = "referral_multi";
};

struct ReferralPopupContent {
    std::string text;
    std::string icon;
};

// Fills "{0}", "{1}", ... of `format` with the arguments in order (other text is kept).
std::string FillFormat(const std::string& format, const std::vector<std::string>& arguments);
// The text and icon for a reply.
ReferralPopupContent ChooseReferralContent(const ReferralPopupTexts& texts, const ReferralBaseResponse& reply,
                                           ReferralReplyKind kind);

class ReferralPopup_Crypto : public Runtime::Component {
public:
    // Called when the player collects: where the coins start, and the reply.
    using CloseCallback = std::function<void(Runtime::UiRect* juiceStart, const ReferralBaseResponse& reply)>;

    struct Parts {
        Runtime::GameObject* popup = nullptr;  // activated to show the popup
        Runtime::Image* icon = nullptr;
        Runtime::Text* text = nullptr;
        Runtime::UiRect* juiceRectTransform = nullptr;
        Runtime::Button* button = nullptr;
        float destroyDelay = 1.5f;
        ReferralPopupTexts texts;
    };
    explicit ReferralPopup_Crypto(Parts parts) : _parts(std::move(parts)) {}

    // Shows the popup for the reply; collecting calls `onClose` once.
    void Setup(const ReferralBaseResponse& reply, ReferralReplyKind kind, CloseCallback onClose);
    bool Collected() const { return _collected; }

protected:
    void Awake() override;

private:
    void Collect(const ReferralBaseResponse& reply);

    Parts _parts;
    CloseCallback _onClose;
    bool _collected = false;
};

}  // namespace Torvan::Wallet
