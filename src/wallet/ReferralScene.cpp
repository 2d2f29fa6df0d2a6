/*
 * Puts the referral feature into a scene: a controller that holds the reward popup's template, and
 * a card on the info screen with the player's own code. The texts and timings come from the scene
 * file, with built-in defaults behind them. The card follows the code that
 * WalletReferralsController holds, both when it is announced and whenever the card is enabled, and
 * its button turns that code into an invite link on the clipboard.
 */
#include "wallet/ReferralScene.h"

#include "framework/Debug.h"
#include "platform/Device.h"
#include "rules/PercentEncoding.h"
#include "runtime/Resources.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "wallet/Event.h"
#include "wallet/WalletReferralsController.h"

namespace Torvan::Wallet {

namespace {
using Runtime::GameObject;
using Runtime::Vec2;
namespace Kit = Torvan::Screens::Kit;
}  // namespace

// Starts from the struct's defaults and offers each field to ReadValue under its own key. A scene
// file without a "referrals" object gives the defaults unchanged. The theme is not read from the
// file.
ReferralSceneValues ReferralSceneValues::FromScene(const nlohmann::json& sceneValues) {
    ReferralSceneValues v;
    auto section = sceneValues.find("referrals");
    if (section == sceneValues.end() || !section->is_object()) return v;
    const nlohmann::json& r = *section;
    using Runtime::ReadValue;
    ReadValue(r, "referralLinkUsedFormat", v.texts.referralLinkUsedFormat);
    ReadValue(r, "singleReferralFormat", v.texts.singleReferralFormat);
    ReadValue(r, "multiReferralFormat", v.texts.multiReferralFormat);
    ReadValue(r, "referralLinkUsedIcon", v.texts.referralLinkUsedIcon);
    ReadValue(r, "singleReferralIcon", v.texts.singleReferralIcon);
    ReadValue(r, "multiReferralIcon", v.texts.multiReferralIcon);
    ReadValue(r, "destroyDelay", v.destroyDelay);
    ReadValue(r, "collectCaption", v.collectCaption);
    ReadValue(r, "inviteLinkFormat", v.inviteLinkFormat);
    ReadValue(r, "codeFormat", v.codeFormat);
    ReadValue(r, "copyCaption", v.copyCaption);
    ReadValue(r, "copiedCaption", v.copiedCaption);
    return v;
}

std::string ReferralCodeCard::InviteLink(const std::string& format, const std::string& code) {
    // Codes are the backend's own letters and digits; anything else is escaped so the link
    // stays one link.
    return FillFormat(format, {Common::PercentEncode(code)});
}

// The button reads the code when it is pressed rather than keeping a copy, so it copies the
// current one even if the code changed after the card was built.
void ReferralCodeCard::Awake() {
    Listen(WalletReferralsController::OnReferralCode, [this](const std::string& code) { Show(code); });
    AddAction(
        _parts.copyButton,
        [this] {
            const std::string& code = WalletReferralsController::ReferralCode;
            // Without a code the clipboard and the caption stay as they are, rather than sharing a
            // link to nobody.
            if (code.empty()) return;
            Platform::GetClipboard().SetText(InviteLink(_values.inviteLinkFormat, code));
            if (_parts.copyCaption) _parts.copyCaption->SetText(_values.copiedCaption);
        },
        true);
}

// The listener in Awake hears only later announcements; this picks up a code that was already
// known when the screen opened.
void ReferralCodeCard::OnEnable() {
    Show(WalletReferralsController::ReferralCode);
}

// An empty code hides the card. The caption goes back to the copy text each time, so "Link
// copied!" does not linger when the screen is opened again.
void ReferralCodeCard::Show(const std::string& code) {
    if (_parts.content) _parts.content->SetActive(!code.empty());
    if (_parts.codeText) _parts.codeText->SetText(FillFormat(_values.codeFormat, {code}));
    if (_parts.copyCaption) _parts.copyCaption->SetText(_values.copyCaption);
}

WalletReferralsController* AddReferrals(Runtime::Scene& scene, GameObject* canvas,
                                        const ReferralSceneValues& values) {
    ReferralSceneValues v = values;
    Runtime::Template<ReferralPopup_Crypto> popup([v](Runtime::Scene& s, GameObject* parent) {
        const Kit::Builder b(s, v.theme);
        const Kit::Theme& t = v.theme;
        const Vec2 cardSize{900, 820};
        // The text may use the card's width less the inset on both sides: with an inset of 60, 900
        // - 2 * 60 = 780.
        const float width = cardSize.x - 2 * t.spacing.sheetInset;
        // The component's object holds the sheet, so hiding the sheet leaves its routine running.
        GameObject* root = b.Stretched(parent, "ReferralPopup");
        Kit::Sheet sheet =
            b.MakeSheet(root, "Popup", t.palette.backdrop, {0, 0}, cardSize, t.palette.sheet, t.shapes.sheet);
        GameObject* icon = b.Centered(sheet.card, "Icon", {0, 250}, {200, 200});
        Runtime::Image* iconImage = b.Fill(icon, Runtime::Color::White(), v.texts.singleReferralIcon);
        iconImage->SetRaycastTarget(false);
        Runtime::Text* text =
            b.MakeLabel(sheet.card, "Text", "", {t.type.body, t.palette.text, false}, {0, -10}, {width, 260});
        Runtime::Text* caption = nullptr;
        GameObject* button =
            b.MakeRoundButton(sheet.card, "Collect Button", v.collectCaption, {0, -290},
                              t.spacing.sheetButton, t.palette.accent, t.type.button, &caption);
        ReferralPopup_Crypto::Parts parts;
        parts.popup = sheet.root;
        parts.icon = iconImage;
        parts.text = text;
        // The collected coins start their flight from the icon's rectangle.
        parts.juiceRectTransform = icon->GetComponent<Runtime::UiRect>();
        parts.button = button->GetComponent<Runtime::Button>();
        parts.destroyDelay = v.destroyDelay;
        parts.texts = v.texts;
        return root->AddComponent<ReferralPopup_Crypto>(parts);
    });
    // The popup template is moved into the controller, so it cannot be used below this point.
    auto* controller = scene.CreateObject("WalletReferralsController")
                           ->AddComponent<WalletReferralsController>(std::move(popup), canvas);

    // The player's own code below the info screen's card.
    if (GameObject* info = canvas ? canvas->FindChild("WalletInfo") : nullptr) {
        const Kit::Builder b(scene, v.theme);
        const Kit::Theme& t = v.theme;
        GameObject* card = b.MakeCard(info, "Referral Card", {0, -620}, {900, 300});
        ReferralCodeCard::Parts parts;
        parts.content = card;
        parts.codeText =
            b.MakeLabel(card, "Referral Code", "", {t.type.body, t.palette.text, false}, {0, 80}, {840, 80});
        // MakeRoundButton writes the button's label into parts.copyCaption, so this call must come
        // before parts is handed to the card.
        GameObject* copy = b.MakeRoundButton(card, "Copy Link Button", v.copyCaption, {0, -50}, {560, 120},
                                             t.palette.secondary, t.type.body, &parts.copyCaption);
        parts.copyButton = copy->GetComponent<Runtime::Button>();
        // The card's component sits on the info screen, which is active while it shows; the card
        // itself shows only once the code is known.
        info->AddComponent<ReferralCodeCard>(parts, v);
    }
    return controller;
}

}  // namespace Torvan::Wallet
