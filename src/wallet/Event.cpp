/*
 * Gives the wallet's static hubs their definitions and implements the shared button wiring. Each
 * hub is built with a text name that mirrors its C++ path, with an extra Transition part for
 * members of the nested struct. The hubs are program-wide state: code that raises one and code
 * that listens to it meet at the same object and need not know each other. The records header is
 * needed because several hubs carry wallet records by value, and Event.h only forward-declares
 * those types.
 */
#include "wallet/Event.h"

#include "runtime/Ui.h"
#include "wallet/WalletRecords.h"

namespace Torvan::Wallet {

// A null button is ignored. Without overwriteAll each call adds one more listener, so wiring the
// same button twice makes one click run both callbacks.
void AddAction(Runtime::Button* button, std::function<void()> callback, bool overwriteAll) {
    if (!button) return;
    // Clearing does not depend on the callback: overwriteAll with an empty callback leaves the
    // button with no listeners.
    if (overwriteAll) button->onClick.Clear();
    // An empty std::function throws when it is called, so it is never added as a listener.
    if (callback) button->onClick.Add(std::move(callback));
}

}  // namespace Torvan::Wallet

// The hubs, defined once here rather than in every file that includes the header.
namespace Torvan::Wallet {

// Statics in one source file are initialised in the order written, but the language fixes no such
// order between source files. Code that runs before main, such as the constructor of another
// file's static, cannot count on these hubs being built.
Runtime::Signal<> Event::OnLobbyReady{"Event.OnLobbyReady"};
Runtime::Signal<Runtime::UiRect*, float> Event::SetWalletJuiceStartPosition{
    "Event.SetWalletJuiceStartPosition"};
Runtime::Signal<Runtime::UiRect*> Event::SetWalletJuiceStartPosition_NFT{
    "Event.SetWalletJuiceStartPosition_NFT"};
Runtime::Command<Runtime::UiRect*> Event::GetWalletBalanceFromServer{"Event.GetWalletBalanceFromServer"};
Runtime::Signal<double> Event::OnRVWatched{"Event.OnRVWatched"};
Runtime::Signal<double> Event::OnInterWatched{"Event.OnInterWatched"};
Runtime::Signal<double> Event::OnBannerShown{"Event.OnBannerShown"};
Runtime::Signal<> Event::RefreshWallet{"Event.RefreshWallet"};
Runtime::Signal<float> Event::TryAddToWallet_NoCallback{"Event.TryAddToWallet_NoCallback"};
Runtime::Signal<> Event::TryAddNextWinToWallet_NoCallback{"Event.TryAddNextWinToWallet_NoCallback"};
Runtime::Signal<float, ReplyCallback, DoneCallback> Event::TryAddToWallet{"Event.TryAddToWallet"};
Runtime::Signal<ReplyCallback, DoneCallback> Event::TryAddNextWinToWallet{"Event.TryAddNextWinToWallet"};
Runtime::Signal<float, std::string> Event::AttemptWithdraw{"Event.AttemptWithdraw"};
Runtime::Signal<float, float> Event::OnWalletValueChanged{"Event.OnWalletValueChanged"};
Runtime::Signal<ClaimJackpotPayload> Event::OnJackpotClaimStart{"Event.OnJackpotClaimStart"};
Runtime::Signal<float, float> Event::OnWalletSetJuiceStart{"Event.OnWalletSetJuiceStart"};
Runtime::Signal<float, float> Event::OnWalletSetJuiceStart_NFT{"Event.OnWalletSetJuiceStart_NFT"};
Runtime::Signal<float, float> Event::OnWalletSetJuiceFirstHit{"Event.OnWalletSetJuiceFirstHit"};
Runtime::Signal<float, float> Event::OnWalletSetJuiceComplete{"Event.OnWalletSetJuiceComplete"};
Runtime::Signal<float, float> Event::OnWalletSetJuiceComplete_NFT{"Event.OnWalletSetJuiceComplete_NFT"};
Runtime::Signal<bool, std::string, float> Event::OnWithdrawResponse{"Event.OnWithdrawResponse"};
Runtime::Signal<bool> Event::SetWalletDisplayActive{"Event.SetWalletDisplayActive"};
Runtime::Signal<bool> Event::SetWalletClickable{"Event.SetWalletClickable"};
Runtime::Signal<bool> Event::SetWalletIncrementable{"Event.SetWalletIncrementable"};
Runtime::Signal<bool> Event::SetWalletInfoButtonActive{"Event.SetWalletInfoButtonActive"};
// The response is optional, so a handler must test it before reading it, as the notification
// controller does.
Runtime::Signal<OptResponse, std::string> Event::OnServerResponse{"Event.OnServerResponse"};
Runtime::Signal<std::string, std::string> Event::OnRawServerResponse{"Event.OnRawServerResponse"};
Runtime::Query<float()> Event::GetWalletAmount{"Event.GetWalletAmount"};
Runtime::Query<std::optional<WinConfig>()> Event::GetWinConfig{"Event.GetWinConfig"};
Runtime::Query<Runtime::ParticleBurst*()> Event::GetWithdrawParticles{"Event.GetWithdrawParticles"};
Runtime::Query<bool()> Event::HasFinishedJackpotAnim{"Event.HasFinishedJackpotAnim"};
Runtime::Query<bool()> Event::ZebedeeSupported{"Event.ZebedeeSupported"};
Runtime::Signal<Runtime::GameObject*, Screens::ScreenType> Event::CacheUI{"Event.CacheUI"};
Runtime::Command<ChallengeCallback> Event::GetNFTChallenge{"Event.GetNFTChallenge"};
Runtime::Command<std::string, ProveCallback> Event::ProveNFTAddress{"Event.ProveNFTAddress"};
// The compiler does not compare the name string with the member's path, so renaming a member means
// changing its string as well.
Runtime::Signal<> Event::Transition::HideWelcome{"Event.Transition.HideWelcome"};
Runtime::Signal<> Event::Transition::ShowMoreInfo{"Event.Transition.ShowMoreInfo"};
Runtime::Signal<> Event::Transition::GoToInfo{"Event.Transition.GoToInfo"};
Runtime::Signal<> Event::Transition::HideInfo{"Event.Transition.HideInfo"};
Runtime::Signal<> Event::Transition::GoToWithdraw{"Event.Transition.GoToWithdraw"};
Runtime::Signal<> Event::Transition::HideWithdraw{"Event.Transition.HideWithdraw"};
Runtime::Signal<> Event::Transition::OpenZebedee{"Event.Transition.OpenZebedee"};
Runtime::Signal<> Event::Transition::OpenLightningWallet{"Event.Transition.OpenLightningWallet"};
Runtime::Signal<> Event::Transition::GoToNFTWallet{"Event.Transition.GoToNFTWallet"};
Runtime::Signal<> Event::Transition::HideNFTWallet{"Event.Transition.HideNFTWallet"};
// The only transition that carries data: the list of records travels in the signal itself.
Runtime::Signal<std::vector<ValidNFT>> Event::Transition::GoToNFTSelect{"Event.Transition.GoToNFTSelect"};
Runtime::Signal<> Event::Transition::HideNFTSelect{"Event.Transition.HideNFTSelect"};

}  // namespace Torvan::Wallet
