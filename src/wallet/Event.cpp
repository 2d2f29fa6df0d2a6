#include "wallet/Event.h"

#include "runtime/Ui.h"

namespace Torvan::Wallet {

void Event::Reset() {
    OnLobbyReady.ResetToInitial();
    SetWalletJuiceStartPosition.ResetToInitial();
    SetWalletJuiceStartPosition_NFT.ResetToInitial();
    GetWalletBalanceFromServer.Clear();
    OnRVWatched.ResetToInitial();
    OnInterWatched.ResetToInitial();
    OnBannerShown.ResetToInitial();
    RefreshWallet.ResetToInitial();
    TryAddToWallet_NoCallback.ResetToInitial();
    TryAddNextWinToWallet_NoCallback.ResetToInitial();
    TryAddToWallet.ResetToInitial();
    TryAddNextWinToWallet.ResetToInitial();
    AttemptWithdraw.ResetToInitial();
    OnWalletValueChanged.ResetToInitial();
    OnJackpotClaimStart.ResetToInitial();
    OnWalletSetJuiceStart.ResetToInitial();
    OnWalletSetJuiceStart_NFT.ResetToInitial();
    OnWalletSetJuiceFirstHit.ResetToInitial();
    OnWalletSetJuiceComplete.ResetToInitial();
    OnWalletSetJuiceComplete_NFT.ResetToInitial();
    OnWithdrawResponse.ResetToInitial();
    SetWalletDisplayActive.ResetToInitial();
    SetWalletClickable.ResetToInitial();
    SetWalletIncrementable.ResetToInitial();
    SetWalletInfoButtonActive.ResetToInitial();
    OnServerResponse.ResetToInitial();
    OnRawServerResponse.ResetToInitial();
    GetWalletAmount.Clear();
    GetWinConfig.Clear();
    GetWithdrawParticles.Clear();
    HasFinishedJackpotAnim.Clear();
    ZebedeeSupported.Clear();
    CacheUI.ResetToInitial();
    Transition::HideWelcome.ResetToInitial();
    Transition::ShowMoreInfo.ResetToInitial();
    Transition::GoToInfo.ResetToInitial();
    Transition::HideInfo.ResetToInitial();
    Transition::GoToWithdraw.ResetToInitial();
    Transition::HideWithdraw.ResetToInitial();
    Transition::OpenZebedee.ResetToInitial();
    Transition::OpenLightningWallet.ResetToInitial();
    Transition::GoToNFTWallet.ResetToInitial();
    Transition::HideNFTWallet.ResetToInitial();
    Transition::GoToNFTSelect.ResetToInitial();
    Transition::HideNFTSelect.ResetToInitial();
}

void AddAction(Runtime::Button* button, std::function<void()> callback, bool overwriteAll) {
    if (!button) return;
    if (overwriteAll) button->onClick.Clear();
    if (callback) button->onClick.Add(std::move(callback));
}

}  // namespace Torvan::Wallet
