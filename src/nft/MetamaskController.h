#pragma once
// The crypto wallet link: drives the WalletConnect client (linking, unlinking, the saved
// session), publishes the linked address and the chosen NFT id that every wallet request
// carries, proves the address to the backend with a signature of the backend's challenge, and
// turns the NFT part of each wallet reply into the NFT state the screens and the badge show
// (Events). A package controller; main thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/Record.h"
#include "framework/TorvanPackageController.h"
#include "nft/Events.h"
#include "wallet/Event.h"

namespace Torvan::Wallet::NFT {

class MetamaskController : public TorvanPackageController {
public:
    static constexpr const char* NFTIDKey = "NFTID";
    static constexpr const char* SelectedWalletKey = "SelectedWallet";
    static constexpr const char* SelectedWalletIDKey = "SelectedWalletID";

    struct WalletLogo {
        std::string name;
        std::string sprite;
    };
    struct MetamaskConfig {
        bool metamaskEnabled = false;
        TORVAN_RECORD(MetamaskConfig, metamaskEnabled)
    };
    struct AvailableWalletsSettings {
        std::optional<std::vector<std::string>> availableWallets;
        TORVAN_RECORD(AvailableWalletsSettings, availableWallets)
    };

    // Editor-set values.
    struct Options {
        std::vector<WalletLogo> walletLogos;
        // When not empty, used as the linked address (a developer's override).
        std::string fakeAddress;
        // Where the guild logos are stored: the address is this, the image name and ".png"
        // (empty: the backend's "/static/" folder).
        std::string guildLogosURL;
        // Real seconds after the return from the wallet app before a missing approval is an error.
        double returnCheckSeconds = 2.0;
        // Real seconds the wallet has to answer the signature request of the address proof.
        double proofTimeoutSeconds = 120.0;
    };

    static inline MetamaskController* Instance = nullptr;
    static const std::vector<std::string>& DefaultWallets();

    MetamaskController() : MetamaskController(Options()) {}
    explicit MetamaskController(Options options,
                                Torvan::InitializationTime time = Torvan::InitializationTime::DuringLoad);

    // The client's events.
    void MetamaskConnected(const Platform::WalletSession& session);
    void MetamaskDisconnected(const Platform::WalletSession& session);
    // A connection request ended without a session (rejected, no answer, no bridge, no app).
    void MetamaskConnectFailed(const std::string& reason);
    void GameLoaded(bool loaded);
    bool hasSavedSession() const;
    std::string GetWalletAddress() const;

    bool Connected() const { return _connected; }
    const std::string& NFT_ID() const { return _nftID; }
    const std::string& MetamaskWallet() const { return _metamaskWallet; }
    bool LoadingNFTData() const { return _loadingNFTData; }
    NFTStatusKind NftStatus() const { return _nftStatus; }
    bool VerifiedNFT() const { return _verifiedNFT; }
    float Multiplier() const { return _multiplier; }
    NFT_Type GetNFTType() const;
    bool ConnectingToWallet() const { return _connectingToWallet; }
    bool ProofRunning() const { return _proofRunning; }
    std::vector<std::string> AvailableWallets() const;
    std::string GuildLogosURL(const std::string& imageName) const;

    // Hub handlers (public for the screens' tests).
    void ConnectToWallet(const WalletApp& entry);
    void DisconnectMetamask(std::function<void(bool)> callback);
    void OnNFTSelected(const std::string& id);
    void TrySwitchNFT();
    void OnWalletReturned(const OptNFTInfo& info);

protected:
    void Awake() override;
    void Init() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    void SetConnected(bool connected);
    void SetNFT_ID(const std::string& id);
    void SetNftStatus(NFTStatusKind status);
    void SetNFTStatus();
    void ReadAddress();
    void OnConfigArrived();
    Runtime::Routine ConnectWhenConfigured(Platform::WalletSession session);
    Runtime::Routine ReturnCheck();
    Runtime::Routine ProofTimeout(int generation, double seconds);
    void StartProof();
    void OnProofSigned(int generation, bool ok, const std::string& signature);
    void ProofFailed(int generation, const std::string& reason);
    void TryComplete();

    Options _options;
    std::map<std::string, std::string> _walletLogoDict;
    bool _connected = false;
    bool _connectingToWallet = false;
    std::string _nftID;
    std::string _metamaskWallet;
    bool _loadingNFTData = true;
    bool _verifiedNFT = false;
    bool _isPartner = false;
    bool _isGuild = false;
    float _multiplier = 1;
    // Not None until the first update (what the first wallet reply shows); see Init.
    NFTStatusKind _nftStatus = NFTStatusKind::Connected;
    std::optional<MetamaskConfig> _config;
    std::optional<AvailableWalletsSettings> _settings;
    bool _settingsArrived = false;
    bool _waitingForConfig = false;
    std::function<void(bool)> _connectCallback;
    std::function<void(bool)> _disconnectCallback;

    // The address proof: one at a time; a failed one is not tried again for that address until
    // the link is made again. `_proofGeneration` tells a late answer from the current one.
    bool _proofRunning = false;
    int _proofGeneration = 0;
    std::string _proofAddress;
    std::string _proofFailedFor;
};

}  // namespace Torvan::Wallet::NFT
