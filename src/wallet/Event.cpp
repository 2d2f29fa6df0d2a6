#include "wallet/Event.h"

#include "runtime/Ui.h"

namespace Torvan::Wallet {

void Event::Reset() {
    OnLobbyReady = decltype(OnLobbyReady){"Event.OnLobbyReady"};
    SetWalletJuiceStartPosition = decltype(SetWalletJuiceStartPosition){"Event.SetWalletJuiceStartPosition"};
    SetWalletJuiceStartPosition_NFT =
        decltype(SetWalletJuiceStartPosition_NFT){"Event.SetWalletJuiceStartPosition_NFT"};
    GetWalletBalanceFromServer.Clear();
    OnRVWatched = decltype(OnRVWatched){"Event.OnRVWatched"};
    OnInterWatched = decltype(OnInterWatched){"Event.OnInterWatched"};
    OnBannerShown = decltype(OnBannerShown){"Event.OnBannerShown"};
    RefreshWallet = decltype(RefreshWallet){"Event.RefreshWallet"};
    TryAddToWallet_NoCallback = decltype(TryAddToWallet_NoCallback){"Event.TryAddToWallet_NoCallback"};
    TryAddNextWinToWallet_NoCallback =
        decltype(TryAddNextWinToWallet_NoCallback){"Event.TryAddNextWinToWallet_NoCallback"};
    TryAddToWallet = decltype(TryAddToWallet){"Event.TryAddToWallet"};
    TryAddNextWinToWallet = decltype(TryAddNextWinToWallet){"Event.TryAddNextWinToWallet"};
    AttemptWithdraw = decltype(AttemptWithdraw){"Event.AttemptWithdraw"};
    OnWalletValueChanged = decltype(OnWalletValueChanged){"Event.OnWalletValueChanged"};
    OnJackpotClaimStart = decltype(OnJackpotClaimStart){"Event.OnJackpotClaimStart"};
    OnWalletSetJuiceStart = decltype(OnWalletSetJuiceStart){"Event.OnWalletSetJuiceStart"};
    OnWalletSetJuiceStart_NFT = decltype(OnWalletSetJuiceStart_NFT){"Event.OnWalletSetJuiceStart_NFT"};
    OnWalletSetJuiceFirstHit = decltype(OnWalletSetJuiceFirstHit){"Event.OnWalletSetJuiceFirstHit"};
    OnWalletSetJuiceComplete = decltype(OnWalletSetJuiceComplete){"Event.OnWalletSetJuiceComplete"};
    OnWalletSetJuiceComplete_NFT =
        decltype(OnWalletSetJuiceComplete_NFT){"Event.OnWalletSetJuiceComplete_NFT"};
    OnWithdrawResponse = decltype(OnWithdrawResponse){"Event.OnWithdrawResponse"};
    SetWalletDisplayActive = decltype(SetWalletDisplayActive){"Event.SetWalletDisplayActive"};
    SetWalletClickable = decltype(SetWalletClickable){"Event.SetWalletClickable"};
    SetWalletIncrementable = decltype(SetWalletIncrementable){"Event.SetWalletIncrementable"};
    SetWalletInfoButtonActive = decltype(SetWalletInfoButtonActive){"Event.SetWalletInfoButtonActive"};
    OnServerResponse = decltype(OnServerResponse){"Event.OnServerResponse"};
    OnRawServerResponse = decltype(OnRawServerResponse){"Event.OnRawServerResponse"};
    GetWalletAmount.Clear();
    GetWinConfig.Clear();
    GetWithdrawParticles.Clear();
    HasFinishedJackpotAnim.Clear();
    ZebedeeSupported.Clear();
    CacheUI = decltype(CacheUI){"Event.CacheUI"};
    Transition::HideWelcome = decltype(Transition::HideWelcome){"Event.Transition.HideWelcome"};
    Transition::ShowMoreInfo = decltype(Transition::ShowMoreInfo){"Event.Transition.ShowMoreInfo"};
    Transition::GoToInfo = decltype(Transition::GoToInfo){"Event.Transition.GoToInfo"};
    Transition::HideInfo = decltype(Transition::HideInfo){"Event.Transition.HideInfo"};
    Transition::GoToWithdraw = decltype(Transition::GoToWithdraw){"Event.Transition.GoToWithdraw"};
    Transition::HideWithdraw = decltype(Transition::HideWithdraw){"Event.Transition.HideWithdraw"};
    Transition::OpenZebedee = decltype(Transition::OpenZebedee){"Event.Transition.OpenZebedee"};
    Transition::OpenLightningWallet =
        decltype(Transition::OpenLightningWallet){"Event.Transition.OpenLightningWallet"};
    Transition::GoToNFTWallet = decltype(Transition::GoToNFTWallet){"Event.Transition.GoToNFTWallet"};
    Transition::HideNFTWallet = decltype(Transition::HideNFTWallet){"Event.Transition.HideNFTWallet"};
    Transition::GoToNFTSelect = decltype(Transition::GoToNFTSelect){"Event.Transition.GoToNFTSelect"};
    Transition::HideNFTSelect = decltype(Transition::HideNFTSelect){"Event.Transition.HideNFTSelect"};
}

void AddAction(Runtime::Button* button, std::function<void()> callback, bool overwriteAll) {
    if (!button) return;
    if (overwriteAll) button->onClick.Clear();
    if (callback) button->onClick.Add(std::move(callback));
}

}  // namespace Torvan::Wallet
