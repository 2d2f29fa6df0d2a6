/*
 * Keeps the wallet link, the address proof and the NFT bonus in step, and answers the screens' hub
 * queries from that one state. The client's connect event sets the address and asks for a wallet
 * refresh; the reply comes back through `OnWalletReturned`, which either updates the NFT fields
 * and the badge or first starts the proof. The proof runs challenge, wallet signature, backend
 * answer, with a generation number that makes late answers harmless. Nothing is linked before the
 * game configuration has arrived, and a new or lost link resets what an earlier proof left behind.
 */
#include "nft/MetamaskController.h"

#include "runtime/Ui.h"  // the wallet controller's header takes the UI types whole

#include <algorithm>
#include <cctype>
#include <utility>

#include "framework/BackendConfig.h"
#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "runtime/Routine.h"
#include "wallet/TorvanWalletController.h"

namespace Torvan::Wallet::NFT {

namespace {

constexpr const char* kTag = "[METAMASKCONTROLLER] ";

// Gives an address one spelling, since wallets may report mixed-case hex: "0xAbC1" becomes
// "0xabc1". The lambda takes `unsigned char` because `std::tolower` is undefined for negative
// values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "0x" and the 65 bytes r|s|v in hex.
bool LooksLikeSignature(const std::string& text) {
    // The length is 2 for the prefix plus 65 * 2 hex digits, 132 in all. Testing it first also
    // keeps the reads of `text[0]` and `text[1]` in range. This checks only the form; whether the
    // signature fits the address is the backend's decision.
    if (text.size() != 132 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    return std::all_of(text.begin() + 2, text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

void Log(const std::string& message, LogLevel level = LogLevel::Message) {
    Debug::Log(kTag + message, level);
}

}  // namespace

const std::vector<std::string>& MetamaskController::DefaultWallets() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::string> wallets = {"MetaMask", "Trust Wallet", "Crypto.com | DeFi Wallet",
                                                     "Exodus"};
    return wallets;
}

MetamaskController::MetamaskController(Options options, Torvan::InitializationTime time)
    : TorvanPackageController(time), _options(std::move(options)) {}

void MetamaskController::Awake() {
    Instance = this;
    TorvanPackageController::Awake();
}

void MetamaskController::OnDestroy() {
    // Another controller may have taken `Instance` in its own `Awake` by now; its pointer must not
    // be cleared.
    if (Instance == this) Instance = nullptr;
    if (Platform::WalletConnectClient* client = Platform::GetWalletConnect()) {
        client->onConnected = nullptr;
        client->onDisconnected = nullptr;
        client->onConnectFailed = nullptr;
    }
}

void MetamaskController::Init() {
    // When two logos share a name, the later one in the options wins.
    for (const WalletLogo& logo : _options.walletLogos) _walletLogoDict[logo.name] = logo.sprite;

    Listen(Events::ConnectWallet, [this](WalletApp entry) { ConnectToWallet(entry); });
    Listen(Events::DisconnectWallet,
           [this](std::function<void(bool)> callback) { DisconnectMetamask(std::move(callback)); });
    Listen(Events::SwitchNFT, [this] { TrySwitchNFT(); });
    Listen(Events::NFTSelected, [this](std::string id) { OnNFTSelected(id); });
    Listen(Events::IsWalletConnected, [this] { return _connected; });
    Listen(Events::IsNFTVerified, [this] { return _verifiedNFT; });
    Listen(Events::GetWalletAddress, [this] { return _metamaskWallet; });
    Listen(Events::GetNFT_ID, [this] { return _nftID; });
    Listen(Events::GetLogoURL, [this](std::string name) { return GuildLogosURL(name); });
    // An unknown name gives an empty string rather than an error, so the caller must be ready to
    // show no logo.
    Listen(Events::GetWalletLogo, [this](std::string name) {
        auto found = _walletLogoDict.find(name);
        return found != _walletLogoDict.end() ? found->second : std::string();
    });
    Listen(Events::GetAvailableWallets, [this] { return AvailableWallets(); });
    Listen(Events::GetNFTType, [this] { return GetNFTType(); });
    Listen(Events::GetNFTMultiplier, [this] { return _multiplier; });
    Listen(Events::GetNFTStatus, [this] { return _nftStatus; });
    Listen(Events::IsLinkAvailable, [] { return Platform::GetWalletConnect() != nullptr; });
    Listen(Event::OnServerResponse, [this](const OptResponse& response, const std::string&) {
        // A missing response leaves the NFT state as it was. A response without an NFT part is
        // still passed on, and `OnWalletReturned` then clears that state.
        if (response) OnWalletReturned(response->nft);
    });

    // The client's two events come to this controller, guarded: they may arrive after it is gone.
    if (Platform::WalletConnectClient* client = Platform::GetWalletConnect()) {
        client->onConnected = Guard([this](const Platform::WalletSession& s) { MetamaskConnected(s); });
        client->onDisconnected = Guard([this](const Platform::WalletSession& s) { MetamaskDisconnected(s); });
        client->onConnectFailed = Guard([this](const std::string& reason) { MetamaskConnectFailed(reason); });
    } else {
        Log("no WalletConnect client in this build: the NFT link is unavailable", LogLevel::Info);
    }

    // The stored choice is restored before any refresh this controller asks for, so that the first
    // such request already carries it.
    SetNFT_ID(Prefs::GetString(NFTIDKey, ""));
    ReadAddress();
    // The badge shows what is known now, not a verified NFT before any reply says so.
    SetNFTStatus();

    TorvanCommon::GetGameLoaded(Guard([this](bool loaded) { GameLoaded(loaded); }));
    TorvanCommon::GetGameConfig(Guard([this](const std::string& text) {
                                    auto read = Json::Parse<MetamaskConfig>(text);
                                    if (!read.Ok())
                                        Log("game configuration could not be read: " + read.Error(),
                                            LogLevel::Warning);
                                    // Unreadable or empty text becomes a default configuration,
                                    // whose `metamaskEnabled` is false. The link is then off, but
                                    // `_config` is set, so initialization and a waiting connection
                                    // can still go on.
                                    _config = read.ValueOr(std::nullopt).value_or(MetamaskConfig{});
                                    TryComplete();
                                }),
                                this);
    TorvanCommon::GetGameSettings(Guard([this](const std::string& text) {
                                      auto read = Json::Parse<AvailableWalletsSettings>(text);
                                      if (!read.Ok())
                                          Log("game settings could not be read: " + read.Error(),
                                              LogLevel::Warning);
                                      _settings = read.ValueOr(std::nullopt);
                                      // `_settings` stays empty when the text can't be read, so
                                      // arrival needs its own flag; otherwise bad settings would
                                      // hold up initialization for good.
                                      _settingsArrived = true;
                                      TryComplete();
                                  }),
                                  this);
}

void MetamaskController::TryComplete() {
    // Configuration and settings may arrive in either order, and each arrival calls this. The
    // status test keeps a later arrival from completing the initialization a second time.
    if (_config && _settingsArrived && Status() != ControllerStatus::Initialized) CompleteInitialization();
}

// ---- properties -------------------------------------------------------------------------------

void MetamaskController::SetConnected(bool connected) {
    // The address is read again on each change, so the published copy follows the link both when
    // it is made and when it ends.
    _connected = connected;
    ReadAddress();
}

void MetamaskController::ReadAddress() {
    // The member serves this controller and its queries, the static copy serves the wallet
    // requests; both are written here together so they can't differ.
    _metamaskWallet = GetWalletAddress();
    NFT::Wallet::MetamaskWalletAddress = _metamaskWallet;
}

void MetamaskController::SetNFT_ID(const std::string& id) {
    _nftID = id;
    NFT::Wallet::NFT_ID = id;
    // An empty id means no choice. Its key is removed rather than stored, and the next start reads
    // back the empty default.
    if (id.empty()) {
        Prefs::DeleteKey(NFTIDKey);
    } else {
        Prefs::SetString(NFTIDKey, id);
    }
}

void MetamaskController::SetNftStatus(NFTStatusKind status) {
    // The field is set before the signal goes out, so a handler that asks `GetNFTStatus` gets the
    // new value. The signal is sent even when the status has not changed.
    _nftStatus = status;
    Events::OnNFTStatusUpdated(status);
}

std::string MetamaskController::GetWalletAddress() const {
    // The override comes before any look at the client, so it gives an address even with no client
    // or session.
    if (!_options.fakeAddress.empty()) return Lower(_options.fakeAddress);
    Platform::WalletConnectClient* client = Platform::GetWalletConnect();
    if (client && client->Connected()) {
        std::vector<std::string> accounts = client->Accounts();
        // Only the first account is used. A session without accounts gives an empty address, for
        // which `OnWalletReturned` starts no proof.
        return accounts.empty() ? std::string() : Lower(accounts.front());
    }
    return {};
}

bool MetamaskController::hasSavedSession() const {
    Platform::WalletConnectClient* client = Platform::GetWalletConnect();
    return client && client->HasSavedSession();
}

std::vector<std::string> MetamaskController::AvailableWallets() const {
    // A list that is present but empty is returned as it is; the defaults apply only when the
    // settings or their list are absent.
    if (_settings && _settings->availableWallets) return *_settings->availableWallets;
    return DefaultWallets();
}

std::string MetamaskController::GuildLogosURL(const std::string& imageName) const {
    // Unset: the backend's own picture folder.
    const std::string base = _options.guildLogosURL.empty() ? BackendConfig::Current().apiBase + "/static/"
                                                            : _options.guildLogosURL;
    // No separator is added, so a configured base has to end with its own. With the default
    // folder, the name "fox" ends up as "/static/fox.png" after the backend's base address.
    return base + imageName + ".png";
}

NFT_Type MetamaskController::GetNFTType() const {
    // Guild is tested first because `OnWalletReturned` sets `_isGuild` only together with
    // `_isPartner`; in the other order no NFT would ever be reported as Guild.
    if (_isGuild) return NFT_Type::Guild;
    if (_isPartner) return NFT_Type::Partner;
    return NFT_Type::Personal;
}

// ---- linking ----------------------------------------------------------------------------------

void MetamaskController::ConnectToWallet(const WalletApp& entry) {
    Platform::WalletConnectClient* client = Platform::GetWalletConnect();
    if (!client) {
        Log("cannot link " + entry.name + ": no WalletConnect client", LogLevel::Warning);
        Events::ConnectError();
        return;
    }
    // Set before the deep link opens, because opening it can send the game to the background, and
    // `OnApplicationPause` looks at this flag on the return.
    _connectingToWallet = true;
    client->SetSelectedWallet(entry);
    client->OpenDeepLink(entry);
    Prefs::SetString(SelectedWalletKey, entry.name);
    Prefs::SetString(SelectedWalletIDKey, entry.id);
    TorvanEvents::RecordEventFromCurrentLocation("Wallet_Selected", std::nullopt, entry.name);
}

void MetamaskController::OnApplicationPause(bool paused) {
    // The approval may reach the client a little after the player is back, so the return starts a
    // delayed check instead of reporting an error at once.
    if (!paused && _connectingToWallet) StartRoutine(ReturnCheck());
}

void MetamaskController::MetamaskConnectFailed(const std::string& reason) {
    Log("no session: " + reason, LogLevel::Info);
    // Only a link this game asked for is an error to show; a resumed session that failed is not.
    if (!_connectingToWallet || _connected) return;
    // Clearing the flag also silences a `ReturnCheck` still waiting, so one failed attempt shows
    // one error.
    _connectingToWallet = false;
    Events::ConnectError();
}

Runtime::Routine MetamaskController::ReturnCheck() {
    co_await Runtime::WaitRealSeconds(_options.returnCheckSeconds);
    // Looked at again after the wait, since the link may have been made or refused meanwhile.
    // `_connected` is needed too, because a successful link leaves `_connectingToWallet` set.
    if (_connectingToWallet && !_connected) {
        _connectingToWallet = false;
        Log("no approval came from the wallet app", LogLevel::Info);
        Events::ConnectError();
    }
}

void MetamaskController::MetamaskConnected(const Platform::WalletSession& session) {
    Log("metamask connected");
    if (!_config) {
        // The configuration says whether the link is on at all: wait for it, once.
        if (!_waitingForConfig) {
            _waitingForConfig = true;
            StartRoutine(ConnectWhenConfigured(session));
        }
        return;
    }
    // With the link switched off in the configuration the session is ignored: no address is
    // published and no refresh is asked for.
    if (!_config->metamaskEnabled) return;
    SetConnected(true);
    // A new link: the proof of the address is asked for again.
    _proofFailedFor.clear();
    // While the game is still loading no refresh is sent from here; `GameLoaded` sends it later,
    // as `_connected` is already true by then. Between them the two paths cover both orders of
    // loading and linking.
    if (TorvanCommon::LoadingComplete()) {
        _loadingNFTData = true;
        Log("get wallet from metamask connected");
        Event::RefreshWallet();
    }
    SetNFTStatus();
    // `std::exchange` empties the member before the call, so a callback runs once and may itself
    // lead to a new one being stored. An unlink request still waiting is told false, as the
    // outcome was a link.
    if (auto callback = std::exchange(_connectCallback, nullptr)) callback(true);
    if (auto callback = std::exchange(_disconnectCallback, nullptr)) callback(false);
    TorvanEvents::RecordEventFromCurrentLocation("Wallet_Connected");
}

// Takes the session by value because the coroutine outlives the event that passed it by reference.
Runtime::Routine MetamaskController::ConnectWhenConfigured(Platform::WalletSession session) {
    while (!_config) co_await Runtime::NextFrame();
    // By now `_config` is set, so the call below gets past the wait and doesn't start this routine
    // again.
    _waitingForConfig = false;
    MetamaskConnected(session);
}

void MetamaskController::MetamaskDisconnected(const Platform::WalletSession&) {
    Log("metamask disconnected");
    _connectingToWallet = false;
    Prefs::DeleteKey(SelectedWalletKey);
    Prefs::DeleteKey(SelectedWalletIDKey);
    // The id and address are cleared before the refresh below, so that request no longer carries
    // those of the ended link.
    SetNFT_ID("");
    SetConnected(false);
    _isGuild = _verifiedNFT = _isPartner = false;
    _multiplier = 1;
    // A proof under way is for a link that is gone.
    ++_proofGeneration;
    _proofRunning = false;
    _proofFailedFor.clear();
    SetNFTStatus();
    if (auto callback = std::exchange(_connectCallback, nullptr)) callback(false);
    if (auto callback = std::exchange(_disconnectCallback, nullptr)) callback(true);
    if (TorvanCommon::LoadingComplete()) Event::RefreshWallet();
    TorvanEvents::RecordEventFromCurrentLocation("Wallet_Disconnected");
}

void MetamaskController::GameLoaded(bool loaded) {
    // Without a link there is no NFT state to fetch; a link made later asks for its own refresh in
    // `MetamaskConnected`.
    if (!loaded || !_connected) return;
    _loadingNFTData = true;
    Log("get wallet from game loaded");
    Event::RefreshWallet();
}

void MetamaskController::DisconnectMetamask(std::function<void(bool)> callback) {
    // Stored before `Disconnect` is called, because the answer is given from
    // `MetamaskDisconnected`, or from `MetamaskConnected` with false.
    _disconnectCallback = std::move(callback);
    Platform::WalletConnectClient* client = Platform::GetWalletConnect();
    if (!client) {
        Log("cannot unlink: no WalletConnect client", LogLevel::Warning);
        return;
    }
    client->Disconnect();
}

void MetamaskController::OnNFTSelected(const std::string& id) {
    // The id must be stored first, since the refresh sends the published one.
    SetNFT_ID(id);
    Event::RefreshWallet();
}

void MetamaskController::TrySwitchNFT() {
    // With no NFT chosen there is nothing to give up. Otherwise the choice is dropped and the
    // wallet asked again; if that reply has no verified NFT and lists several, `OnWalletReturned`
    // opens the selection.
    if (_nftID.empty()) return;
    SetNFT_ID("");
    TorvanCommon::ShowLoading();
    Event::RefreshWallet();
}

// ---- wallet replies -----------------------------------------------------------------------------

void MetamaskController::OnWalletReturned(const OptNFTInfo& info) {
    _loadingNFTData = false;
    // The backend grants nothing to an address not proven: prove it first, and offer no NFT
    // choice until the proof's reply says what the address owns.
    const bool needsProof = info && _connected && !info->addressProven && !_metamaskWallet.empty() &&
                            _config && _config->metamaskEnabled && _proofFailedFor != _metamaskWallet;
    if (info) {
        _verifiedNFT = info->validNFTConnected;
        if (_verifiedNFT) {
            _isPartner = !info->partnerID.empty();
            // A partner NFT counts as a guild's only when the partner gets a share of the cashout:
            // with a partner id set, a share of 5 gives Guild and a share of 0 gives Partner.
            _isGuild = _isPartner && info->cashoutBreakdown &&
                       info->cashoutBreakdown->withdrawAmounts.split.partner > 0;
            // Keeps only the part above the normal earnings: a reply of 1.5 is stored as 0.5.
            _multiplier = info->earningsMultiplier - 1;
        } else {
            _isPartner = _isGuild = false;
            // A single candidate leaves nothing to choose, so the selection opens from two
            // upwards. While a proof is due or running it is held back, and `OnProofSigned` opens
            // it on success.
            if (info->validNFTs.size() > 1 && !needsProof && !_proofRunning)
                Event::Transition::GoToNFTSelect(info->validNFTs);
        }
    } else {
        _isGuild = _verifiedNFT = _isPartner = false;
    }
    if (needsProof && !_proofRunning) StartProof();
    // Read after `StartProof`, which can fail at once and clear the flag. While the proof runs,
    // the badge then shows verification pending instead of an error, although the reply itself has
    // arrived.
    if (_proofRunning) _loadingNFTData = true;
    // Ends the loading display that `TrySwitchNFT` put up.
    TorvanCommon::HideLoading();
    SetNFTStatus();
    Events::UpdateUI(info);
}

void MetamaskController::SetNFTStatus() {
    if (!_connected) {
        SetNftStatus(NFTStatusKind::None);
    } else if (_verifiedNFT) {
        SetNftStatus(NFTStatusKind::Connected);
    } else if (_loadingNFTData) {
        SetNftStatus(NFTStatusKind::Disconnected);
    } else {
        SetNftStatus(NFTStatusKind::Error);
    }
}

// ---- the address proof ----------------------------------------------------------------------------

void MetamaskController::StartProof() {
    // Each proof gets its own number, which its callbacks carry. If this one is 1 and it fails,
    // the current number becomes 2, and a signature arriving later with 1 is dropped.
    const int generation = ++_proofGeneration;
    _proofRunning = true;
    _proofAddress = _metamaskWallet;
    Log("proving the address " + _proofAddress + " to the backend", LogLevel::Info);
    // Started before the challenge is requested, so the time limit covers the backend's answer as
    // well as the player's approval in the wallet.
    StartRoutine(ProofTimeout(generation, _options.proofTimeoutSeconds));
    const bool sent = Event::GetNFTChallenge(
        Guard([this, generation](const std::string& error, const std::string& challenge) {
            if (generation != _proofGeneration) return;
            if (!error.empty()) {
                ProofFailed(generation, "no challenge from the backend: " + error);
                return;
            }
            Platform::WalletConnectClient* client = Platform::GetWalletConnect();
            // The session may have ended while the challenge was on its way, so the client is
            // looked up and tested again before it is asked to sign.
            if (!client || !client->Connected()) {
                ProofFailed(generation, "the wallet is not linked");
                return;
            }
            client->PersonalSign(challenge, _proofAddress,
                                 Guard([this, generation](bool ok, const std::string& signatureOrError) {
                                     OnProofSigned(generation, ok, signatureOrError);
                                 }));
        }));
    if (!sent) ProofFailed(generation, "the wallet cannot send requests");
}

void MetamaskController::OnProofSigned(int generation, bool ok, const std::string& signature) {
    if (generation != _proofGeneration) return;
    if (!ok) {
        // When `ok` is false, `signature` holds the wallet's error text, not a signature.
        ProofFailed(generation, "the wallet did not sign: " + signature);
        return;
    }
    if (!LooksLikeSignature(signature)) {
        ProofFailed(generation, "the wallet's signature is malformed");
        return;
    }
    const bool sent =
        Event::ProveNFTAddress(signature, Guard([this, generation](const std::string& error) {
                                   if (generation != _proofGeneration) return;
                                   if (!error.empty()) {
                                       ProofFailed(generation, "the proof was not delivered: " + error);
                                       return;
                                   }
                                   const auto& last = TorvanWalletController::LastNFTResponse;
                                   // An empty error says only that the request went through;
                                   // whether the signature was accepted is read from the NFT part
                                   // of the last reply.
                                   if (!last || !last->addressProven) {
                                       ProofFailed(generation, "the backend did not accept the signature");
                                       return;
                                   }
                                   _proofRunning = false;
                                   // Retires this proof's number, so its timeout can't report a
                                   // failure after the success.
                                   ++_proofGeneration;
                                   Log("address proven", LogLevel::Info);
                                   _loadingNFTData = false;
                                   SetNFTStatus();
                                   // The screens hear the end of the proof as a new answer.
                                   Events::UpdateUI(last);
                                   // The proven reply was handled while the proof still ran: offer the NFT
                                   // choice now.
                                   if (last && !last->validNFTConnected && last->validNFTs.size() > 1)
                                       Event::Transition::GoToNFTSelect(last->validNFTs);
                               }));
    if (!sent) ProofFailed(generation, "the wallet cannot send requests");
}

Runtime::Routine MetamaskController::ProofTimeout(int generation, double seconds) {
    co_await Runtime::WaitRealSeconds(seconds);
    // Does nothing when the proof has already ended or a newer one has taken its place.
    if (generation == _proofGeneration && _proofRunning) ProofFailed(generation, "the wallet did not answer");
}

void MetamaskController::ProofFailed(int generation, const std::string& reason) {
    // Only the first failure of a proof counts, as the number moves on below; a timeout followed
    // by a refusal from the wallet reports one error.
    if (generation != _proofGeneration) return;
    Log("address proof failed: " + reason, LogLevel::Error);
    ++_proofGeneration;
    _proofRunning = false;
    // Recorded before the signals go out, so a wallet reply that follows doesn't start the same
    // proof again and ask the player for another signature.
    _proofFailedFor = _proofAddress;
    _loadingNFTData = false;
    SetNFTStatus();
    // The screens get the last reply again because the state around it has changed: the proof is
    // over and the badge no longer shows it as pending.
    Events::UpdateUI(TorvanWalletController::LastNFTResponse);
    Events::ConnectError();
}

}  // namespace Torvan::Wallet::NFT
