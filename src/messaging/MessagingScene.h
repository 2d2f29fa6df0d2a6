#pragma once
// Builds the messaging part of the scene: the popup container, the picture popup and the
// rating card (made with the UI kit in the shipped theme), and the messaging controller set up to
// use them. Values come from the "messaging" section of the scene file.
#include <string>

#include <nlohmann/json.hpp>

#include "messaging/TorvanMessagingController.h"
#include "screens/UiKit.h"

namespace Runtime {
class Scene;
class GameObject;
}  // namespace Runtime

namespace Torvan::Messaging {

struct MessagingSceneValues {
    std::string gameStoreUrl;  // the game's store page (a deployment value)
    std::string ratingTitle = "Enjoying the puzzles?";
    std::string ratingBody = "A rating in the store helps us make more of them.";
    std::string rateButton = "Rate the game";
    std::string notNowButton = "Not now";
    // The picture popup's button: {0} what a reward pays ("20 Sats"), or the link's site.
    std::string collectFormat = "Collect {0}";
    std::string linkFormat = "Open {0}";
    Torvan::Screens::Kit::Theme theme = Torvan::Screens::Kit::Theme::Shipped();

    static MessagingSceneValues FromScene(const nlohmann::json& sceneValues);
};

// `canvas`: the screen canvas the popups go over.
TorvanMessagingController* AddMessaging(Runtime::Scene& scene, Runtime::GameObject* canvas,
                                        const MessagingSceneValues& values);

}  // namespace Torvan::Messaging
