#pragma once
// The package controller that turns the message the rules chose into a popup: it downloads the
// message picture, builds the popup for the action type (a link, a local reward, an instant
// reward, rating the game), tells the backend the message was seen and clicked, claims instant
// rewards and hands the new wallet state to the wallet, and records the analytics events.
// Main thread only.
#include <map>
#include <string>
#include <vector>

#include "framework/TorvanPackageController.h"
#include "messaging/MessageRecords.h"
#include "messaging/TorvanMessagingPopup.h"
#include "runtime/Hub.h"
#include "runtime/Images.h"

namespace Torvan::Messaging {

class TorvanMessagingController : public TorvanPackageController {
public:
    static inline const std::string ClaimInstantRewardLambda = "Framework-ClaimInstantReward";
    static inline const std::string RatingEventDescription = "Rate_Us";
    static inline const float PollInterval = 60;

    // A local reward was claimed (the game itself has no listener).
    static inline Runtime::Signal<const std::vector<MessageLocalReward>&> OnLocalRewardsReceived{
        "TorvanMessagingController.OnLocalRewardsReceived"};

    struct Settings {
        std::string _gameStoreUrl;
        Runtime::GameObject* _parentHost = nullptr;  // where the container goes (the screen canvas)
        Runtime::Template<> _parentPrefab;           // the container, made at the first popup
        Runtime::Template<TorvanMessagingPopup> _fullScreenImage;
        Runtime::Template<TorvanMessagingPopup> _ratingPopup;
        // The picture popup's button captions (ActionCaption).
        std::string collectFormat = "Collect {0}";
        std::string linkFormat = "Open {0}";
    };

    explicit TorvanMessagingController(Settings settings) : _settings(std::move(settings)) {}

    static TorvanMessagingController* Instance() { return _instance.Get(); }

    void ShowMessage(const Message& message);

    // The container of the popups (null until the first popup).
    Runtime::GameObject* Container() const { return _parent.Get(); }
    int OpenPopups() const { return _openPopups; }

protected:
    void Awake() override;
    void Init() override;

private:
    void WithImage(const Message& message, std::function<void(const Runtime::ImageHandle&)> next);
    TorvanMessagingPopup* CreatePopup(const Runtime::Template<TorvanMessagingPopup>& popupTemplate);
    void ShowContainer();
    void PopupGone();
    void ShowLinkPopup(const Message& message, const Runtime::ImageHandle& image);
    void ShowLocalRewardPopup(const Message& message, const Runtime::ImageHandle& image);
    void ShowInstantRewardPopup(const Message& message, const Runtime::ImageHandle& image);
    void ShowRatingPopup(const Message& message);
    void ReportShown(const Message& message, const std::string& destination);
    void ReportRatingShown(const Message& message, bool skipped);
    void ReportClicked(const std::string& guid);
    void ClaimInstantReward(const std::string& guid, Runtime::Ref<Runtime::GameObject> popup);
    void ClaimLocalReward(const std::string& guid, const std::vector<MessageLocalReward>& rewards);
    void GoToRate(const std::string& guid, Runtime::Ref<Runtime::GameObject> popup);
    void DismissRating();
    void DropUnusedImages();

    static inline Runtime::Ref<TorvanMessagingController> _instance;
    Settings _settings;
    Runtime::Ref<Runtime::GameObject> _parent;
    int _openPopups = 0;
    // Pictures of the messages this run, by id: a message shown again needs no download.
    std::map<std::string, Runtime::ImageHandle> _images;
};

}  // namespace Torvan::Messaging
