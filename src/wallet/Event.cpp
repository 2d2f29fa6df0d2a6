/*
 * Binds a callback to a button's click, doing nothing for a null button.
 */
#include "wallet/Event.h"

#include "runtime/Ui.h"

namespace Torvan::Wallet {

void AddAction(Runtime::Button* button, std::function<void()> callback, bool overwriteAll) {
    if (!button) return;
    if (overwriteAll) button->onClick.Clear();
    // An empty callback adds nothing, so with overwriteAll the button ends up without listeners.
    if (callback) button->onClick.Add(std::move(callback));
}

}  // namespace Torvan::Wallet
