/*
 * Gives a message popup its one click action and its single way to close. Each setter stores the
 * close callback and then gives the button its handler, so SetParts has to come first or no
 * handler is attached. Link and local reward clicks end in ClosePopup; instant reward and rating
 * clicks leave the popup open, to be closed by the close control or by the owner.
 */
#include "messaging/TorvanMessagingPopup.h"

#include "framework/TorvanEvents.h"
#include "platform/Device.h"
#include "runtime/Scene.h"
#include "runtime/UiButton.h"
#include "runtime/UiImage.h"

namespace Torvan::Messaging {

void TorvanMessagingPopup::SetParts(Runtime::Button* button, Runtime::Image* image,
                                    Runtime::Button* closeButton) {
    _button = button;
    _image = image;
    if (closeButton) closeButton->onClick.Assign(Guard([this] { ClosePopup(); }));
}

void TorvanMessagingPopup::SetSprite(const Runtime::ImageHandle& sprite) {
    // Held even when there is no image to draw on; a null handle leaves the image's current sprite
    // in place.
    _sprite = sprite;
    if (_image && sprite) _image->SetSprite(sprite->Sprite());
}

void TorvanMessagingPopup::SetOnlyAction(std::function<void()> action) {
    if (_button) _button->onClick.Assign(Guard(std::move(action)));
}

void TorvanMessagingPopup::SetButton_ExternalLink(const std::string& url, const std::string& guid,
                                                  const Runtime::ImageHandle& sprite, Callback onClose,
                                                  Callback onClick) {
    SetSprite(sprite);
    _onClose = std::move(onClose);
    SetOnlyAction([this, url, guid, onClick = std::move(onClick)] {
        // The callback runs before the browser opens, and closing comes last because it destroys
        // the object this action belongs to.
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
    SetOnlyAction([guid, onClick = std::move(onClick)] {
        if (onClick) onClick(guid);
        TorvanEvents::RecordEventFromCurrentLocation("Popup_Clicked", {}, std::string("Instant Reward"), {},
                                                     guid);
    });
}

void TorvanMessagingPopup::SetRateUsCallbacks(Callback onContinue, Callback onClose) {
    _onClose = std::move(onClose);
    SetOnlyAction([onContinue = std::move(onContinue)] {
        if (onContinue) onContinue();
        TorvanEvents::RecordEventFromCurrentLocation("Popup_Clicked", {}, std::string("Rate_Us"));
    });
}

void TorvanMessagingPopup::ClosePopup() {
    // A second call stops here, so the close callback runs at most once. The flag is set before
    // the callback, so a callback that itself calls ClosePopup does not recurse.
    if (_closed) return;
    _closed = true;
    if (_onClose) _onClose();
    GetScene().Destroy(&Object());
}

}  // namespace Torvan::Messaging
