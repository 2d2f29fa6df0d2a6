/*
 * On start, each panel writes its fixed notice, skipping a missing label, and hands its close
 * button the matching hide transition instead of hiding itself.
 */
#include "wallet/screens/PlaceholderScreens.h"

#include "runtime/Ui.h"
#include "wallet/Event.h"

namespace Torvan::Wallet {

namespace NFT {

void WalletScreen::Start() {
    if (_message) _message->SetText(PlaceholderText);
    AddAction(
        _closeButton, [] { Event::Transition::HideNFTWallet(); }, true);
}

void NFTSelect::Start() {
    if (_message) _message->SetText(PlaceholderText);
    AddAction(
        _closeButton, [] { Event::Transition::HideNFTSelect(); }, true);
}

}  // namespace NFT
}  // namespace Torvan::Wallet
