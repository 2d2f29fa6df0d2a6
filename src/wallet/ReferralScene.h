#pragma once
// Builds the referral part of the scene: the referral reward controller with its popup template,
// and the player's own code with a button that copies a ready invite link, on the wallet's info
// screen. Values come from the "referrals" section of the scene file.
#include <nlohmann/json.hpp>

#include "runtime/Object.h"
#include "screens/UiKit.h"
#include "wallet/ReferralPopup.h"

namespace Runtime {
class Button;
class Scene;
class Text;
}  // namespace Runtime

namespace Torvan::Wallet {

class WalletReferralsController;

struct ReferralSceneValues {
    ReferralPopupTexts texts;
    float destroyDelay = 1.5f;
    std::string collectCaption = "Collect";
    // The invite link a player shares; {0} is the player's code.
    std::string inviteLinkFormat = "chesspuzzle://open?utm_source=invite&utm_content={0}";
    std::string codeFormat = "Your referral code: <b>{0}</b>";
    std::string copyCaption = "Copy invite link";
    std::string copiedCaption = "Link copied!";
    Torvan::Screens::Kit::Theme theme = Torvan::Screens::Kit::Theme::Shipped();

    static ReferralSceneValues FromScene(const nlohmann::json& sceneValues);
};

// The player's own code and the copy-link button (hidden until the code is known).
class ReferralCodeCard : public Runtime::Component {
public:
    struct Parts {
        Runtime::GameObject* content = nullptr;
        Runtime::Text* codeText = nullptr;
        Runtime::Button* copyButton = nullptr;
        Runtime::Text* copyCaption = nullptr;
    };
    ReferralCodeCard(Parts parts, ReferralSceneValues values) : _parts(parts), _values(std::move(values)) {}

    // The link that the copy button puts on the clipboard for a code.
    static std::string InviteLink(const std::string& format, const std::string& code);

protected:
    void Awake() override;
    void OnEnable() override;

private:
    void Show(const std::string& code);

    Parts _parts;
    ReferralSceneValues _values;
};

// `canvas`: where the screens are (the popups go there); the code card goes on the info screen
// found under it (none: no card).
WalletReferralsController* AddReferrals(Runtime::Scene& scene, Runtime::GameObject* canvas,
                                        const ReferralSceneValues& values);

}  // namespace Torvan::Wallet
