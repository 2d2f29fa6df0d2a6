/*
 * Draws the wallet badge, its reminder toast, an animated amount counter, the welcome and info
 * cards and a spinning decoration. The badge starts invisible and waits until something answers
 * Event::GetWalletAmount, then shows that amount and follows the wallet through hub events rather
 * than holding a pointer to it. Button presses go out the same way, as transition events. Work
 * that spans frames, such as fades, counting and the toast, runs as routines on the component that
 * starts them.
 */
#include "wallet/WalletDisplay.h"

#include <algorithm>
#include <cmath>

#include "framework/Prefs.h"
#include "framework/TorvanEvents.h"
#include "runtime/Effects.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "wallet/Event.h"
#include "wallet/NumberFormat.h"
#include "wallet/TorvanWalletController.h"

namespace Torvan::Wallet::UI {

// ---- reminder settings --------------------------------------------------------------------

int WalletDisplay::ToastReminderSettings::WinCount() {
    // A negative cached count means the stored one has not been read yet, so preferences are read
    // on first use and a missing key counts as 0.
    if (_winCount < 0) _winCount = Prefs::GetInt(WinCountKey, 0);
    return _winCount;
}

// Writes the cache and the preference together, so the count carries on after a restart.
void WalletDisplay::ToastReminderSettings::SetWinCount(int value) {
    _winCount = value;
    Prefs::SetInt(WinCountKey, value);
}

// ---- the badge ----------------------------------------------------------------------------

void WalletDisplay::Awake() {
    // Alpha 0 alone would leave an invisible badge that still takes presses, so input is switched
    // off too. ShowWalletWhenReady undoes all three settings.
    if (auto* group = _parts.canvasGroup) {
        group->SetAlpha(0);
        group->SetInteractable(false);
        group->SetBlocksInput(false);
    }
    if (_parts.reminderObject) _parts.reminderObject->SetActive(false);
    _currentColor = _parts.defaultColor;
}

// Clears a reminder that was still active when the badge was last disabled.
void WalletDisplay::OnEnable() {
    if (_parts.reminderObject) _parts.reminderObject->SetActive(false);
}

void WalletDisplay::Start() {
    StartRoutine(ShowWalletWhenReady());
}

void WalletDisplay::ShowValue(float value) {
    if (_parts.valueText) _parts.valueText->SetText(FormatNumber(_parts.valueFormat, value));
}

// The order matters: the amount is written before the group becomes visible, so the badge never
// appears with placeholder text. The listeners are added only after the wait, so whatever was
// raised earlier has to be picked up by asking, as is done for the amount and the last reply.
Runtime::Routine WalletDisplay::ShowWalletWhenReady() {
    while (!Event::GetWalletAmount.IsAssigned()) co_await Runtime::NextFrame();
    ShowValue(Event::GetWalletAmount.AskOr(0.0f));
    AddAction(
        _parts.button, [] { Event::Transition::GoToWithdraw(); }, true);
    if (auto* group = _parts.canvasGroup) {
        group->SetAlpha(1);
        group->SetInteractable(true);
        group->SetBlocksInput(true);
    }
    // Until the display goes (guarded too: from its destruction on they do nothing).
    Listen(Event::OnWalletValueChanged, Guard([this](float, float value) { ShowValue(value); }));
    Listen(Event::SetWalletInfoButtonActive, Guard([this](bool active) {
               if (_parts.moreInfoButton) _parts.moreInfoButton->SetActive(active);
           }));
    Listen(TorvanEvents::OnTransition,
           Guard([this](const std::optional<std::string>& to, const std::optional<std::string>&) {
               OnTransition(to);
           }));
    // An empty reply leaves the minimum as it is, and an unchanged one does not rewrite the text.
    Listen(Event::OnServerResponse, Guard([this](const OptResponse& response, const std::string&) {
               if (response && response->withdrawMin != _withdrawMin) SetWithdrawMin(response->withdrawMin);
           }));
    // A reply may have come before the listener above existed, so the minimum starts from the
    // stored one. Without a reply, -1 leaves the text blank.
    const auto& last = TorvanWalletController::LastResponse;
    SetWithdrawMin(last ? last->withdrawMin : -1);
}

// Minimums below 2 blank the text: 0 and 1 show nothing, while 2 is formatted and shown.
void WalletDisplay::SetWithdrawMin(int value) {
    _withdrawMin = value;
    if (!_parts.minWithdrawText) return;
    _parts.minWithdrawText->SetText(value < 2 ? std::string()
                                              : FormatNumber(_parts.minWithdrawFormat, value));
}

void WalletDisplay::OnTransition(const std::optional<std::string>& to) {
    const auto& names = _parts.loactionsToUseAlternateColor;
    bool alternate = to && std::find(names.begin(), names.end(), *to) != names.end();
    Runtime::Color target = alternate ? _parts.alternateColor : _parts.defaultColor;
    Runtime::Color from = alternate ? _parts.defaultColor : _parts.alternateColor;
    // A fade still running would keep writing its own colours over the new one.
    _colorRoutine.Stop();
    // Applying the colour at once also keeps a zero duration out of the division in LerpColor.
    if (_parts.colorLerpTime <= 0) {
        ApplyColor(target);
        return;
    }
    _colorRoutine = StartRoutine(LerpColor(from, target));
}

Runtime::Routine WalletDisplay::LerpColor(Runtime::Color from, Runtime::Color to) {
    float elapsed = 0;
    while (elapsed <= _parts.colorLerpTime) {
        elapsed += GetTime().DeltaTime();
        ApplyColor(Runtime::Lerp(from, to, std::min(1.0f, elapsed / _parts.colorLerpTime)));
        co_await Runtime::NextFrame();
    }
    // Ends on the exact target, whatever the length of the last frame.
    ApplyColor(to);
}

void WalletDisplay::ApplyColor(Runtime::Color color) {
    _currentColor = color;
    for (auto* graphic : _parts.textsToColor)
        if (graphic) graphic->SetColor(color);
    for (auto* graphic : _parts.imagesToColor)
        if (graphic) graphic->SetColor(color);
}

void WalletDisplay::SetReminderSettings(const ToastReminderSettings& settings) {
    _reminderSettings = settings;
    // New settings replace the old ones, but the listener is added once; a second one would count
    // each win twice.
    if (_reminderSubscribed) return;
    _reminderSubscribed = true;
    Listen(Event::OnWalletSetJuiceStart,
           Guard([this](float before, float after) { CheckReminder(before, after); }));
}

// Counts the win first, then takes the first config that both matches and has a text for its
// display id. A win-count threshold of 3 matches only when the count becomes exactly 3. An amount
// threshold matches when it is crossed: with 100, going from 90 to 110 matches, but 110 to 130
// does not.
void WalletDisplay::CheckReminder(float before, float after) {
    if (!_reminderSettings) return;
    auto& settings = *_reminderSettings;
    settings.SetWinCount(settings.WinCount() + 1);
    const ToastReminderSettings::Config* chosen = nullptr;
    const ToastReminderSettings::ReminderText* text = nullptr;
    for (const auto& config : settings.displayConfigs) {
        bool matches = config.type == ThresholdType::OnWinCount
                           ? settings.WinCount() == config.threshold
                           : before < static_cast<float>(config.threshold) &&
                                 after >= static_cast<float>(config.threshold);
        if (!matches) continue;
        auto found = settings.displayText.find(config.displayId);
        if (found == settings.displayText.end()) continue;
        chosen = &config;
        text = &found->second;
        break;
    }
    if (!chosen) return;
    // The texts are set even when the toast has to wait, so of several waiting reminders only the
    // latest is shown.
    if (_parts.reminderTitle) _parts.reminderTitle->SetText(text->title);
    if (_parts.reminderSubtitle) _parts.reminderSubtitle->SetText(text->subtitle);
    bool clickable = _parts.button && _parts.button->Interactable();
    if (chosen->showImmediate || clickable) {
        StartRoutine(ShowReminder(_parts.immediateShowDelay));
    } else {
        _waitingForWalletClickable = true;
    }
}

void WalletDisplay::SetClickable(bool clickable) {
    if (_parts.button) _parts.button->SetInteractable(clickable);
    // Clearing the flag first makes a waiting reminder appear once, not at every later call.
    if (clickable && _waitingForWalletClickable) {
        _waitingForWalletClickable = false;
        StartRoutine(ShowReminder(0));
    }
}

Runtime::Routine WalletDisplay::ShowReminder(float delay) {
    if (delay > 0) co_await Runtime::WaitSeconds(delay);
    Runtime::GameObject* reminder = _parts.reminderObject;
    if (!reminder) co_return;
    reminder->SetActive(true);
    auto* player = reminder->GetComponent<Runtime::AnimationPlayer>();
    // Without a player, or if the animation does not start, the reminder stays up for a single
    // frame.
    if (player && player->Play(_parts.reminderAnimation)) {
        while (player->IsPlaying()) co_await Runtime::NextFrame();
    } else {
        co_await Runtime::NextFrame();
    }
    reminder->SetActive(false);
}

// ---- resource counter -----------------------------------------------------------------------

void ResourceDisplay::OnEnable() {
    // An increment of 0 makes Set write the amount directly, without counting up.
    Set(0, 0, Event::GetWalletAmount.IsAssigned() ? Event::GetWalletAmount.AskOr(0.0f) : 0.0f);
}

void ResourceDisplay::Show(float value) {
    if (_parts.roundToInt) value = std::round(value);
    if (_parts.text) _parts.text->SetText(FormatNumber(_parts.format, value));
}

// The increment only decides whether to animate; the count itself runs between the two end values.
void ResourceDisplay::Set(float from, float increment, float to) {
    float target = _parts.roundToInt ? std::round(to) : to;
    if (std::fabs(increment) <= 0.001f) {
        Show(target);
        return;
    }
    _count.Stop();
    _count = StartRoutine(Count(from, to));
}

// Counts for about one second. With rounding on, 10 to 20 reads 13 at a quarter second, since Show
// rounds 12.5 up. The last Show lands on the exact end value.
Runtime::Routine ResourceDisplay::Count(float from, float to) {
    float elapsed = 0;
    while (elapsed <= 1.0f) {
        Show(Runtime::Lerp(from, to, elapsed));
        elapsed += GetTime().DeltaTime();
        co_await Runtime::NextFrame();
    }
    Show(to);
}

Runtime::Transform* ResourceDisplay::IconTrasnform() const {
    return _parts.image ? &_parts.image->GetTransform() : nullptr;
}

// ---- welcome and info screens, info button --------------------------------------------------

void WelcomeScreen::Start() {
    AddAction(
        _continueButton, [] { Event::Transition::HideWelcome(); }, true);
    AddAction(
        _continueButton, [] { Event::SetWalletInfoButtonActive(true); }, false);
    AddAction(
        _moreInfoButton, [] { Event::Transition::HideWelcome(); }, true);
    AddAction(
        _moreInfoButton, [] { Event::Transition::GoToInfo(); }, false);
    // The welcome hid the info button beside the badge; it comes back however the welcome
    // closes (after "More info" the info card is on top, and the button is the way back to it).
    AddAction(
        _moreInfoButton, [] { Event::SetWalletInfoButtonActive(true); }, false);
}

void InfoScreen::Start() {
    AddAction(
        _closeButton, [] { Event::Transition::HideInfo(); }, true);
    AddAction(
        _continueButton, [] { Event::Transition::HideInfo(); }, true);
}

void Button_ShowInfo::Awake() {
    AddAction(
        GetComponent<Runtime::Button>(), [] { Event::Transition::GoToInfo(); }, true);
}

// Hands a display already placed in the scene to the controller, filed under its screen type. A
// different kind of controller makes the cast null, and nothing is cached.
void WalletDisplayWrapper::Awake() {
    auto* controller = dynamic_cast<TorvanWalletController*>(walletController);
    if (controller && display)
        controller->CacheDisplay(&display->Object(), Screens::ScreenTypeOf<WalletDisplay>());
}

// ---- rotation -------------------------------------------------------------------------------

void Rotate::OnEnable() {
    _spin = StartRoutine(Spin());
}
// Spin never ends by itself, so without this stop re-enabling could leave two routines turning the
// same object.
void Rotate::OnDisable() {
    _spin.Stop();
}

Runtime::Routine Rotate::Spin() {
    // Degrees per second: a duration of 2 gives 180, negative when not turning forward. The lower
    // bound avoids dividing by zero.
    float speed = (_forward ? 360.0f : -360.0f) / std::max(0.0001f, _rotationDuration);
    while (true) {
        GetTransform().localRotation += speed * GetTime().DeltaTime();
        co_await Runtime::NextFrame();
    }
}

}  // namespace Torvan::Wallet::UI
