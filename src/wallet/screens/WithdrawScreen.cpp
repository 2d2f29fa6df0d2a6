/*
 * Runs the cash-out from opening to closing and builds its object tree. Build gathers the widgets
 * into Parts; each showing then goes through OnEnable, which takes a fresh balance and payout mode
 * and fills the texts. TryWithdraw sends the request through Event, and the answer comes back as
 * an event to OnWithdrawResponse, which shows the error or starts SuccessRoutine. The flags
 * _pending and _counting span that path and hold back a second request.
 */
#include "wallet/screens/WithdrawScreen.h"

#include <algorithm>
#include <cmath>

#include "framework/Prefs.h"
#include "runtime/Effects.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/UiKit.h"
#include "wallet/Event.h"
#include "wallet/NumberFormat.h"
#include "wallet/TorvanWalletController.h"
#include "wallet/WalletLinksController.h"
#include "rules/PayoutAccount.h"

namespace Torvan::Wallet {

namespace {
constexpr float kDisabledAlpha = 0.5f;
constexpr double kCloseDelay = 0.5;
}  // namespace

// Wires what is the same for each opening. The download button is left to OnEnable, because its
// target depends on the payout mode asked for there.
void WithdrawScreen::Awake() {
    AddAction(
        _parts.submitButton, [this] { TryWithdraw(); }, true);
    AddAction(
        _parts.closeButton, [] { Event::Transition::HideWithdraw(); }, true);
    AddAction(
        _parts.breakdownInfoButton,
        [this] {
            if (_parts.breakdownInfo) _parts.breakdownInfo->SetActive(true);
        },
        true);
    Listen(Event::OnWithdrawResponse, [this](bool success, std::string error, float newAmount) {
        OnWithdrawResponse(success, error, newAmount);
    });
}

void WithdrawScreen::OnEnable() {
    if (_parts.errorText) {
        _parts.errorText->SetText("");
        _parts.errorText->SetColor(_texts.invalidColor);
    }
    // Must precede Refresh, which decides on _amount. With no answer the balance counts as 0, so
    // Withdraw stays off.
    _amount = Event::GetWalletAmount.AskOr(0.0f);
    ShowAmount(_amount);
    // TryWithdraw and OnTextEntered return early while either flag is set, so one left over from
    // an earlier showing would keep the reopened screen from submitting.
    _pending = false;
    _counting = false;

    // Without an NFT response yet, this is false and the standard context shows; exactly one of
    // the two contexts is switched on.
    const bool nft =
        TorvanWalletController::LastNFTResponse && TorvanWalletController::LastNFTResponse->validNFTConnected;
    if (_parts.nftEarningContext) _parts.nftEarningContext->SetActive(nft);
    if (_parts.standardEarningContext) _parts.standardEarningContext->SetActive(!nft);

    // The mode picks the download target and the three texts below, and Acceptable reads it, so it
    // has to be set before Refresh runs.
    _zebedeeSupported = Event::ZebedeeSupported.AskOr(false);
    if (_zebedeeSupported) {
        AddAction(
            _parts.downloadButton, [] { Event::Transition::OpenZebedee(); }, true);
    } else {
        AddAction(
            _parts.downloadButton, [] { Event::Transition::OpenLightningWallet(); }, true);
    }
    if (_parts.inputPlaceholder)
        _parts.inputPlaceholder->SetText(_zebedeeSupported ? _texts.zebedeeInputPlaceholder
                                                           : _texts.lightningInputPlaceholder);
    if (_parts.inputPrompt)
        _parts.inputPrompt->SetText(_zebedeeSupported ? _texts.zebedeeInputPrompt
                                                      : _texts.lightningInputPrompt);
    if (_parts.downloadPrompt)
        _parts.downloadPrompt->SetText(_zebedeeSupported ? _texts.zebedeeDownloadPrompt
                                                         : _texts.lightningDownloadPrompt);

    if (_parts.inputField) {
        _parts.inputField->SetTextWithoutNotify(Prefs::GetString(GamertagKey, ""));
        // This runs at each showing; without the Clear, handlers would pile up and one edit would
        // call OnTextEntered several times.
        _parts.inputField->onValueChanged.Clear();
        _parts.inputField->onValueChanged.Add([this](const std::string& text) { OnTextEntered(text); });
    }
    // Decided for the account the field now holds (the saved one), not for what was typed the
    // last time the screen was open: a saved account can be sent at once, an empty field not.
    Refresh(_parts.inputField ? _parts.inputField->GetText() : std::string());
    if (_parts.breakdownInfo) _parts.breakdownInfo->SetActive(false);
}

std::string WithdrawScreen::BalanceReason() const {
    if (_amount <= 0) return _texts.nothingToCashOut;
    // The minimum the backend last told (below 2 there is none, as the badge shows it).
    const auto& last = TorvanWalletController::LastResponse;
    // With a minimum of 100 and a balance of 50 this gives the below-minimum text; with a minimum
    // of 1, or no response yet, it gives no reason.
    if (last && last->withdrawMin >= 2 && _amount < static_cast<float>(last->withdrawMin))
        return FormatNumber(_texts.belowMinimumFormat, last->withdrawMin);
    return {};
}

void WithdrawScreen::Refresh(const std::string& text) {
    // Only an empty balance or an unacceptable account switches the button off. A balance under
    // the minimum shows its reason but leaves the button usable, and the backend decides. An
    // unacceptable account gets no reason text of its own.
    SetSubmitEnabled(Acceptable(text) && _amount > 0);
    if (!_parts.errorText) return;
    _parts.errorText->SetText(BalanceReason());
    _parts.errorText->SetColor(_texts.reasonColor);
}

// The result tells the back handler whether the press was used up: true leaves the cash-out open,
// false lets it go on to hide the screen.
bool WithdrawScreen::CloseBreakdown() {
    if (!_parts.breakdownInfo || !_parts.breakdownInfo->ActiveSelf()) return false;
    _parts.breakdownInfo->SetActive(false);
    return true;
}

bool WithdrawScreen::Acceptable(const std::string& text) const {
    return Common::IsPayoutAccount(text, _zebedeeSupported);
}

void WithdrawScreen::OnTextEntered(const std::string& text) {
    if (_parts.errorText) _parts.errorText->SetText("");
    if (_parts.inputField && _parts.inputField->textComponent)
        _parts.inputField->textComponent->SetColor(_texts.validColor);
    // While a request is out or the count-down runs, an edit does not send another.
    if (_pending || _counting) return;
    Refresh(text);
}

void WithdrawScreen::TryWithdraw() {
    if (!_submitEnabled || _pending || _counting) return;
    const std::string account = _parts.inputField ? _parts.inputField->GetText() : std::string();
    // Set before the event is raised: if the answer came within that call, setting the flag
    // afterwards would overwrite the reset in OnWithdrawResponse and block further requests.
    _pending = true;
    SetSubmitEnabled(false);
    Event::AttemptWithdraw(_amount, account);
}

void WithdrawScreen::OnWithdrawResponse(bool success, const std::string& error, float newAmount) {
    _pending = false;
    if (success) {
        // Stored only on success, so a refused account does not replace the saved one that
        // OnEnable puts in the field.
        if (_parts.inputField) Prefs::SetString(GamertagKey, _parts.inputField->GetText());
        SetSubmitEnabled(false);
        // An amount above 0 means part of the balance stayed behind: after cashing out 500 with
        // 200 left, the limit text shows while the number runs from 500 to 200.
        if (_parts.errorText) _parts.errorText->SetText(newAmount > 0 ? DailyLimitText : "");
        // The count-down runs only on a visible screen. If it is hidden, _counting stays false,
        // since no routine would come to clear it.
        if (Object().ActiveInHierarchy()) {
            _counting = true;
            StartRoutine(SuccessRoutine(newAmount));
        }
    } else {
        // After a refusal the button stays off until the text is edited or the screen is reopened;
        // both lead to Refresh, which decides anew.
        SetSubmitEnabled(false);
        if (_parts.errorText) {
            _parts.errorText->SetText(error);
            _parts.errorText->SetColor(_texts.invalidColor);
        }
    }
}

// The number moves during the first half of the effect and then rests. With a duration of 2
// seconds and 100 going to 0, the label reads 75 at 0.25 seconds and 0 from 1 second on; the
// screen hides about half a second after the effect ends.
Runtime::Routine WithdrawScreen::SuccessRoutine(float newAmount) {
    Runtime::ParticleBurst* particles = Event::GetWithdrawParticles.AskOr(nullptr);
    float duration = 0;
    if (particles) {
        particles->Emit();
        // Copied before the first wait, so the loop does not touch the particle object again in
        // later frames.
        duration = particles->Duration();
    }
    const float countDown = duration * 0.5f;
    float elapsed = 0;
    const float from = _amount;
    while (elapsed < duration) {
        const float fraction = countDown > 0 ? std::min(elapsed / countDown, 1.0f) : 1.0f;
        ShowAmount(std::round(from + (newAmount - from) * fraction));
        co_await Runtime::NextFrame();
        elapsed += GetTime().DeltaTime();
    }
    // Covers the case without particles, where the duration is 0 and the loop is skipped, and a
    // last frame that fell short of the final value.
    ShowAmount(std::round(newAmount));
    co_await Runtime::WaitSeconds(kCloseDelay);
    _counting = false;
    Event::Transition::HideWithdraw();
}

// Keeps the flag, the button and the dimmed group in step. TryWithdraw checks the flag itself, so
// it also refuses calls that do not come from the button.
void WithdrawScreen::SetSubmitEnabled(bool enabled) {
    _submitEnabled = enabled;
    if (_parts.submitButton) _parts.submitButton->SetInteractable(enabled);
    if (_parts.submitButtonCanvasGroup) {
        _parts.submitButtonCanvasGroup->SetInteractable(enabled);
        _parts.submitButtonCanvasGroup->SetAlpha(enabled ? 1.0f : kDisabledAlpha);
    }
}

// Changes the label only; _amount keeps the balance read on opening, which SuccessRoutine uses as
// its starting point.
void WithdrawScreen::ShowAmount(float amount) {
    if (_parts.amountText) _parts.amountText->SetText(FormatNumber(_texts.amountTextFormat, amount));
}

// ---- the object tree ------------------------------------------------------------------------

WithdrawScreen* WithdrawScreen::Build(const Screens::Kit::Builder& b, Runtime::GameObject* parent,
                                      const Texts& texts) {
    using Runtime::GameObject;
    using Runtime::Vec2;
    namespace Kit = Screens::Kit;
    const Kit::Theme& t = b.GetTheme();
    const Kit::Palette& c = t.palette;
    // The title and Withdraw are placed from the card's centre: the title at 1300 / 2 - 90 = 560,
    // Withdraw at -650 + inset + 75, where 75 is half its height, so inset stays free below it.
    const Vec2 card{t.spacing.sheetCard.x, 1300};
    const float inset = t.spacing.sheetInset;
    const float width = card.x - 2 * inset;
    // Also taken off the title's width twice, once per side, so the title stays centred and clear
    // of the close button.
    const float closeSide = 112;
    Kit::Sheet sheet =
        b.MakeSheet(parent, "WalletWithdraw", c.backdrop, {0, 0}, card, c.sheet, t.shapes.sheet);
    GameObject* root = sheet.root;
    GameObject* panel = sheet.card;
    Kit::ButtonStyle other{
        c.secondary, t.shapes.sheetButton, {t.type.small, c.ContentOn(c.secondary), false}};
    other.radius = t.corners.medium;

    Parts p;
    // Title at the top, the close icon button beside it in the card's top-right corner.
    b.MakeLabel(panel, "Title", "<b>" + texts.title + "</b>", {t.type.sheetTitle, c.text, false},
                {0, card.y / 2 - 90}, {width - 2 * closeSide, 110});
    GameObject* close = b.MakeIconButton(panel, "Close Button", "icon_close", {1, 1}, {1, 1}, {-24, -24},
                                         {closeSide, closeSide}, c.secondary);
    p.closeButton = close->GetComponent<Runtime::Button>();
    p.amountText =
        b.MakeLabel(panel, "Amount Text", "", {t.type.hero, c.highlight, true}, {0, 440}, {width, 110});

    // Prompts and placeholder start empty because their wording depends on the payout mode, which
    // OnEnable asks for.
    p.inputPrompt =
        b.MakeLabel(panel, "Input Prompt", "", {t.type.small, c.mutedText, false}, {0, 345}, {width, 60});
    GameObject* field = b.Centered(panel, "Account Field", {0, 255}, {width, 112});
    b.Fill(field, c.background, t.shapes.card, t.corners.medium);
    p.inputField = field->AddComponent<Runtime::InputField>();
    p.inputField->characterLimit = static_cast<int>(Common::kMaxPayoutAccountLength);
    const float textInset = 30;
    p.inputField->textComponent = b.MakeLabel(field, "Account Text", "", {t.type.small, c.text, false},
                                              {0, 0}, {width - 2 * textInset, 100});
    p.inputField->textComponent->SetAlignment(Runtime::TextAlign::MiddleLeft);
    p.inputField->textComponent->SetWrap(false);
    // Typed text is shown literally, so tags in an account are not taken as formatting. The error
    // text below gets the same setting, as it can hold the backend's wording.
    p.inputField->textComponent->SetRichText(false);
    p.inputPlaceholder = b.MakeLabel(field, "Account Placeholder", "", {t.type.small, c.mutedText, false},
                                     {0, 0}, {width - 2 * textInset, 100});
    p.inputPlaceholder->SetAlignment(Runtime::TextAlign::MiddleLeft);
    p.inputField->placeholder = p.inputPlaceholder;

    p.errorText = b.MakeLabel(panel, "Error Text", "", {t.type.hint, texts.invalidColor, false}, {0, 140},
                              {width, 100});
    p.errorText->SetRichText(false);

    p.downloadPrompt =
        b.MakeLabel(panel, "Download Prompt", "", {t.type.hint, c.mutedText, false}, {0, 20}, {width, 100});
    GameObject* download =
        b.MakeButton(panel, "Download Button", texts.downloadCaption, {0, -95}, {460, 112}, other);
    p.downloadButton = download->GetComponent<Runtime::Button>();

    // What the player is paid: the plain earnings, or the NFT's split with its breakdown.
    GameObject* standard = b.Centered(panel, "Standard Earning Context", {0, -250}, {width, 160});
    Runtime::Text* context = b.MakeLabel(standard, "Context Text", texts.standardContext,
                                         {t.type.hint, c.text, false}, {0, 0}, {width, 160});
    // The context text can carry a link, so the label has to receive taps for the links controller
    // added to it.
    context->SetRaycastTarget(true);
    context->Object().AddComponent<WalletLinksController>(context);
    p.standardEarningContext = standard;

    GameObject* nftContext = b.Centered(panel, "NFT Earning Context", {0, -250}, {width, 160});
    GameObject* breakdownButton =
        b.MakeButton(nftContext, "Breakdown Button", texts.breakdownCaption, {0, 0}, {360, 112}, other);
    p.breakdownInfoButton = breakdownButton->GetComponent<Runtime::Button>();
    p.nftEarningContext = nftContext;
    nftContext->SetActive(false);

    // The primary action at the bottom of the card.
    GameObject* submit =
        b.MakeRoundButton(panel, "Withdraw Button", texts.submitCaption, {0, -card.y / 2 + inset + 75},
                          {width, 150}, c.confirm, t.type.button);
    p.submitButton = submit->GetComponent<Runtime::Button>();
    p.submitButtonCanvasGroup = submit->AddComponent<Runtime::FadingGroup>();

    // Placed under the root instead of inside the card, so it opens over the whole cash-out card
    // with its own dimmed backdrop.
    Kit::Sheet breakdown =
        b.MakeSheet(root, "Breakdown Info", c.dim, {0, 0}, {800, 500}, c.sheet, t.shapes.sheet);
    b.MakeLabel(breakdown.card, "Breakdown Text", texts.breakdownText, {t.type.small, c.text, false}, {0, 60},
                {720, 240});
    GameObject* breakdownClose = b.MakeRoundButton(breakdown.card, "Breakdown Close", "OK", {0, -150},
                                                   {300, 128}, c.confirm, t.type.button);
    // The handler outlives this function, so it captures a copy of the pointer and not the local
    // sheet. It is wired here because Parts does not keep this button for Awake.
    Runtime::GameObject* breakdownRoot = breakdown.root;
    AddAction(
        breakdownClose->GetComponent<Runtime::Button>(), [breakdownRoot] { breakdownRoot->SetActive(false); },
        true);
    p.breakdownInfo = breakdownRoot;
    breakdownRoot->SetActive(false);

    // Made inactive: the screen starts working when it is first shown.
    root->SetActive(false);
    return root->AddComponent<WithdrawScreen>(p, texts);
}

}  // namespace Torvan::Wallet
