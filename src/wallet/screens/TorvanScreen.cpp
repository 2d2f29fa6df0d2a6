#include "wallet/screens/TorvanScreen.h"

#include "runtime/Scene.h"
#include "screens/Screens.h"

namespace Torvan::Screens {

void TorvanScreen::Start() {
    if (!_cached) CacheScreen();
}

void TorvanScreen::OnEnable() {
    // Switched on directly (not through the stack): push it. The stack, showing it itself,
    // has already put it on top, so the call below changes nothing then.
    if (!_isShowing && Screens::ShowScreenOfType.IsAssigned()) Screens::ShowScreenOfType(Type(), false);
}

void TorvanScreen::OnDisable() {
    // Going away with the scene: there is no stack to keep in step.
    if (IsDestroyed() || Object().IsDestroyed()) return;
    if (_isShowing && Screens::HideScreenOfType.IsAssigned()) Screens::HideScreenOfType(Type());
}

bool RulesScreen::HandleBack() {
    Wallet::Event::Transition::HideInfo();
    return true;
}

bool WithdrawScreen::HandleBack() {
    Wallet::WithdrawScreen* contents = _screen ? _screen : GetComponent<Wallet::WithdrawScreen>();
    if (contents && contents->CloseBreakdown()) return true;
    Wallet::Event::Transition::HideWithdraw();
    return true;
}

bool WalletConnectScreen::HandleBack() {
    Wallet::Event::Transition::HideNFTWallet();
    return true;
}

bool NFTSelectWrapper::HandleBack() {
    Wallet::Event::Transition::HideNFTSelect();
    return true;
}

void TorvanScreensWrapper::Init() {
    for (TorvanScreen* screen : GetScene().FindObjectsOfType<TorvanScreen>(true)) screen->CacheScreen();
    CompleteInitialization();
}

}  // namespace Torvan::Screens
