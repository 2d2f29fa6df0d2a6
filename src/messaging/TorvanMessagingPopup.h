#pragma once
// One message popup: a button that shows the message's picture (or, for the rating message, the
// rating card's button), and a close control. The Set* calls make the button's only click action
// the one for the message's action type.
#include <functional>
#include <string>
#include <vector>

#include "messaging/MessageRecords.h"
#include "runtime/Images.h"
#include "runtime/Object.h"

namespace Runtime {
class Button;
class Image;
class Text;
class UiRect;
}  // namespace Runtime

namespace Torvan::Messaging {

// What a tap on a message does, in the player's words: `collectFormat` with what a reward pays
// ("Collect 20 Sats": the amounts of one kind added up, several kinds joined by " and "), or
// `linkFormat` with the site a link opens ("Open en.wikipedia.org"). Empty when there is
// nothing to say: a reward of nothing, a link without a site, another action.
std::string ActionCaption(const MessageAction& action, const std::string& collectFormat,
                          const std::string& linkFormat);

class TorvanMessagingPopup : public Runtime::Component {
public:
    using Callback = std::function<void()>;

    // `button`: the button whose image shows the message; `image`: that image (none for the
    // rating card); `closeButton`: the close control.
    void SetParts(Runtime::Button* button, Runtime::Image* image, Runtime::Button* closeButton);
    // A second button that does what the picture does, with a caption saying what that is.
    void SetActionButton(Runtime::Button* button, Runtime::Text* caption);
    // The action button's caption; an empty one hides the button (the picture still acts).
    void SetCaption(const std::string& caption);

    void SetButton_ExternalLink(const std::string& url, const std::string& guid,
                                const Runtime::ImageHandle& sprite, Callback onClose, Callback onClick);
    void SetButton_LocalReward(
        std::function<void(const std::string&, const std::vector<MessageLocalReward>&)> onClick,
        const std::vector<MessageLocalReward>& rewards, const std::string& guid,
        const Runtime::ImageHandle& sprite, Callback onClose);
    void SetButton_InstantReward(std::function<void(const std::string&)> onClick, const std::string& guid,
                                 const Runtime::ImageHandle& sprite, Callback onClose);
    void SetRateUsCallbacks(Callback onContinue, Callback onClose);

    // Runs the close callback, then destroys the popup.
    void ClosePopup();

    Runtime::Button* GetButton() const { return _button; }
    // Where a reward's coins start: the action button when it shows, else the picture.
    Runtime::UiRect* FlightStart() const;

private:
    void SetSprite(const Runtime::ImageHandle& sprite);
    void SetOnlyAction(std::function<void()> action);

    Runtime::Button* _button = nullptr;
    Runtime::Image* _image = nullptr;
    Runtime::Button* _actionButton = nullptr;
    Runtime::Text* _caption = nullptr;
    Callback _onClose;
    Runtime::ImageHandle _sprite;  // keeps the picture while the popup shows it
    bool _closed = false;
};

}  // namespace Torvan::Messaging
