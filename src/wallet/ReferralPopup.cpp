/*
 * Runs the reward popup from reply to removal. Setup picks text and icon, wires the button and
 * activates the popup; the tap reaches Collect, which reports to the stored callback, hides the
 * popup and destroys the object after destroyDelay. Awake hides the popup, so Setup has to come
 * after it.
 */
#include "wallet/ReferralPopup.h"

#include "runtime/Routine.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "wallet/Event.h"

namespace Torvan::Wallet {

std::string FillFormat(const std::string& format, const std::vector<std::string>& arguments) {
    std::string out;
    out.reserve(format.size());
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] == '{') {
            const std::size_t close = format.find('}', i + 1);
            // Accepts one or two characters between the braces, so std::stoul cannot overflow; {}
            // and longer groups stay as text.
            if (close != std::string::npos && close > i + 1 && close - i <= 3) {
                const std::string digits = format.substr(i + 1, close - i - 1);
                if (digits.find_first_not_of("0123456789") == std::string::npos) {
                    const std::size_t index = std::stoul(digits);
                    // An index without an argument is kept as written: {2} with two arguments
                    // stays {2}.
                    if (index < arguments.size()) {
                        out += arguments[index];
                        i = close + 1;
                        continue;
                    }
                }
            }
        }
        out += format[i++];
    }
    return out;
}

ReferralPopupContent ChooseReferralContent(const ReferralPopupTexts& texts, const ReferralBaseResponse& reply,
                                           ReferralReplyKind kind) {
    const std::string reward = std::to_string(reply.referralReward);
    if (kind == ReferralReplyKind::Use)
        return {FillFormat(texts.referralLinkUsedFormat, {reward, reply.context}),
                texts.referralLinkUsedIcon};
    // The formats number their arguments differently: for a count of 3, a reward of 50 and the
    // context coins, the multi format gets 3, 50, coins and the single one would get 50, coins.
    // Counts of 1 or less take the single text.
    if (reply.newReferralCount > 1)
        return {FillFormat(texts.multiReferralFormat,
                           {std::to_string(reply.newReferralCount), reward, reply.context}),
                texts.multiReferralIcon};
    return {FillFormat(texts.singleReferralFormat, {reward, reply.context}), texts.singleReferralIcon};
}

void ReferralPopup_Crypto::Awake() {
    if (_parts.popup) _parts.popup->SetActive(false);
}

void ReferralPopup_Crypto::Setup(const ReferralBaseResponse& reply, ReferralReplyKind kind,
                                 CloseCallback onClose) {
    const ReferralPopupContent content = ChooseReferralContent(_parts.texts, reply, kind);
    // The reply is captured by value because the tap comes after Setup has returned.
    AddAction(
        _parts.button, [this, reply] { Collect(reply); }, true);
    _onClose = std::move(onClose);
    if (_parts.text) _parts.text->SetText(content.text);
    if (_parts.icon) _parts.icon->SetSprite(content.icon);
    if (_parts.popup) _parts.popup->SetActive(true);
}

void ReferralPopup_Crypto::Collect(const ReferralBaseResponse& reply) {
    // One collection per popup: a second tap while it waits to go would add the reward again.
    if (_collected) return;
    // Set before the callback runs, so a nested call would also return early.
    _collected = true;
    if (_parts.button) _parts.button->SetInteractable(false);
    if (_onClose) _onClose(_parts.juiceRectTransform, reply);
    // The popup steps aside so the coins fly from where its icon was into the badge, in the
    // open; the object goes after the delay.
    if (_parts.popup) _parts.popup->SetActive(false);
    StartRoutine([](ReferralPopup_Crypto* self, float delay) -> Runtime::Routine {
        co_await Runtime::WaitSeconds(delay);
        self->Object().Destroy();
    }(this, _parts.destroyDelay));
}

}  // namespace Torvan::Wallet
