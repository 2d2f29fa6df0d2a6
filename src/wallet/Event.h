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

namespace Runtime {
class UiRect;
class GameObject;
class ParticleBurst;
class Button;
}  // namespace Runtime

namespace Torvan::Wallet {

// The records the hubs carry (wallet/WalletRecords.h), for the code that raises or handles them.
struct BaseResponse;
struct ClaimJackpotPayload;
struct ValidNFT;
struct WinConfig;

using OptResponse = std::optional<BaseResponse>;
// (error, response): error empty on success; no response when none could be read.
using ReplyCallback = std::function<void(const std::string& error, const OptResponse& response)>;
using DoneCallback = std::function<void()>;
// (error, challenge text): error empty on success.
using ChallengeCallback = std::function<void(const std::string& error, const std::string& challenge)>;
// (error): empty when the proof was sent and its reply applied.
using ProveCallback = std::function<void(const std::string& error)>;

struct Event {
    static Runtime::Signal<> OnLobbyReady;
    static Runtime::Signal<Runtime::UiRect*, float> SetWalletJuiceStartPosition;
    static Runtime::Signal<Runtime::UiRect*> SetWalletJuiceStartPosition_NFT;
    static Runtime::Command<Runtime::UiRect*> GetWalletBalanceFromServer;
    static Runtime::Signal<double> OnRVWatched;
    static Runtime::Signal<double> OnInterWatched;
    static Runtime::Signal<double> OnBannerShown;
    static Runtime::Signal<> RefreshWallet;
    static Runtime::Signal<float> TryAddToWallet_NoCallback;
    static Runtime::Signal<> TryAddNextWinToWallet_NoCallback;
    static Runtime::Signal<float, ReplyCallback, DoneCallback> TryAddToWallet;
    static Runtime::Signal<ReplyCallback, DoneCallback> TryAddNextWinToWallet;
    static Runtime::Signal<float, std::string> AttemptWithdraw;
    static Runtime::Signal<float, float> OnWalletValueChanged;
    static Runtime::Signal<ClaimJackpotPayload> OnJackpotClaimStart;
    static Runtime::Signal<float, float> OnWalletSetJuiceStart;
    static Runtime::Signal<float, float> OnWalletSetJuiceStart_NFT;
    static Runtime::Signal<float, float> OnWalletSetJuiceFirstHit;
    static Runtime::Signal<float, float> OnWalletSetJuiceComplete;
    static Runtime::Signal<float, float> OnWalletSetJuiceComplete_NFT;
    static Runtime::Signal<bool, std::string, float> OnWithdrawResponse;
    static Runtime::Signal<bool> SetWalletDisplayActive;
    static Runtime::Signal<bool> SetWalletClickable;
    static Runtime::Signal<bool> SetWalletIncrementable;
    static Runtime::Signal<bool> SetWalletInfoButtonActive;
    static Runtime::Signal<OptResponse, std::string> OnServerResponse;
    static Runtime::Signal<std::string, std::string> OnRawServerResponse;
    static Runtime::Query<float()> GetWalletAmount;
    static Runtime::Query<std::optional<WinConfig>()> GetWinConfig;
    static Runtime::Query<Runtime::ParticleBurst*()> GetWithdrawParticles;
    static Runtime::Query<bool()> HasFinishedJackpotAnim;
    static Runtime::Query<bool()> ZebedeeSupported;
    static Runtime::Signal<Runtime::GameObject*, Screens::ScreenType> CacheUI;
    // The address proof of the NFT link: fetch a challenge for the linked address, and send
    // the wallet's signature of it (its reply is applied as any wallet reply).
    static Runtime::Command<ChallengeCallback> GetNFTChallenge;
    static Runtime::Command<std::string, ProveCallback> ProveNFTAddress;

    struct Transition {
        static Runtime::Signal<> HideWelcome;
        static Runtime::Signal<> ShowMoreInfo;
        static Runtime::Signal<> GoToInfo;
        static Runtime::Signal<> HideInfo;
        static Runtime::Signal<> GoToWithdraw;
        static Runtime::Signal<> HideWithdraw;
        static Runtime::Signal<> OpenZebedee;
        static Runtime::Signal<> OpenLightningWallet;
        static Runtime::Signal<> GoToNFTWallet;
        static Runtime::Signal<> HideNFTWallet;
        static Runtime::Signal<std::vector<ValidNFT>> GoToNFTSelect;
        static Runtime::Signal<> HideNFTSelect;
    };
};

// The shared button wiring: with overwriteAll the button's listeners are removed first; the
// listener added calls `callback`.
void AddAction(Runtime::Button* button, std::function<void()> callback, bool overwriteAll);
}  // namespace Torvan::Wallet
