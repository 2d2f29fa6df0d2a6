#pragma once
// The game's WalletConnect (version 1) client over a bridge: the dapp end of the protocol.
// A connection request draws a fresh session key and handshake topic, publishes an encrypted
// `wc_sessionRequest` on the handshake topic, and has the wallet app opened with the `wc:` link
// (through the opener: the phone's OS, or the desktop's wallet program). The wallet's answer
// comes back on our client id; an approved session is saved in local storage and resumed at
// the next start. Everything arriving from the bridge is bounded, authenticated (HMAC, checked
// in constant time) and checked against what we asked before it changes anything.
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/KeyValueStore.h"
#include "platform/WalletConnect.h"
#include "platform/walletconnect/BridgeLink.h"
#include "platform/walletconnect/Protocol.h"
#include "runtime/Lifetime.h"

namespace Platform::WalletConnect {

// Opens the wallet app for a connection link; an empty text when it was started, else why not.
using WalletOpener = std::function<std::string(const WalletAppEntry& entry, const std::string& uri)>;

// The built-in wallet registry: MetaMask, Trust Wallet, Crypto.com | DeFi Wallet, Exodus.
std::map<std::string, WalletAppEntry> BuiltInWallets();
// Reads a registry document (an object of id → {id, name, mobile: {universal, native}}, bare or
// under "listings"); entries without an id or name are skipped. Empty when nothing is usable.
std::map<std::string, WalletAppEntry> ParseRegistry(std::string_view json);
// The link a phone opens for `entry`: its universal link (or native scheme) with the `wc:` link
// as the "uri" parameter; the bare `wc:` link when the entry has neither.
std::string WalletAppLink(const WalletAppEntry& entry, const std::string& uri);

class Client final : public QObject, public WalletConnectClient {
public:
    struct Options {
        std::string bridge;       // http(s) or ws(s) address of the bridge new sessions use
        std::string registryUrl;  // optional: a registry document that refreshes the built-in list
        PeerMeta clientMeta;      // what the wallet shows of the game
        std::function<KeyValueStore&()> store;
        WalletOpener openWallet;
        int handshakeTimeoutMs = 120000;  // a connection request the wallet never answers
        int requestTimeoutMs = 60000;     // a signature request the wallet never answers
        int bridgeTimeoutMs = 15000;      // a connection request that cannot reach the bridge
        size_t maxSeenIds = 256;          // message ids remembered against replays
        BridgeLink::Options link;
    };

    explicit Client(Options options, QObject* parent = nullptr);
    ~Client() override;

    bool Connected() const override { return _session.has_value(); }
    std::vector<std::string> Accounts() const override;

    void LoadWalletRegistry(std::function<void(bool loaded)> done) override;
    std::map<std::string, WalletAppEntry> SupportedWallets() const override { return _registry; }

    void SetSelectedWallet(const WalletAppEntry& entry) override { _selected = entry; }
    void OpenDeepLink(const WalletAppEntry& entry) override;

    void Disconnect() override;
    bool HasSavedSession() const override;
    void ResumeSavedSession() override;

    void PersonalSign(const std::string& message, const std::string& address, SignCallback done) override;

    // The `wc:` link of the connection request in flight; empty when none waits.
    std::string PendingUri() const { return _handshake ? _handshake->uri : std::string(); }
    const std::optional<SavedSession>& Session() const { return _session; }

private:
    struct Handshake {
        int64_t id = 0;
        std::string topic;
        std::string key;
        std::string clientId;
        std::string uri;
        WalletAppEntry entry;
        bool walletOpened = false;
        QTimer* deadline = nullptr;
        QTimer* bridgeDeadline = nullptr;
    };
    struct PendingRequest {
        SignCallback done;
        QTimer* deadline = nullptr;
    };

    void OnMessage(const BridgeFrame& frame);
    void OnHandshakeAnswer(const RpcMessage& message);
    void OnSessionUpdate(const RpcMessage& message);
    void OnRequestAnswer(const RpcMessage& message);
    void OpenWalletIfPublished();
    void EndHandshake();
    // Ends the connection request in flight and tells the game why no session came of it.
    void FailHandshake(const std::string& why);
    void EndSession(bool tellWallet, const std::string& why);
    void FailPending(const std::string& why);
    void SaveSession();
    void Raise(bool connected, const WalletSession& session);
    bool SeenBefore(int64_t id);
    void Warn(const std::string& line) const;
    void Info(const std::string& line) const;
    WalletSession ToWalletSession(const SavedSession& session) const;
    KeyValueStore* Store() const;

    Options _options;
    BridgeLink _link;
    std::map<std::string, WalletAppEntry> _registry;
    std::optional<WalletAppEntry> _selected;
    std::optional<SavedSession> _session;
    std::optional<Handshake> _handshake;
    std::map<int64_t, PendingRequest> _pending;
    std::deque<int64_t> _seenOrder;
    std::set<int64_t> _seen;
    Runtime::Lifetime _life;  // replies of the HTTP client that come after this object do nothing
};

// The desktop's opener: starts the wallet program with `extraArgs`, detached, as a phone's OS
// starts the wallet app for the link. The link holds the session's key, so it goes as the first
// line of the program's standard input (from an owner-only file in the user's private runtime
// folder, removed once the program has it open), never on its command line, which every user of
// the machine can read.
WalletOpener DesktopWalletOpener(std::string program, std::vector<std::string> extraArgs = {});

}  // namespace Platform::WalletConnect
