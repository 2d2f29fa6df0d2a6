/*
 * Runs the game's side of a WalletConnect v1 session over a BridgeLink. OpenDeepLink makes a key
 * and two topics, publishes the encrypted session request and has the wallet app opened once the
 * link is up; the wallet's approval turns _handshake into _session, which is saved in the
 * key-value store for ResumeSavedSession. Incoming frames pass through OnMessage, which picks the
 * key by topic, decrypts, drops repeated ids and routes the rest. Signature requests wait in
 * _pending under their id until an answer, a timeout or the end of the session. At most one
 * handshake and one session exist at a time.
 */
#include "platform/walletconnect/Client.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Http.h"
#include "platform/RuntimeFolder.h"
#include "runtime/Log.h"

namespace Platform::WalletConnect {

namespace {

using Json = nlohmann::json;

// Bounds on a downloaded registry: ParseRegistry refuses a text over the first and stops adding
// entries at the second.
constexpr size_t kMaxRegistryBytes = 4 * 1024 * 1024;
constexpr size_t kMaxRegistryEntries = 2000;

// Missing keys, values that are not strings and parents that are not objects all give an empty
// string, so callers have a single case to test.
std::string JsonText(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The address in the lower case the game compares in.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// 65 bytes as hex with the prefix make 2 + 130 = 132 characters. The length is checked first, so
// FromHex sees exactly 130.
bool IsSignature(const std::string& text) {
    if (text.size() != 2 + 65 * 2 || text.compare(0, 2, "0x") != 0) return false;
    return FromHex(std::string_view(text).substr(2)).has_value();
}

}  // namespace

// Each map key repeats the id inside its entry, the same shape ParseRegistry returns, so either
// result can serve as _registry.
std::map<std::string, WalletAppEntry> BuiltInWallets() {
    // Registry ids of the WalletConnect v1 registry; links as each app documents them.
    return {
        {"c57ca95b47569778a828d19178114f4db188b89b763c899ba0be274e97267d96",
         {"c57ca95b47569778a828d19178114f4db188b89b763c899ba0be274e97267d96", "MetaMask",
          "https://metamask.app.link"}},
        {"4622a2b2d6af1c9844944291e5e7351a6aa24cd7b23099efac1b2fd875da31a0",
         {"4622a2b2d6af1c9844944291e5e7351a6aa24cd7b23099efac1b2fd875da31a0", "Trust Wallet",
          "https://link.trustwallet.com"}},
        {"f2436c67184f158d1beda5df53298ee84abfc367581e4505134b5bcf5f46697d",
         {"f2436c67184f158d1beda5df53298ee84abfc367581e4505134b5bcf5f46697d", "Crypto.com | DeFi Wallet",
          "https://wallet.crypto.com"}},
        {"e9ff15be73584489ca4a66f64d32c4537711797e30b6660dbcb71ea72a42b1f4",
         {"e9ff15be73584489ca4a66f64d32c4537711797e30b6660dbcb71ea72a42b1f4", "Exodus", "exodus://"}},
    };
}

// Takes either an object with a "listings" object inside or the listings object itself. Unreadable
// input gives an empty map, not an exception, and LoadWalletRegistry then falls back to the
// built-in list.
std::map<std::string, WalletAppEntry> ParseRegistry(std::string_view text) {
    std::map<std::string, WalletAppEntry> result;
    if (text.size() > kMaxRegistryBytes) return result;
    Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return result;
    if (auto listings = json.find("listings"); listings != json.end() && listings->is_object()) {
        // The json assignment takes its right side by value, so the child is copied before the
        // parent that holds it is released.
        json = *listings;
    }
    for (const auto& [key, value] : json.items()) {
        if (result.size() >= kMaxRegistryEntries) break;
        WalletAppEntry entry;
        entry.id = JsonText(value, "id");
        entry.name = JsonText(value, "name");
        // An entry without an id of its own is known by its key in the listings.
        if (entry.id.empty()) entry.id = key;
        // A value that is not an object has an empty name and is skipped here too.
        if (entry.id.empty() || entry.name.empty() || entry.id.size() > 128 || entry.name.size() > 128)
            continue;
        if (auto mobile = value.find("mobile"); mobile != value.end() && mobile->is_object()) {
            // The universal link is preferred; the native scheme is used when there is none. An
            // entry with neither is kept, and WalletAppLink then returns the bare URI.
            entry.deepLink = JsonText(*mobile, "universal");
            if (entry.deepLink.empty()) entry.deepLink = JsonText(*mobile, "native");
        }
        result[entry.id] = entry;
    }
    return result;
}

// The URI has a query of its own, so it is encoded; otherwise its parameters would be read as
// parameters of the app link.
std::string WalletAppLink(const WalletAppEntry& entry, const std::string& uri) {
    if (entry.deepLink.empty()) return uri;
    std::string base = entry.deepLink;
    if (base.find("://") != std::string::npos && base.substr(base.find("://") + 3).empty()) {
        return base + "wc?uri=" + UrlEncode(uri);  // a native scheme ("exodus://")
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/wc?uri=" + UrlEncode(uri);
}

// The returned opener gives an empty string on success and the reason otherwise. The link carries
// the session key, so it travels through a file on standard input and not on the command line,
// which other processes can list.
WalletOpener DesktopWalletOpener(std::string program, std::vector<std::string> extraArgs) {
    return [program = std::move(program), extraArgs = std::move(extraArgs)](
               const WalletAppEntry&, const std::string& uri) -> std::string {
        QFileInfo info(QString::fromStdString(program));
        if (!info.isFile() || !info.isExecutable()) return "the wallet program " + program + " is not there";
        QStringList args;
        for (const std::string& arg : extraArgs) args << QString::fromStdString(arg);
        std::string error;
        const std::string folder = PrivateRuntimeFolder(error);
        if (folder.empty()) return "the link cannot be handed to the wallet program: " + error;
        std::string linkFile = folder + "/wallet-link-XXXXXX";
        // mkostemp replaces the X's inside linkFile, so from here on the string holds the real
        // file name. O_CLOEXEC keeps the descriptor out of the started program.
        const int fd = ::mkostemp(linkFile.data(), O_CLOEXEC);  // owner only (0600)
        if (fd < 0)
            return "the link cannot be handed to the wallet program: " + std::string(std::strerror(errno));
        const std::string line = uri + "\n";
        // A short write counts as a failure, so the wallet program is not started with a cut link.
        const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        // An app of its own, as on a phone: it outlives the game and shares none of its streams
        // (it shows its errors in its window). Its standard input is open once it has started, so
        // the file goes at once.
        QProcess process;
        process.setProgram(info.absoluteFilePath());
        process.setArguments(args);
        process.setStandardInputFile(QString::fromStdString(linkFile));
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        const bool started = written && process.startDetached();
        ::unlink(linkFile.c_str());
        if (!written) return "the link cannot be handed to the wallet program";
        if (!started) return "the wallet program " + program + " did not start";
        return {};
    };
}

Client::Client(Options options, QObject* parent)
    : QObject(parent),
      _options(std::move(options)),
      _link(_options.link, [](bool error, const std::string& line) {
          Runtime::Log(error ? Runtime::LogSeverity::Warning : Runtime::LogSeverity::Info, line);
      }) {
    _link.onMessage = [this](const BridgeFrame& frame) { OnMessage(frame); };
    _link.onOpen = [this] { OpenWalletIfPublished(); };
}

// The deadline timers are children and go with this object; replies still on their way find
// its lifetime ended.
Client::~Client() { _life.End(); }

std::vector<std::string> Client::Accounts() const {
    if (!_session) return {};
    return _session->accounts;
}

// Null when no store is configured; sessions then work but are not saved.
KeyValueStore* Client::Store() const {
    return _options.store ? &_options.store() : nullptr;
}

void Client::Warn(const std::string& line) const {
    Runtime::LogWarning("[WalletConnect] " + line);
}
void Client::Info(const std::string& line) const {
    Runtime::LogInfo("[WalletConnect] " + line);
}

// Leaves _registry filled whatever happens: an empty result, from a failed request or an unusable
// answer, is replaced by the built-in wallets.
void Client::LoadWalletRegistry(std::function<void(bool loaded)> done) {
    auto finish = [this, done](std::map<std::string, WalletAppEntry> entries) {
        _registry = entries.empty() ? BuiltInWallets() : std::move(entries);
        if (done) done(!_registry.empty());
    };
    IHttp* http = GetHttp();
    if (_options.registryUrl.empty() || !http) {
        // Queued, so that done does not run before this call has returned.
        QTimer::singleShot(0, this, [finish] { finish({}); });
        return;
    }
    HttpRequest request;
    request.url = _options.registryUrl;
    // The guard ties the reply to _life, which the destructor ends, because the lambda uses this.
    http->Send(std::move(request), _life.Guard([this, finish](const HttpResponse& response) {
        std::map<std::string, WalletAppEntry> entries;
        if (response.transportFailed || response.status != 200) {
            Warn("the wallet registry " + _options.registryUrl + " did not answer (" +
                 (response.transportFailed ? response.error : "HTTP " + std::to_string(response.status)) +
                 "); using the built-in list");
        } else {
            entries = ParseRegistry(response.body);
            if (entries.empty())
                Warn("the wallet registry's answer holds no wallets; using the built-in list");
        }
        finish(std::move(entries));
    }));
}

// Replaces whatever was going on: a live session is ended and the wallet told, and an unfinished
// handshake is dropped without a callback. The outcome arrives later through onConnected or
// onConnectFailed.
void Client::OpenDeepLink(const WalletAppEntry& entry) {
    if (_session) {
        Info("a new connection request ends the current session first");
        EndSession(true, "a new connection was requested");
    }
    EndHandshake();
    // For failures before _handshake is set; FailHandshake would return without reporting them.
    auto failNow = [this](const std::string& why) {
        Warn("no session: " + why);
        QTimer::singleShot(0, this, [this, why] {
            if (onConnectFailed) onConnectFailed(why);
        });
    };
    const std::string key = RandomBytes(kKeyBytes);
    Handshake handshake;
    handshake.topic = NewTopic();
    handshake.clientId = NewTopic();
    handshake.id = NewPayloadId();
    handshake.entry = entry;
    if (key.size() != kKeyBytes || handshake.topic.empty() || handshake.clientId.empty()) {
        return failNow("no random bytes for a session key");
    }
    handshake.key = key;
    // Keeps the current connection when the address is unchanged, in which case the link may
    // already be open further down.
    if (!_link.SetBridge(_options.bridge)) {
        return failNow("the bridge address \"" + _options.bridge + "\" is not an http(s) or ws(s) address");
    }
    // The URI gives the wallet what it needs to join: the topic the request waits on, the bridge
    // and the key.
    handshake.uri = BuildUri({handshake.topic, 1, _options.bridge, key});
    // The request names no chain; the chain id is taken from the wallet's answer.
    Json params = Json::array({{{"peerId", handshake.clientId},
                                {"peerMeta", PeerMetaToJson(_options.clientMeta)},
                                {"chainId", nullptr}}});
    std::optional<EncryptedPayload> payload =
        Encrypt(key, RpcRequest(handshake.id, "wc_sessionRequest", params));
    if (!payload) return failNow("the connection request could not be encrypted");
    // The timers are made after the last early return, so a failed start leaves none behind.
    handshake.deadline = new QTimer(this);
    handshake.deadline->setSingleShot(true);
    connect(handshake.deadline, &QTimer::timeout, this, [this] {
        FailHandshake("the wallet did not answer the connection request within " +
                      std::to_string((_options.handshakeTimeoutMs + 999) / 1000) + " s");
    });
    handshake.deadline->start(_options.handshakeTimeoutMs);
    handshake.bridgeDeadline = new QTimer(this);
    handshake.bridgeDeadline->setSingleShot(true);
    connect(handshake.bridgeDeadline, &QTimer::timeout, this, [this] {
        // walletOpened is set only once the link was open, so a bridge that was reached in time
        // makes this deadline harmless; the longer wait for the wallet is the other timer's job.
        if (_handshake && !_handshake->walletOpened)
            FailHandshake("the bridge " + _options.bridge + " cannot be reached");
    });
    handshake.bridgeDeadline->start(_options.bridgeTimeoutMs);
    _handshake = std::move(handshake);
    // Our own topic is subscribed before the request is published, so that a quick answer has
    // somewhere to arrive.
    _link.Subscribe(_handshake->clientId);
    _link.Publish(_handshake->topic, SerializePayload(*payload), false);
    Info("connection request published for " + entry.name);
    // A link that was already open will not call onOpen again, so the wallet is opened from here.
    // On a link still connecting this does nothing, and onOpen makes the call after the queue was
    // sent.
    OpenWalletIfPublished();
}

void Client::OpenWalletIfPublished() {
    // The request goes out first, so the wallet finds it on the bridge when it subscribes.
    if (!_handshake || _handshake->walletOpened || !_link.IsOpen()) return;
    // Set before the opener runs. When the link drops and reconnects during the handshake, onOpen
    // comes again and must not open the wallet a second time.
    _handshake->walletOpened = true;
    if (!_options.openWallet) {
        FailHandshake("no way to open a wallet app on this platform");
        return;
    }
    const std::string error = _options.openWallet(_handshake->entry, _handshake->uri);
    if (!error.empty()) {
        FailHandshake("cannot open " + _handshake->entry.name + ": " + error);
        return;
    }
    Info("opened " + _handshake->entry.name + " with the connection request");
}

// Clears the handshake without reporting anything; FailHandshake adds the report.
void Client::EndHandshake() {
    if (!_handshake) return;
    // An approved session goes on listening on the handshake's clientId. Unsubscribing it then
    // would cut the session off after the next reconnect, which is why OnHandshakeAnswer sets
    // _session before calling this.
    if (!_session || _session->clientId != _handshake->clientId) _link.Unsubscribe(_handshake->clientId);
    // May run inside this timer's own timeout signal, so it is not deleted on the spot.
    if (_handshake->deadline) _handshake->deadline->deleteLater();
    if (_handshake->bridgeDeadline) _handshake->bridgeDeadline->deleteLater();
    _handshake.reset();
}

// Without a handshake this does nothing, so a handshake that has failed once is not reported
// again.
void Client::FailHandshake(const std::string& why) {
    if (!_handshake) return;
    Warn("no session: " + why);
    EndHandshake();
    QTimer::singleShot(0, this, [this, why] {
        if (onConnectFailed) onConnectFailed(why);
    });
}

// Tells only that an entry exists; ResumeSavedSession may still find it unreadable and delete it.
bool Client::HasSavedSession() const {
    KeyValueStore* store = Store();
    return store && store->HasKey(kWalletConnectSessionKey);
}

// An entry that cannot be used is deleted and logged, and no event is raised for it. A session
// that is already live wins over the saved one.
void Client::ResumeSavedSession() {
    KeyValueStore* store = Store();
    if (!store || _session) return;
    std::optional<std::string> text = store->GetString(kWalletConnectSessionKey);
    if (!text) {
        // GetString also gives nothing for a value stored as another kind, so HasKey tells that
        // case from a missing entry.
        if (store->HasKey(kWalletConnectSessionKey)) {
            Warn("the saved session is not text; it is deleted");
            store->DeleteKey(kWalletConnectSessionKey);
        }
        return;
    }
    std::string error;
    std::optional<SavedSession> session = ParseSession(*text, error);
    if (!session) {
        Warn("the saved session cannot be read (" + error + "); it is deleted");
        store->DeleteKey(kWalletConnectSessionKey);
        return;
    }
    if (!_link.SetBridge(session->bridge)) {
        Warn("the saved session's bridge cannot be used; it is deleted");
        store->DeleteKey(kWalletConnectSessionKey);
        return;
    }
    _session = std::move(session);
    _link.Subscribe(_session->clientId);
    Info("resumed the saved session with " +
         (_session->peerMeta.name.empty() ? "the wallet" : _session->peerMeta.name));
    // Reported as connected without waiting for the bridge or the wallet; a wallet that has ended
    // the session meanwhile is noticed when its update arrives.
    Raise(true, ToWalletSession(*_session));
}

void Client::Disconnect() {
    EndHandshake();
    if (_session) {
        EndSession(true, "the game ended the session");
        return;
    }
    // Without a live session there may still be a saved one that was not resumed. It is forgotten,
    // and the wallet is not told.
    if (KeyValueStore* store = Store()) store->DeleteKey(kWalletConnectSessionKey);
}

void Client::EndSession(bool tellWallet, const std::string& why) {
    if (!_session) return;
    // Copied because the topics and key are needed for the farewell and the event carries the
    // session's data after _session is reset.
    SavedSession ended = *_session;
    if (tellWallet) {
        // WalletConnect v1 ends a session with an update whose "approved" is false. Should the
        // encryption fail, the session still ends on this side.
        Json params = Json::array(
            {{{"approved", false}, {"chainId", nullptr}, {"networkId", nullptr}, {"accounts", nullptr}}});
        if (std::optional<EncryptedPayload> payload =
                Encrypt(ended.key, RpcRequest(NewPayloadId(), "wc_sessionUpdate", params)))
            _link.Publish(ended.peerId, SerializePayload(*payload), true);
    }
    // The link itself stays up, so the farewell can still go out, or wait in the queue if the
    // bridge is down.
    _link.Unsubscribe(ended.clientId);
    _session.reset();
    if (KeyValueStore* store = Store()) store->DeleteKey(kWalletConnectSessionKey);
    FailPending("the session ended");
    Info("session ended: " + why);
    Raise(false, ToWalletSession(ended));
}

// Answers each waiting signature request with a failure, in a later turn of the event loop.
void Client::FailPending(const std::string& why) {
    std::map<int64_t, PendingRequest> pending;
    pending.swap(_pending);
    for (auto& [id, request] : pending) {
        // Deleting directly works because a deadline that fires takes its own entry out of
        // _pending before calling back.
        delete request.deadline;
        SignCallback done = std::move(request.done);
        QTimer::singleShot(0, this, [done, why] {
            if (done) done(false, why);
        });
    }
}

// Sends the message as "0x" plus the hex of its bytes, so "Hi" becomes "0x4869". Early failures
// reach done in a later turn; an answer or a timeout calls it directly from its handler.
void Client::PersonalSign(const std::string& message, const std::string& address, SignCallback done) {
    // Captures its own copy of done, since the original is moved into the pending request below.
    auto fail = [this, done](const std::string& why) {
        Warn("personal_sign: " + why);
        QTimer::singleShot(0, this, [done, why] {
            if (done) done(false, why);
        });
    };
    if (!_session) return fail("no wallet is connected");
    if (!IsAddress(address)) return fail("\"" + address + "\" is not an address");
    const int64_t id = NewPayloadId();
    Json params = Json::array({"0x" + ToHex(message), address});
    std::optional<EncryptedPayload> payload = Encrypt(_session->key, RpcRequest(id, "personal_sign", params));
    if (!payload) return fail("the request could not be encrypted");
    PendingRequest request;
    request.done = std::move(done);
    request.deadline = new QTimer(this);
    request.deadline->setSingleShot(true);
    // Captures the id and looks the request up again, because an answer may have removed it in the
    // meantime.
    connect(request.deadline, &QTimer::timeout, this, [this, id] {
        auto it = _pending.find(id);
        if (it == _pending.end()) return;
        SignCallback callback = std::move(it->second.done);
        it->second.deadline->deleteLater();
        // Removed before the callback runs, so the callback may start another request or end the
        // session without touching this entry.
        _pending.erase(it);
        const std::string why = "the wallet did not answer the signature request within " +
                                std::to_string(_options.requestTimeoutMs / 1000) + " s";
        Warn(why);
        if (callback) callback(false, why);
    });
    request.deadline->start(_options.requestTimeoutMs);
    _pending.emplace(id, std::move(request));
    _link.Publish(_session->peerId, SerializePayload(*payload), false);
    Info("asked the wallet to sign a message for " + address);
}

// Records the id as well as testing it, so it must be called once per message. _seen and
// _seenOrder hold the same ids, and the oldest is forgotten past maxSeenIds: with a limit of 2,
// the ids 5, 6, 7 leave 6 and 7.
bool Client::SeenBefore(int64_t id) {
    if (_seen.count(id)) return true;
    _seen.insert(id);
    _seenOrder.push_back(id);
    while (_seenOrder.size() > _options.maxSeenIds) {
        _seen.erase(_seenOrder.front());
        _seenOrder.pop_front();
    }
    return false;
}

// The topic decides which key applies. Each later step runs only if the one before gave a value,
// so error still holds the first reason when the message is dropped.
void Client::OnMessage(const BridgeFrame& frame) {
    std::string key;
    if (_session && frame.topic == _session->clientId) {
        key = _session->key;
    } else if (_handshake && frame.topic == _handshake->clientId) {
        key = _handshake->key;
    } else {
        Warn("dropped a message for a topic that is not ours");
        return;
    }
    std::string error;
    std::optional<EncryptedPayload> payload = ParsePayload(frame.payload, error);
    std::optional<std::string> plain;
    if (payload) plain = Decrypt(key, *payload, error);
    std::optional<RpcMessage> message;
    if (plain) message = ParseRpc(*plain, error);
    if (!message) {
        Warn("dropped a message from the bridge: " + error);
        return;
    }
    // Checked after decryption and parsing, so frames that cannot be read do not fill the list of
    // ids. Requests and answers share that list.
    if (SeenBefore(message->id)) {
        Warn("dropped a message whose id was seen before (a replay)");
        return;
    }
    if (message->IsRequest()) {
        // Session updates are the only requests acted on, and only on the session's topic; during
        // a handshake they are ignored.
        if (message->method == "wc_sessionUpdate" && _session && frame.topic == _session->clientId) {
            OnSessionUpdate(*message);
        } else {
            // The name comes from the other side, so its length in the log is bounded.
            Warn("ignored the wallet's request \"" + message->method.substr(0, 64) + "\"");
        }
        return;
    }
    // An answer has to match both a waiting id and the topic that request belongs to, so a
    // session's message cannot complete a handshake.
    if (_handshake && message->id == _handshake->id && frame.topic == _handshake->clientId) {
        OnHandshakeAnswer(*message);
    } else if (_session && frame.topic == _session->clientId && _pending.count(message->id)) {
        OnRequestAnswer(*message);
    } else {
        Warn("dropped an answer to no request of ours");
    }
}

void Client::OnHandshakeAnswer(const RpcMessage& message) {
    // A copy, because FailHandshake and EndHandshake reset _handshake while its key and topics are
    // still needed for the session.
    const Handshake handshake = *_handshake;
    const std::string walletName = handshake.entry.name;
    if (message.failed) {
        FailHandshake(walletName + " rejected the connection (" + message.errorMessage.substr(0, 200) + ")");
        return;
    }
    const Json& result = message.result;
    auto approved = result.is_object() ? result.find("approved") : result.end();
    if (!result.is_object() || approved == result.end() || !approved->is_boolean()) {
        // A malformed answer is not taken as a refusal; the handshake stays in place until its
        // deadline.
        Warn("dropped a connection answer without \"approved\"");
        return;
    }
    if (!approved->get<bool>()) {
        FailHandshake(walletName + " rejected the connection");
        return;
    }
    SavedSession session;
    auto accounts = result.find("accounts");
    if (accounts != result.end() && accounts->is_array()) {
        for (const Json& account : *accounts) {
            // Entries that are not addresses are skipped. One valid account is enough for the
            // approval to count.
            if (account.is_string() && IsAddress(account.get<std::string>()))
                session.accounts.push_back(Lower(account.get<std::string>()));
        }
    }
    session.peerId = JsonText(result, "peerId");
    // The peer id is the topic for everything sent to the wallet later, so a session without a
    // proper one would be unreachable.
    if (session.accounts.empty() || !IsTopic(session.peerId)) {
        Warn("dropped an approval without an account address or a peer id");
        return;
    }
    auto chain = result.find("chainId");
    if (chain != result.end() && chain->is_number_integer()) session.chainId = chain->get<int>();
    if (auto meta = result.find("peerMeta"); meta != result.end()) session.peerMeta = PeerMetaFromJson(*meta);
    session.connected = true;
    session.bridge = _options.bridge;
    session.key = handshake.key;
    session.clientId = handshake.clientId;
    session.clientMeta = _options.clientMeta;
    session.handshakeId = handshake.id;
    session.handshakeTopic = handshake.topic;
    // Set before EndHandshake, which compares the client ids to decide whether the topic stays
    // subscribed.
    _session = session;
    EndHandshake();
    SaveSession();
    Info(walletName + " approved the session for " + session.accounts.front());
    Raise(true, ToWalletSession(session));
}

// The update is the first element of the params array. An empty or missing array becomes null and
// is dropped with the other malformed updates.
void Client::OnSessionUpdate(const RpcMessage& message) {
    const Json params = message.params.is_array() && !message.params.empty() ? message.params[0] : Json();
    auto approved = params.is_object() ? params.find("approved") : params.end();
    if (!params.is_object() || approved == params.end() || !approved->is_boolean()) {
        Warn("dropped a session update without \"approved\"");
        return;
    }
    if (!approved->get<bool>()) {
        // The wallet already knows, so no farewell is sent back.
        EndSession(false, "the wallet ended the session");
        return;
    }
    std::vector<std::string> accounts;
    if (auto list = params.find("accounts"); list != params.end() && list->is_array()) {
        for (const Json& account : *list) {
            if (account.is_string() && IsAddress(account.get<std::string>()))
                accounts.push_back(Lower(account.get<std::string>()));
        }
    }
    if (accounts.empty()) {
        Warn("dropped a session update without an account address");
        return;
    }
    auto chain = params.find("chainId");
    const int chainId =
        chain != params.end() && chain->is_number_integer() ? chain->get<int>() : _session->chainId;
    // An update that changes nothing causes neither a write to the store nor another onConnected.
    if (accounts == _session->accounts && chainId == _session->chainId) return;
    _session->accounts = accounts;
    _session->chainId = chainId;
    SaveSession();
    Info("the wallet changed the session's account to " + accounts.front());
    Raise(true, ToWalletSession(*_session));
}

// Relies on OnMessage having found the id in _pending; the iterator is not checked here. The entry
// and its timer go before done is called, so the callback may issue new requests.
void Client::OnRequestAnswer(const RpcMessage& message) {
    auto it = _pending.find(message.id);
    SignCallback done = std::move(it->second.done);
    delete it->second.deadline;
    _pending.erase(it);
    if (message.failed) {
        Info("the wallet refused to sign: " + message.errorMessage);
        if (done) done(false, message.errorMessage);
        return;
    }
    // Checks the form only; whether the signature belongs to the address is not tested here.
    if (!message.result.is_string() || !IsSignature(message.result.get<std::string>())) {
        Warn("the wallet's signature is not 65 bytes of hex");
        if (done) done(false, "the wallet's answer is not a signature");
        return;
    }
    // Lower case, like the account addresses.
    if (done) done(true, Lower(message.result.get<std::string>()));
}

void Client::SaveSession() {
    if (!_session) return;
    if (KeyValueStore* store = Store())
        store->SetString(kWalletConnectSessionKey, SerializeSession(*_session));
}

// Leaves the key and the topics out, so event handlers do not receive the session's secrets.
WalletSession Client::ToWalletSession(const SavedSession& session) const {
    WalletSession out;
    out.peerName = session.peerMeta.name;
    out.accounts = session.accounts;
    out.chainId = session.chainId;
    return out;
}

// Both arguments are copied into the lambda, since the session may be gone by the time it runs.
// The handler is looked up then too, so one that is set right after ResumeSavedSession still gets
// the event.
void Client::Raise(bool connected, const WalletSession& session) {
    // Events come from a later turn of the event loop, never from inside the call that caused them.
    QTimer::singleShot(0, this, [this, connected, session] {
        const auto& handler = connected ? onConnected : onDisconnected;
        if (handler) handler(session);
    });
}

}  // namespace Platform::WalletConnect
