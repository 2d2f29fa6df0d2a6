/*
 * Words the caption of a message popup and wires its buttons. The owner first hands over the parts
 * with SetParts and SetActionButton, then calls one of the set-up methods, which stores the close
 * callback and gives the same action to the picture button and the action button. Parts that are
 * null are skipped, so handing them over later would leave them without an action. ClosePopup is
 * the common way out: it runs the close callback once and destroys the object.
 */
#include "messaging/TorvanMessagingPopup.h"

#include <algorithm>
#include <utility>

#include "framework/TorvanEvents.h"
#include "platform/Device.h"
#include "runtime/RichText.h"
#include "runtime/Scene.h"
#include "runtime/UiButton.h"
#include "runtime/UiImage.h"
#include "runtime/UiRect.h"
#include "runtime/UiText.h"

namespace Torvan::Messaging {

namespace {

// Replaces the first "{0}" only, three characters long: "Collect {0}" with "50 coins" gives
// "Collect 50 coins". A format without the mark comes back unchanged.
std::string Fill(const std::string& format, const std::string& value) {
    std::string out = format;
    if (auto at = out.find("{0}"); at != std::string::npos) out.replace(at, 3, value);
    return out;
}

// The site of a web address: what lies between "://" and the path, without a port, user or
// leading "www.".
std::string Site(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    std::string host = url.substr(scheme + 3);
    // The order of the cuts matters. The path goes first, so that an '@' or ':' inside it is not
    // taken for a user or a port. The user goes before the port, because a user part may itself
    // contain a colon.
    host = host.substr(0, host.find_first_of("/?#"));
    if (auto user = host.rfind('@'); user != std::string::npos) host = host.substr(user + 1);
    host = host.substr(0, host.find(':'));
    if (host.rfind("www.", 0) == 0) host = host.substr(4);
    return host;
}

}  // namespace

// An empty result means there is nothing to announce, and SetCaption then hides the action button.
// Site names and reward names are escaped, so that markup characters in them show as plain text.
std::string ActionCaption(const MessageAction& action, const std::string& collectFormat,
                          const std::string& linkFormat) {
    const std::string type = action.type.value_or("");
    if (type == "externalLink") {
        const std::string site = Site(action.URL);
        return site.empty() ? std::string() : Fill(linkFormat, Runtime::EscapeRichText(site));
    }
    if (type != "Reward" && type != "Local") return {};
    // The amounts of each kind, in the order the kinds first come.
    std::vector<std::pair<std::string, long long>> totals;
    // Rewards of 50 coins, 5 gems, 25 coins and 0 gems add up to 75 coins and 5 gems, since
    // amounts of zero or less are skipped. The caption becomes "Collect 75 coins and 5 gems".
    for (const auto& reward : action.rewards) {
        if (reward.amount <= 0) continue;
        auto found = std::find_if(totals.begin(), totals.end(),
                                  [&reward](const auto& total) { return total.first == reward.prop; });
        if (found == totals.end()) {
            totals.emplace_back(reward.prop, reward.amount);
        } else {
            found->second += reward.amount;
        }
    }
    std::string pays;
    for (const auto& [prop, amount] : totals) {
        if (!pays.empty()) pays += " and ";
        pays += std::to_string(amount);
        // A reward without a name shows its amount alone.
        if (!prop.empty()) pays += " " + Runtime::EscapeRichText(prop);
    }
    return pays.empty() ? std::string() : Fill(collectFormat, pays);
}

void TorvanMessagingPopup::SetActionButton(Runtime::Button* button, Runtime::Text* caption) {
    _actionButton = button;
    _caption = caption;
}

void TorvanMessagingPopup::SetCaption(const std::string& caption) {
    if (_caption) _caption->SetText(caption);
    if (_actionButton) _actionButton->Object().SetActive(!caption.empty());
}

// Prefers the action button while it is visible. SetCaption hides that button for an empty
// caption, and then the picture button is the start. Null when there is neither.
Runtime::UiRect* TorvanMessagingPopup::FlightStart() const {
    const Runtime::Button* from =
        _actionButton && _actionButton->Object().ActiveInHierarchy() ? _actionButton : _button;
    return from ? from->Object().GetComponent<Runtime::UiRect>() : nullptr;
}

void TorvanMessagingPopup::SetParts(Runtime::Button* button, Runtime::Image* image,
                                    Runtime::Button* closeButton) {
    _button = button;
    _image = image;
    if (closeButton) closeButton->onClick.Assign(Guard([this] { ClosePopup(); }));
}

void TorvanMessagingPopup::SetSprite(const Runtime::ImageHandle& sprite) {
    // The popup keeps its own handle, because the controller may drop its copy once the message is
    // no longer pending.
    _sprite = sprite;
    if (_image && sprite) _image->SetSprite(sprite->Sprite());
}

void TorvanMessagingPopup::SetOnlyAction(std::function<void()> action) {
    // The first button gets a copy and the second takes the original, so the two lines cannot
    // change places: the move would leave an empty action to copy.
    if (_actionButton) _actionButton->onClick.Assign(Guard(action));
    if (_button) _button->onClick.Assign(Guard(std::move(action)));
}

void TorvanMessagingPopup::SetButton_ExternalLink(const std::string& url, const std::string& guid,
                                                  const Runtime::ImageHandle& sprite, Callback onClose,
                                                  Callback onClick) {
    SetSprite(sprite);
    _onClose = std::move(onClose);
    // ClosePopup comes last because it destroys the object this action belongs to; the click
    // report, the browser and the event are done by then.
    SetOnlyAction([this, url, guid, onClick = std::move(onClick)] {
        if (onClick) onClick();
        Platform::GetBrowser().OpenUrl(url);
        TorvanEvents::RecordEventFromCurrentLocation("Popup_Clicked", {}, url, {}, guid);
        ClosePopup();
    });
}

void TorvanMessagingPopup::SetButton_LocalReward(
    std::function<void(const std::string&, const std::vector<MessageLocalReward>&)> onClick,
    const std::vector<MessageLocalReward>& rewards, const std::string& guid,
    const Runtime::ImageHandle& sprite, Callback onClose) {
    SetSprite(sprite);
    _onClose = std::move(onClose);
    // The rewards are copied into the action, so the caller's list need not outlive this call.
    SetOnlyAction([this, rewards, guid, onClick = std::move(onClick)] {
        if (onClick) onClick(guid, rewards);
        TorvanEvents::RecordEventFromCurrentLocation("Popup_Clicked", {}, std::string("Local Reward"), {},
                                                     guid);
        ClosePopup();
    });
}

void TorvanMessagingPopup::SetButton_InstantReward(std::function<void(const std::string&)> onClick,
                                                   const std::string& guid,
                                                   const Runtime::ImageHandle& sprite, Callback onClose) {
    SetSprite(sprite);
    _onClose = std::move(onClose);
    // Unlike the link and local reward actions, this one does not close the popup. The controller
    // closes it when the claim succeeds, and needs it until then as the place the coins fly from.
    SetOnlyAction([guid, onClick = std::move(onClick)] {
        if (onClick) onClick(guid);
        TorvanEvents::RecordEventFromCurrentLocation("Popup_Clicked", {}, std::string("Instant Reward"), {},
                                                     guid);
    });
}

void TorvanMessagingPopup::SetRateUsCallbacks(Callback onContinue, Callback onClose) {
    _onClose = std::move(onClose);
    // Captures no `this`: the controller's onContinue destroys the popup, so nothing after it may
    // touch the popup's members.
    SetOnlyAction([onContinue = std::move(onContinue)] {
        if (onContinue) onContinue();
        TorvanEvents::RecordEventFromCurrentLocation("Popup_Clicked", {}, std::string("Rate_Us"));
    });
}

void TorvanMessagingPopup::ClosePopup() {
    // The close button, Back and a finished action can all lead here. The flag is set before the
    // callback runs, so a repeated or nested call does nothing and the controller's open count
    // drops only once.
    if (_closed) return;
    _closed = true;
    if (_onClose) _onClose();
    GetScene().Destroy(&Object());
}

}  // namespace Torvan::Messaging
