#pragma once
// The earnings wallet's controller: fetches the wallet when the game settings arrive, applies
// every reply as the shown balance, gates and sends the win credits, the ad-revenue reports,
// jackpot claims and withdrawals, shows and hides the wallet's screens and runs the coin
// animation of each balance increase. A package controller; main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/ServerCalls.h"
#include "framework/TorvanPackageController.h"
#include "runtime/Object.h"
#include "screens/GameScreen.h"
#include "wallet/BalanceAnimation.h"
#include "wallet/Event.h"
#include "wallet/Wallet.h"
#include "wallet/WalletDisplay.h"
#include "wallet/WalletRecords.h"
#include "wallet/WithdrawValidation.h"

namespace Runtime {
class UiRect;
class ParticleBurst;
}  // namespace Runtime

namespace Torvan::Wallet {

namespace UI::Juice {
class JuiceSpawner;
}
class WithdrawScreen;
namespace NFT {
class NFTWalletScreenSlot;
class NFTSelectSlot;
}  // namespace NFT

class TorvanWalletController : public TorvanPackageController {
public:
    static constexpr const char* NewPlayerKey = "TorvanWallet_NewPlayer";
    static constexpr const char* FunctionName = "Framework-Wallet";

    // Editor-set values.
    struct Options {
        UI::Juice::JuiceSpawner* juiceSpawner = nullptr;
        std::string juiceSprite = "wallet_coin";
        // Where screens made from templates are placed (null: the scene's top level).
        Runtime::GameObject* parent = nullptr;
        Runtime::Template<> walletDisplayTemplate;
        Runtime::Template<> withdrawScreenTemplate;
        Runtime::Template<> welcomeScreenTemplate;
        Runtime::Template<> infoScreenTemplate;
        Runtime::Template<> nftWalletScreenTemplate;
        Runtime::Template<> nftSelectScreenTemplate;
        Runtime::ParticleBurst* withdrawParticleSystem = nullptr;
        bool blockInput = false;
        // Opened when the settings give no wallet download link.
        std::string defaultWalletLink = "https://zebedee.io/wallet";
    };

    using JuiceStartPosition = BalanceAnimation::StartPosition;

    TorvanWalletController();
    explicit TorvanWalletController(Options options,
                                    Torvan::InitializationTime time = Torvan::InitializationTime::DuringLoad);

    // ---- process-wide state ----
    static inline bool WalletEnabled = false;
    static inline Runtime::Signal<bool> OnWalletEnabled{"TorvanWalletController.OnWalletEnabled"};
    static inline bool GotInitialWallet = false;
    static inline OptResponse LastResponse;
    static inline std::optional<NFTServerInfo> LastNFTResponse;
    // The server's clock now: the last reply's time plus the game time since it was applied.
    static EpochMs ServerTime();
    // Back to the state of a fresh start (registered with Runtime::ResetStaticState).
    static void ResetForTests();

    void CacheDisplay(Runtime::GameObject* object, Screens::ScreenType type);

    // ---- the requests and commands (also reached through the hubs) ----
    void RefreshWallet() { GetWallet(); }
    void TryAddToWallet(float amount, ReplyCallback onReply, DoneCallback onDone);
    void TryAddNextWinToWallet(ReplyCallback onReply, DoneCallback onDone);
    void GetWalletBalanceFromServer(Runtime::UiRect* focus);
    void PostAdEvent(const std::string& name, double revenue);
    void OnJackpotClaimStart(const ClaimJackpotPayload& payload);
    void AttemptWithdraw(float amount, const std::string& account);
    // The NFT link's address proof: a challenge to sign, and the signature sent back.
    void GetNFTChallenge(ChallengeCallback done);
    void ProveNFTAddress(const std::string& signature, ProveCallback done);
    void SetWalletClickable(bool clickable);
    void SetWalletDisplayActive(bool active);
    void SetWalletIncrementable(bool incrementable) { _balance.SetIncrementable(incrementable); }
    void OnLobbyReady();
    void OpenLink(bool lightning);

    // For inspection: the wallet whose amount the display shows (made by the start-up reply;
    // null before it).
    Wallet* LoadedWallet() const { return _wallet.get(); }
    bool DoingJuice() const { return _balance.Running(); }
    UI::WalletDisplay* Display() const { return _walletDisplay.Get(); }
    const std::optional<WinConfig>& Config() const { return _config; }
    const std::vector<JuiceStartPosition>& JuiceStartPositions() const { return _balance.StartPositions(); }
    WithdrawValidation& GetWithdrawValidation() { return _withdrawValidation; }

protected:
    void Awake() override;
    void Init() override;
    void OnDestroy() override;

private:
    void ParseSettings(const std::string& settings);
    void GetWallet();
    void OnStartupReply(const std::string& error, const std::string& text);
    void UpdateData(const OptResponse& response, const std::string& context);
    void TryParseWallet(const std::string& text);
    void OnAddReply(const std::string& error, const std::string& text, ReplyCallback onReply,
                    DoneCallback onDone);
    void RaiseApplied(const std::string& text, const OptResponse& response, const std::string& context);
    EpochMs Qualified() const;
    Qualifier CallQualifier() const;
    std::string Endpoint() const;
    template <class P>
    void Send(const P& payload, RawCallback callback);

    // Screens.
    template <class T>
    bool TryShowDisplay(Runtime::Ref<T>& slot, const Runtime::Template<>& tmpl);
    template <class T>
    bool TryHideDisplay(Runtime::Ref<T>& slot);
    void ShowWalletDisplay();

    BalanceAnimation::Context BalanceContext();
    float Shown() const { return _wallet ? _wallet->Amount() : 0.0f; }
    bool IsNFTVerified() const;

    Options _options;
    std::unique_ptr<Wallet> _wallet;
    std::optional<WinConfig> _config;
    // The game behind the next win credit, sent with it and then forgotten.
    std::optional<WinProofRecord> _nextWinProof;
    bool _walletClickable = true;
    std::optional<UI::WalletDisplay::ToastSettingsWrapper> _toastSettings;
    std::optional<WalletLinks> _walletLinks;
    WithdrawValidation _withdrawValidation;
    std::map<Screens::ScreenType, Runtime::Ref<Runtime::GameObject>> _cachedScreens;
    Runtime::Ref<UI::WalletDisplay> _walletDisplay;
    Runtime::Ref<WithdrawScreen> _withdrawScreen;
    Runtime::Ref<UI::WelcomeScreen> _welcomeScreen;
    Runtime::Ref<UI::InfoScreen> _infoScreen;
    Runtime::Ref<NFT::NFTWalletScreenSlot> _nftWalletScreen;
    Runtime::Ref<NFT::NFTSelectSlot> _nftSelectScreen;

    bool _overrideConfigQualifier = false;
    Qualifier _awsQualifier;
    Qualifier _httpQualifier;

    // Server time.
    static inline EpochMs _lastServerTime = 0;
    static inline double _secondsSinceServerTimeSet = 0;
    static inline const Runtime::Time* _clock = nullptr;

    // The balance animation (after the options and the wallet it works on).
    BalanceAnimation _balance;
};

// Replaces the info transition by one that opens the rules screen.
class WalletOverride : public TorvanPackageController {
public:
    explicit WalletOverride(Torvan::InitializationTime time = Torvan::InitializationTime::DuringLoad)
        : TorvanPackageController(time) {}

protected:
    void Init() override;
};

}  // namespace Torvan::Wallet
