/*
 * Gets one message onto the screen and follows it until its popup is gone. ShowMessage picks a
 * route by action type; the picture types pass through WithImage and then a modal turn before
 * their popup is built, while the rating type needs no picture. The show methods make the popup
 * with CreatePopup, wire its callbacks, raise the shared container and report the message as seen.
 * The popups share one container and the count _openPopups, which CreatePopup raises and PopupGone
 * lowers, so a popup that goes away must lead to exactly one PopupGone.
 */
#include "messaging/TorvanMessagingController.h"

#include "framework/Debug.h"
#include "framework/RemoteImages.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanCommonPrefs.h"
#include "framework/TorvanEvents.h"
#include "messaging/PlayerStats.h"
#include "messaging/TorvanMessaging.h"
#include "platform/Device.h"
#include "runtime/Scene.h"
#include "screens/ModalTurns.h"
#include "screens/Screens.h"
#include "wallet/Event.h"

namespace Torvan::Messaging {

namespace {
const char* Tag = "[Messaging] ";
void Log(const std::string& text, LogLevel level = LogLevel::Message) {
    Debug::Log(Tag + text, level);
}
}  // namespace

void TorvanMessagingController::Awake() {
    // A second controller destroys its own object and returns before the base Awake, so the first
    // instance stays the one that Instance() gives out.
    if (_instance && _instance.Get() != this) {
        GetScene().Destroy(&Object());
        return;
    }
    _instance = this;
    TorvanPackageController::Awake();
}

void TorvanMessagingController::Init() {
    // Our statistics source, while statistics are switched on (this build ships them off).
    PlayerStats::Start();
    // The clock closure goes to TorvanMessaging, whose state is static and can outlive this
    // object. It therefore tests the reference before it uses the raw time pointer, and reads 0
    // once the object is gone.
    Runtime::Ref<Runtime::GameObject> self(&Object());
    const Runtime::Time* time = &GetTime();
    TorvanMessaging::Init(PollInterval,
                          [self, time]() -> double { return self ? time->TimeSinceStart() : 0.0; });
    Listen(TorvanMessaging::ShowMessage, [this](const Message& message) { ShowMessage(message); });
    // Back closes the top message popup, as its close control does, before any screen.
    Listen(Screens::Screens::BackTakenOverScreens, [this]() -> bool {
        // Only a popup that was really closed answers true. A container that was never made, is
        // hidden or is empty answers false, as does a last child without the popup component. The
        // last child is the newest popup, since each one is added under the same container.
        if (!_parent || !_parent->ActiveSelf() || _parent->Children().empty()) return false;
        auto* top = _parent->Children().back()->GetComponent<TorvanMessagingPopup>();
        if (!top) return false;
        top->ClosePopup();
        return true;
    });
    CompleteInitialization();
}

// A message without info or without an action type gets the empty type and ends in the last
// branch. The show methods for links and rewards rely on this: they read message.info without
// testing it.
void TorvanMessagingController::ShowMessage(const Message& message) {
    DropUnusedImages();
    std::string type = message.info && message.info->clickAction.type ? *message.info->clickAction.type : "";
    // The message is captured by value because both the download and the modal turn may finish
    // long after the caller's reference has ended. The picture comes first and the turn second, so
    // a slow or failed download never holds a turn that another popup could use.
    auto withImage = [this, message](void (TorvanMessagingController::*show)(const Message&,
                                                                             const Runtime::ImageHandle&)) {
        WithImage(message, [this, message, show](const Runtime::ImageHandle& image) {
            // The popup waits its turn behind whatever else is open (an advert, a reward).
            Screens::ModalTurns::Request(*this, [this, message, show, image] { (this->*show)(message, image); });
        });
    };
    if (type == "externalLink") {
        withImage(&TorvanMessagingController::ShowLinkPopup);
    } else if (type == "Local") {
        withImage(&TorvanMessagingController::ShowLocalRewardPopup);
    } else if (type == "Reward") {
        withImage(&TorvanMessagingController::ShowInstantRewardPopup);
    } else if (type == "rate") {
        // A player who has rated gets no popup, so no modal turn is requested and the call goes
        // straight through.
        if (TorvanCommonPrefs::HasRated()) {
            ShowRatingPopup(message);  // shows nothing: it is only marked seen
        } else {
            Screens::ModalTurns::Request(*this, [this, message] { ShowRatingPopup(message); });
        }
    } else {
        // None of the types handled from here on is reported to the backend as seen, because
        // nothing was put on the screen.
        if (type == "IAP") {
            Log("Trying to show popup of type IAP without USE_IAPS defined", LogLevel::ErrorEditorOnly);
        } else if (type == "RV") {
            Log("Trying to show popup of type RV without USE_ADS defined", LogLevel::ErrorEditorOnly);
        } else {
            Log("Message " + message.guid + " has no action this game knows (\"" + type + "\"); not shown");
        }
        // A message fetched by id may have put up the loading popup.
        TorvanCommon::HideLoading.Invoke();
    }
}

// Calls `next` at once when the picture is already held, otherwise when the download ends. If the
// download fails `next` is never called, so the message is neither shown nor reported as seen.
void TorvanMessagingController::WithImage(const Message& message,
                                          std::function<void(const Runtime::ImageHandle&)> next) {
    // An entry with an empty handle counts as a miss and is loaded again.
    if (auto it = _images.find(message.guid); it != _images.end() && it->second) {
        next(it->second);
        return;
    }
    std::string url = message.info ? message.info->imageURL : std::string();
    std::string guid = message.guid;
    RemoteImages::Load(
        url, Guard([this, guid, next = std::move(next)](const std::string& error,
                                                        const Runtime::ImageHandle& image) {
            // A load can also end without an error text and without an image. That counts as a
            // failure too, with a log text of its own.
            if (!error.empty() || !image) {
                Log(error.empty() ? "The picture of message " + guid + " cannot be shown" : error);
                TorvanCommon::HideLoading.Invoke();
                return;
            }
            _images[guid] = image;
            next(image);
        }));
}

// Runs at the start of every ShowMessage and keeps only pictures whose message is still pending.
// With pictures for A, B and C and only B pending, A and C are erased. The loop header has no
// increment because erase already returns the next entry.
void TorvanMessagingController::DropUnusedImages() {
    for (auto it = _images.begin(); it != _images.end();) {
        bool pending = false;
        for (const auto& m : TorvanMessaging::PendingMessages()) pending = pending || m.guid == it->first;
        it = pending ? std::next(it) : _images.erase(it);
    }
}

// Makes the container on first use and then the popup inside it. Null means that nothing was made
// and the count is unchanged; callers then return before they report anything, so the message is
// not marked as seen.
TorvanMessagingPopup* TorvanMessagingController::CreatePopup(
    const Runtime::Template<TorvanMessagingPopup>& popupTemplate) {
    if (!_parent) {
        Runtime::GameObject* container =
            _settings._parentPrefab.Instantiate(GetScene(), _settings._parentHost);
        if (!container) {
            Log("The popup container cannot be made", LogLevel::Error);
            return nullptr;
        }
        _parent = container;
    }
    TorvanMessagingPopup* popup = popupTemplate.Instantiate(GetScene(), _parent.Get());
    if (popup) ++_openPopups;
    return popup;
}

// Needed after each CreatePopup, because PopupGone leaves the container inactive once the last
// popup has closed.
void TorvanMessagingController::ShowContainer() {
    if (!_parent) return;
    // Over whatever screen or popup shows now.
    _parent->SetAsLastSibling();
    _parent->SetActive(true);
}

// With two popups open, the first to close takes the count from 2 to 1 and the container stays;
// the second takes it to 0 and hides it. The count never drops below zero.
void TorvanMessagingController::PopupGone() {
    // The container hides with its last popup: a second message shown meanwhile stays visible.
    if (_openPopups > 0) --_openPopups;
    if (_openPopups == 0 && _parent) _parent->SetActive(false);
}

void TorvanMessagingController::ShowLinkPopup(const Message& message, const Runtime::ImageHandle& image) {
    auto* popup = CreatePopup(_settings._fullScreenImage);
    if (!popup) return;
    popup->SetCaption(ActionCaption(message.info->clickAction, _settings.collectFormat, _settings.linkFormat));
    // Copies for the callbacks, which run when the player taps and cannot rely on the message
    // reference still being there. The popup opens the address itself; the controller only reports
    // the click.
    std::string guid = message.guid, url = message.info->clickAction.URL;
    popup->SetButton_ExternalLink(url, guid, image, Guard([this] { PopupGone(); }),
                                  Guard([this, guid] { ReportClicked(guid); }));
    ShowContainer();
    ReportShown(message, url);
}

// The reward is not claimed from the backend here: a tap leads to ClaimLocalReward, which reports
// the click and passes the rewards on through a signal.
void TorvanMessagingController::ShowLocalRewardPopup(const Message& message,
                                                     const Runtime::ImageHandle& image) {
    auto* popup = CreatePopup(_settings._fullScreenImage);
    if (!popup) return;
    popup->SetCaption(ActionCaption(message.info->clickAction, _settings.collectFormat, _settings.linkFormat));
    popup->SetButton_LocalReward(
        Guard([this](const std::string& guid, const std::vector<MessageLocalReward>& rewards) {
            ClaimLocalReward(guid, rewards);
        }),
        message.info->clickAction.rewards, message.guid, image, Guard([this] { PopupGone(); }));
    ShowContainer();
    ReportShown(message, "LocalReward");
}

void TorvanMessagingController::ShowInstantRewardPopup(const Message& message,
                                                       const Runtime::ImageHandle& image) {
    auto* popup = CreatePopup(_settings._fullScreenImage);
    if (!popup) return;
    popup->SetCaption(ActionCaption(message.info->clickAction, _settings.collectFormat, _settings.linkFormat));
    // The claim's reply arrives later, when the popup may already be closed, so the callback
    // carries a reference that can be tested and not a plain pointer.
    Runtime::Ref<Runtime::GameObject> ref(&popup->Object());
    popup->SetButton_InstantReward(
        Guard([this, ref](const std::string& guid) { ClaimInstantReward(guid, ref); }), message.guid, image,
        Guard([this] { PopupGone(); }));
    ShowContainer();
    ReportShown(message, "InstantReward");
}

// Both outcomes end in ReportRatingShown. With `rated` true no popup is made, yet the message
// still counts as seen, so the backend hears of it either way.
void TorvanMessagingController::ShowRatingPopup(const Message& message) {
    if (!_settings._ratingPopup) {
        Log("No rating popup is set up; the rating message " + message.guid + " is not shown",
            LogLevel::Error);
        TorvanCommon::HideLoading.Invoke();
        return;
    }
    bool rated = TorvanCommonPrefs::HasRated();
    if (!rated) {
        auto* popup = CreatePopup(_settings._ratingPopup);
        if (!popup) return;
        Runtime::Ref<Runtime::GameObject> ref(&popup->Object());
        std::string guid = message.guid;
        // The second callback is the popup's close action. It lowers the open count and records
        // the dismissal, which is why GoToRate has to avoid it.
        popup->SetRateUsCallbacks(Guard([this, guid, ref] { GoToRate(guid, ref); }), Guard([this] {
                                      PopupGone();
                                      DismissRating();
                                  }));
        ShowContainer();
    } else {
        TorvanCommon::HideLoading.Invoke();
    }
    ReportRatingShown(message, rated);
}

// Takes down the loading popup that a message fetched by id may have put up, then records the
// analytics event and tells the backend the message was seen.
void TorvanMessagingController::ReportShown(const Message& message, const std::string& destination) {
    TorvanCommon::HideLoading.Invoke();
    TorvanEvents::RecordEvent(message.guid, std::string("Popup_Shown"), {}, destination, {}, message.guid);
    MessageSeenPayload payload;
    payload.guid = message.guid;
    TorvanCommon::CallServer(ServerRequestType::AWS, TorvanMessaging::MessagesLambda, payload);
}

// With `skipped` true only the seen report is sent: there is no shown event, since no popup
// appeared, and the caller has already hidden the loading popup.
void TorvanMessagingController::ReportRatingShown(const Message& message, bool skipped) {
    if (!skipped) {
        TorvanCommon::HideLoading.Invoke();
        TorvanEvents::RecordEvent(message.guid, std::string("Popup_Shown"), {}, _settings._gameStoreUrl, {},
                                  RatingEventDescription);
    }
    MessageSeenPayload payload;
    payload.guid = message.guid;
    TorvanCommon::CallServer(ServerRequestType::AWS, TorvanMessaging::MessagesLambda, payload);
}

void TorvanMessagingController::ReportClicked(const std::string& guid) {
    MessageClickedPayload payload;
    payload.guid = guid;
    TorvanCommon::CallServer(ServerRequestType::AWS, TorvanMessaging::MessagesLambda, payload);
}

// The popup stays open while the claim runs, and the reply decides what happens to it: success
// closes it, an error leaves it on screen.
void TorvanMessagingController::ClaimInstantReward(const std::string& guid,
                                                   Runtime::Ref<Runtime::GameObject> popup) {
    ReportClicked(guid);
    InstantRewardPayload payload;
    payload.messageGuid = guid;
    // The reward is shown when its reply comes, as coins flying from the popup into the wallet:
    // until then no other wallet reply may show it (the backend has credited it already).
    Wallet::Event::SetWalletIncrementable(false);
    TorvanCommon::CallServer(
        ServerRequestType::AWS, ClaimInstantRewardLambda, payload,
        RawCallback(Guard([this, popup](const std::string& error, const std::string& text) {
            Runtime::Scene::DeferDestruction defer(GetScene());
            TorvanCommon::HideLoading.Invoke();
            if (!error.empty()) {
                Log("The instant reward was not granted: " + error);
                // The failure path must switch this back on as well, or wallet changes would stay
                // held back after a refused claim.
                Wallet::Event::SetWalletIncrementable(true);
                return;
            }
            // The player may have closed the popup before the reply. Then no start position is
            // set, but the wallet data is still passed on and the flag still goes back to true.
            auto* shown = popup ? popup->GetComponent<TorvanMessagingPopup>() : nullptr;
            if (Runtime::UiRect* from = shown ? shown->FlightStart() : nullptr)
                Wallet::Event::SetWalletJuiceStartPosition(from, -1);
            // The start position is set before the wallet data goes out, so the coins know where
            // to fly from.
            TorvanCommon::OnWalletData.Invoke(text);
            Wallet::Event::SetWalletIncrementable(true);
            // Claimed: the popup goes (its button would only be refused now); the coins have
            // taken their start already.
            if (shown) shown->ClosePopup();
        })));
    TorvanCommon::ShowLoading.Invoke();
}

// The rewards leave only through the signal; the backend is told of the click and nothing else.
void TorvanMessagingController::ClaimLocalReward(const std::string& guid,
                                                 const std::vector<MessageLocalReward>& rewards) {
    ReportClicked(guid);
    OnLocalRewardsReceived.Invoke(rewards);
}

// The rated flag is set on the tap, whatever the player then does in the store. From then on a
// rating message takes the skipped path.
void TorvanMessagingController::GoToRate(const std::string& guid, Runtime::Ref<Runtime::GameObject> popup) {
    TorvanCommonPrefs::SetHasRated(true);
    // The popup goes without its close action, which records a dismissal.
    if (popup) {
        // Destroying the object directly bypasses ClosePopup and so its close callback. PopupGone
        // is therefore called by hand, or the count would stay too high and the container would
        // never hide.
        PopupGone();
        GetScene().Destroy(popup.Get());
    }
    Platform::GetBrowser().OpenUrl(_settings._gameStoreUrl);
    TorvanEvents::RecordEventFromCurrentLocation("Popup_Clicked", 1.0f, _settings._gameStoreUrl, {},
                                                 RatingEventDescription);
    ReportClicked(guid);
}

// The same event as in GoToRate, told apart by its value: 1 for going to rate, 0 for closing the
// popup.
void TorvanMessagingController::DismissRating() {
    TorvanEvents::RecordEventFromCurrentLocation("Popup_Clicked", 0.0f, _settings._gameStoreUrl, {},
                                                 RatingEventDescription);
}

}  // namespace Torvan::Messaging
