#pragma once
// Builds the jackpot toasts: the notification controller with its toast template, under the
// screen canvas (toasts drop in at the top, below the wallet badge).
#include "screens/UiKit.h"

namespace Runtime {
class GameObject;
class Scene;
}  // namespace Runtime

namespace Torvan::Wallet::Notifications {

class NotificationController;

NotificationController* AddJackpotToasts(
    Runtime::Scene& scene, Runtime::GameObject* canvas,
    const Torvan::Screens::Kit::Theme& theme = Torvan::Screens::Kit::Theme::Shipped());

}  // namespace Torvan::Wallet::Notifications
