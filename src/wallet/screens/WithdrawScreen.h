#pragma once
// The cash-out screen: the whole shown balance is withdrawn to a ZEBEDEE gamertag or a
// Lightning address, whichever the backend pays to. Submission is possible only for an
// acceptable account text and a balance above 0; the backend's refusal is shown as it comes;
// a success counts the amount down with the withdraw particle effect and closes the screen.
#include <string>

#include "runtime/Math.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"

namespace Runtime {
class Button;
class FadingGroup;
class InputField;
class Text;
}  // namespace Runtime

namespace Torvan::Screens::Kit {
class Builder;
}

namespace Torvan::Wallet {

class WithdrawScreen : public Runtime::Component {
public:
    static constexpr const char* GamertagKey = "Gamertag";
    static constexpr const char* DailyLimitText =
        "Daily withdrawal limit exceeded, come back tomorrow to withdraw more";

    // Editor content: the amount's format, the two colours and the six account texts.
    struct Texts {
        std::string amountTextFormat = "<sprite=coin> {0:#,##0}";
        Runtime::Color validColor = Runtime::Color::White();
        Runtime::Color invalidColor = Runtime::Color::White();
        std::string zebedeeInputPrompt = "Your ZEBEDEE gamertag or Lightning address";
        std::string zebedeeInputPlaceholder = "gamertag or name@wallet.com";
        std::string zebedeeDownloadPrompt = "No ZEBEDEE account yet? Get the free app, then come back.";
        std::string lightningInputPrompt = "Your Lightning address";
        std::string lightningInputPlaceholder = "name@wallet.com";
        std::string lightningDownloadPrompt = "No Lightning wallet yet? Get one, then copy its address here.";
        std::string title = "Cash out";
        std::string submitCaption = "Withdraw";
        std::string downloadCaption = "Get a wallet";
        std::string breakdownCaption = "Breakdown";
        std::string standardContext =
            "Your whole balance is sent to you. More games and news on <link=Home><b>our page</b></link>.";
        std::string breakdownText = "How your cash-out is split between you and your NFT's partner.";
        // Why Withdraw cannot be used (or will be refused) before the player tries, in
        // `reasonColor` where the backend's refusals show: an empty wallet, a balance under the
        // backend's minimum ({0}).
        std::string nothingToCashOut = "Nothing to cash out yet: solve a puzzle to earn your first Sats.";
        std::string belowMinimumFormat = "You can cash out from {0} Sats. Keep solving puzzles to get there.";
        Runtime::Color reasonColor = Runtime::Color::White();
    };

    struct Parts {
        Runtime::Button* closeButton = nullptr;
        Runtime::Button* submitButton = nullptr;
        Runtime::Button* downloadButton = nullptr;
        Runtime::Button* breakdownInfoButton = nullptr;
        Runtime::FadingGroup* submitButtonCanvasGroup = nullptr;
        Runtime::Text* amountText = nullptr;
        Runtime::Text* errorText = nullptr;
        Runtime::Text* inputPlaceholder = nullptr;
        Runtime::Text* inputPrompt = nullptr;
        Runtime::Text* downloadPrompt = nullptr;
        Runtime::InputField* inputField = nullptr;
        Runtime::GameObject* standardEarningContext = nullptr;
        Runtime::GameObject* nftEarningContext = nullptr;
        Runtime::GameObject* breakdownInfo = nullptr;
    };

    WithdrawScreen(Parts parts, Texts texts) : _parts(parts), _texts(std::move(texts)) {}

    // Builds the screen's object tree under `parent` (inactive) and adds the screen to it.
    static WithdrawScreen* Build(const Screens::Kit::Builder& builder, Runtime::GameObject* parent,
                                 const Texts& texts);

    // Closes the breakdown when it is open over the screen; false when it was not.
    bool CloseBreakdown();
    void TryWithdraw();
    void OnTextEntered(const std::string& text);
    void OnWithdrawResponse(bool success, const std::string& error, float newAmount);

    bool SubmitEnabled() const { return _submitEnabled; }
    float Amount() const { return _amount; }
    bool ZebedeeMode() const { return _zebedeeSupported; }
    bool Counting() const { return _counting; }
    const Parts& GetParts() const { return _parts; }
    const Texts& GetTexts() const { return _texts; }

protected:
    void Awake() override;
    void OnEnable() override;

private:
    void SetSubmitEnabled(bool enabled);
    // Submission for the account text now in the field, with the reason line when it is
    // held back by the balance.
    void Refresh(const std::string& text);
    // Why the balance keeps Withdraw from working; empty when it does not.
    std::string BalanceReason() const;
    void ShowAmount(float amount);
    bool Acceptable(const std::string& text) const;
    Runtime::Routine SuccessRoutine(float newAmount);

    Parts _parts;
    Texts _texts;
    bool _zebedeeSupported = true;
    float _amount = 0;
    bool _submitEnabled = false;
    // A request is on its way: a second tap must not send another.
    bool _pending = false;
    bool _counting = false;
};

}  // namespace Torvan::Wallet
