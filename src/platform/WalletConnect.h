#pragma once
// The WalletConnect (version 1) client: links a crypto wallet app to the game. On a phone the
// wallet app is opened with a `wc:` link through the OS; on the desktop our own wallet program
// plays that part, and our own bridge relays the encrypted messages. Either way the game sees
// only this surface. Every callback and event is delivered on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// One wallet app of the registry ("MetaMask", "Trust Wallet", ...).
struct WalletAppEntry {
    std::string id;    // registry id
    std::string name;  // shown name
    // How the app is opened with a connection request: its universal link or native scheme.
    // Empty for the desktop wallet, which is opened with the bare `wc:` link.
    std::string deepLink;
};

// What a session approval carries.
struct WalletSession {
    std::string peerName;               // the wallet app's own name
    std::vector<std::string> accounts;  // hex addresses ("0x..."), the first is the player's
    int chainId = 1;
};

class WalletConnectClient {
public:
    using Event = std::function<void(const WalletSession& session)>;
    using SignCallback = std::function<void(bool ok, const std::string& signatureOrError)>;

    virtual ~WalletConnectClient() = default;

    // Connected state and the current session's accounts (empty when not connected).
    virtual bool Connected() const = 0;
    virtual std::vector<std::string> Accounts() const = 0;

    // The wallet registry: map from registry id to entry, empty until loaded. done(true) once
    // it is loaded (from the network or the built-in list), done(false) when it could not be.
    virtual void LoadWalletRegistry(std::function<void(bool loaded)> done) = 0;
    virtual std::map<std::string, WalletAppEntry> SupportedWallets() const = 0;

    // Selects the app the next link goes to, and opens it with a connection request for a
    // new session (a fresh key and topic, published on the bridge first).
    virtual void SetSelectedWallet(const WalletAppEntry& entry) = 0;
    virtual void OpenDeepLink(const WalletAppEntry& entry) = 0;

    // Ends the session (tells the wallet, when connected) and deletes the saved session.
    virtual void Disconnect() = 0;
    // Whether a session is saved under "__WALLETCONNECT_SESSION__" in local storage.
    virtual bool HasSavedSession() const = 0;
    // Resumes the saved session, if any; raises the connected event when it resumes.
    virtual void ResumeSavedSession() = 0;

    // Asks the wallet to sign `message` (UTF-8 text) for `address` with `personal_sign`;
    // done(true, "0x" + 65-byte r|s|v hex) or done(false, reason). Used to prove the address.
    virtual void PersonalSign(const std::string& message, const std::string& address, SignCallback done) = 0;

    // Raised when a session is approved or resumed, and when it ends (either side).
    std::function<void(const WalletSession&)> onConnected;
    std::function<void(const WalletSession&)> onDisconnected;
    // Raised when a connection request ends without a session: the wallet rejected it or did not
    // answer in time, the wallet app could not be opened, or the bridge could not be reached.
    // The text says which, for the log; the game shows its connection error.
    std::function<void(const std::string& reason)> onConnectFailed;
};

// The installed client: null until the app installs one (then the NFT link is unavailable).
WalletConnectClient* GetWalletConnect();
void SetWalletConnect(std::shared_ptr<WalletConnectClient> client);

// The local storage key of the saved session.
inline constexpr const char* kWalletConnectSessionKey = "__WALLETCONNECT_SESSION__";

}  // namespace Platform
