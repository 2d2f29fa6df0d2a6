#pragma once
// The wallet's hubs. `Event` carries the balance, the coin animation and the requests other
// subsystems make of the wallet; `Event::Transition` the wallet's screen changes. Signals start
// with one empty handler; queries and commands are empty until the wallet controller installs
// them. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Hub.h"
#include "screens/GameScreen.h"
#include "wallet/WalletRecords.h"

namespace Runtime {
class UiRect;
class GameObject;
class ParticleBurst;
class Button;
}  // namespace Runtime

namespace Torvan::Wallet {

using OptResponse = std::optional<BaseResponse>;
// (error, response): error empty on success; no response when none could be read.
using ReplyCallback = std::function<void(const std::string& error, const OptResponse& response)>;
using DoneCallback = std::function<void()>;
// (error, challenge text): error empty on success.
using ChallengeCallback = std::function<void(const std::string& error, const std::string& challenge)>;
// (error): empty when the proof was sent and its reply applied.
using ProveCallback = std::function<void(const std::string& error)>;

struct Event {
    static inline Runtime::Signal<> OnLobbyReady{"Event.OnLobbyReady"};
    static inline Runtime::Signal<Runtime::UiRect*, float> SetWalletJuiceStartPosition{
        "Event.SetWalletJuiceStartPosition"};
    static inline Runtime::Signal<Runtime::UiRect*> SetWalletJuiceStartPosition_NFT{
        "Event.SetWalletJuiceStartPosition_NFT"};
    static inline Runtime::Command<Runtime::UiRect*> GetWalletBalanceFromServer{
        "Event.GetWalletBalanceFromServer"};
    static inline Runtime::Signal<double> OnRVWatched{"Event.OnRVWatched"};
    static inline Runtime::Signal<double> OnInterWatched{"Event.OnInterWatched"};
    static inline Runtime::Signal<double> OnBannerShown{"Event.OnBannerShown"};
    static inline Runtime::Signal<> RefreshWallet{"Event.RefreshWallet"};
    static inline Runtime::Signal<float> TryAddToWallet_NoCallback{"Event.TryAddToWallet_NoCallback"};
    static inline Runtime::Signal<> TryAddNextWinToWallet_NoCallback{
        "Event.TryAddNextWinToWallet_NoCallback"};
    static inline Runtime::Signal<float, ReplyCallback, DoneCallback> TryAddToWallet{"Event.TryAddToWallet"};
    static inline Runtime::Signal<ReplyCallback, DoneCallback> TryAddNextWinToWallet{
        "Event.TryAddNextWinToWallet"};
    static inline Runtime::Signal<float, std::string> AttemptWithdraw{"Event.AttemptWithdraw"};
    static inline Runtime::Signal<float, float> OnWalletValueChanged{"Event.OnWalletValueChanged"};
    static inline Runtime::Signal<ClaimJackpotPayload> OnJackpotClaimStart{"Event.OnJackpotClaimStart"};
    static inline Runtime::Signal<float, float> OnWalletSetJuiceStart{"Event.OnWalletSetJuiceStart"};
    static inline Runtime::Signal<float, float> OnWalletSetJuiceStart_NFT{"Event.OnWalletSetJuiceStart_NFT"};
    static inline Runtime::Signal<float, float> OnWalletSetJuiceFirstHit{"Event.OnWalletSetJuiceFirstHit"};
    static inline Runtime::Signal<float, float> OnWalletSetJuiceComplete{"Event.OnWalletSetJuiceComplete"};
    static inline Runtime::Signal<float, float> OnWalletSetJuiceComplete_NFT{
        "Event.OnWalletSetJuiceComplete_NFT"};
    static inline Runtime::Signal<bool, std::string, float> OnWithdrawResponse{"Event.OnWithdrawResponse"};
    static inline Runtime::Signal<bool> SetWalletDisplayActive{"Event.SetWalletDisplayActive"};
    static inline Runtime::Signal<bool> SetWalletClickable{"Event.SetWalletClickable"};
    static inline Runtime::Signal<bool> SetWalletIncrementable{"Event.SetWalletIncrementable"};
    static inline Runtime::Signal<bool> SetWalletInfoButtonActive{"Event.SetWalletInfoButtonActive"};
    static inline Runtime::Signal<OptResponse, std::string> OnServerResponse{"Event.OnServerResponse"};
    static inline Runtime::Signal<std::string, std::string> OnRawServerResponse{"Event.OnRawServerResponse"};
    static inline Runtime::Query<float()> GetWalletAmount{"Event.GetWalletAmount"};
    static inline Runtime::Query<std::optional<WinConfig>()> GetWinConfig{"Event.GetWinConfig"};
    static inline Runtime::Query<Runtime::ParticleBurst*()> GetWithdrawParticles{
        "Event.GetWithdrawParticles"};
    static inline Runtime::Query<bool()> HasFinishedJackpotAnim{"Event.HasFinishedJackpotAnim"};
    static inline Runtime::Query<bool()> ZebedeeSupported{"Event.ZebedeeSupported"};
    static inline Runtime::Signal<Runtime::GameObject*, Screens::ScreenType> CacheUI{"Event.CacheUI"};
    // The address proof of the NFT link: fetch a challenge for the linked address, and send
    // the wallet's signature of it (its reply is applied as any wallet reply).
    static inline Runtime::Command<ChallengeCallback> GetNFTChallenge{"Event.GetNFTChallenge"};
    static inline Runtime::Command<std::string, ProveCallback> ProveNFTAddress{"Event.ProveNFTAddress"};

    struct Transition {
        static inline Runtime::Signal<> HideWelcome{"Event.Transition.HideWelcome"};
        static inline Runtime::Signal<> ShowMoreInfo{"Event.Transition.ShowMoreInfo"};
        static inline Runtime::Signal<> GoToInfo{"Event.Transition.GoToInfo"};
        static inline Runtime::Signal<> HideInfo{"Event.Transition.HideInfo"};
        static inline Runtime::Signal<> GoToWithdraw{"Event.Transition.GoToWithdraw"};
        static inline Runtime::Signal<> HideWithdraw{"Event.Transition.HideWithdraw"};
        static inline Runtime::Signal<> OpenZebedee{"Event.Transition.OpenZebedee"};
        static inline Runtime::Signal<> OpenLightningWallet{"Event.Transition.OpenLightningWallet"};
        static inline Runtime::Signal<> GoToNFTWallet{"Event.Transition.GoToNFTWallet"};
        static inline Runtime::Signal<> HideNFTWallet{"Event.Transition.HideNFTWallet"};
        static inline Runtime::Signal<std::vector<ValidNFT>> GoToNFTSelect{"Event.Transition.GoToNFTSelect"};
        static inline Runtime::Signal<> HideNFTSelect{"Event.Transition.HideNFTSelect"};
    };
};

// The shared button wiring: with overwriteAll the button's listeners are removed first; the
// listener added calls `callback`.
void AddAction(Runtime::Button* button, std::function<void()> callback, bool overwriteAll);
}  // namespace Torvan::Wallet
