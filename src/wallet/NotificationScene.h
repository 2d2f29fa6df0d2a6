#pragma once
#include <string>
#include <vector>
// Builds the jackpot toasts: the notification controller with its toast template, under the
// screen canvas (toasts drop in at the top, below the wallet badge).
#include "screens/UiKit.h"

namespace Runtime {
class GameObject;
class Scene;
}  // namespace Runtime

namespace Torvan::Wallet::Notifications {

class NotificationController;

// `toastScreens`: the screens a toast may drop in over (empty: any; the game's: the lobby).
NotificationController* AddJackpotToasts(
    Runtime::Scene& scene, Runtime::GameObject* canvas, std::vector<std::string> toastScreens,
    const Torvan::Screens::Kit::Theme& theme = Torvan::Screens::Kit::Theme::Shipped());

}  // namespace Torvan::Wallet::Notifications
