/*
 * Plays the wallet side of a session as a state machine: WaitingForRequest, Requested, Approved,
 * Ended, with no way back. Frames from the link pass through OnMessage, which decrypts, parses and
 * drops repeats, then OnRequest, which checks topic and state and raises an event. The listener
 * replies through Approve, Reject, AnswerSign or RefuseSign, and their answers leave encrypted
 * through Send. One key, from the link's URI, serves both directions. Start must be called first,
 * since nothing is subscribed before it.
 */
#include "tools/wallet/WalletPeer.h"

namespace Wallet {

using Json = nlohmann::json;

// The log is copied into _log, not moved, because _link is built from the same parameter right
// after.
WalletPeer::WalletPeer(WC::ConnectionUri uri, WC::PeerMeta ownMeta, Log log, QObject* parent)
    : QObject(parent),
      _uri(std::move(uri)),
      _ownMeta(std::move(ownMeta)),
      _log(log),
      _link({}, log),
      _clientId(WC::NewTopic()) {
    _link.onMessage = [this](const WC::BridgeFrame& frame) { OnMessage(frame); };
}

// Only the handshake topic is joined here; the client id topic is joined on approval.
void WalletPeer::Start() {
    _link.SetBridge(_uri.bridge);
    _link.Subscribe(_uri.topic);
}

// Remembers the last 256 ids: the set answers the lookup, the deque keeps arrival order. Adding a
// 257th id drops the oldest from both, so the two must change together.
bool WalletPeer::SeenBefore(int64_t id) {
    if (_seen.count(id)) return true;
    _seen.insert(id);
    _seenOrder.push_back(id);
    if (_seenOrder.size() > 256) {
        _seen.erase(_seenOrder.front());
        _seenOrder.pop_front();
    }
    return false;
}

void WalletPeer::OnMessage(const WC::BridgeFrame& frame) {
    const bool handshake = frame.topic == _uri.topic;
    if (!handshake && frame.topic != _clientId) {
        _log(true, "dropped a message for a topic that is not ours");
        return;
    }
    // Each step runs only if the one before it gave a value, so a failure anywhere leaves message
    // empty and the reason in error.
    std::string error;
    std::optional<WC::EncryptedPayload> payload = WC::ParsePayload(frame.payload, error);
    std::optional<std::string> plain;
    if (payload) plain = WC::Decrypt(_uri.key, *payload, error);
    std::optional<WC::RpcMessage> message;
    if (plain) message = WC::ParseRpc(*plain, error);
    if (!message) {
        _log(true, "dropped a message: " + error);
        return;
    }
    // Checked only after decryption and parsing, so frames that fail those steps cannot push real
    // ids out of the window.
    if (SeenBefore(message->id)) {
        _log(true, "dropped a message whose id was seen before (a replay)");
        return;
    }
    if (!message->IsRequest()) {
        _log(true, "dropped an answer: this wallet asks nothing");
        return;
    }
    OnRequest(*message, handshake);
}

void WalletPeer::OnRequest(const WC::RpcMessage& message, bool onHandshakeTopic) {
    // Missing or empty params give a null value here, which the is_object() tests below turn down
    // without throwing.
    const Json first = message.params.is_array() && !message.params.empty() ? message.params[0] : Json();
    if (message.method == "wc_sessionRequest") {
        if (!onHandshakeTopic || _state != State::WaitingForRequest) {
            _log(true, "ignored a second session request");
            return;
        }
        const std::string peerId =
            first.is_object() && first.contains("peerId") && first["peerId"].is_string()
                ? first["peerId"].get<std::string>()
                : std::string();
        if (!WC::IsTopic(peerId)) {
            _log(true, "dropped a session request without a peer id");
            return;
        }
        // Id, peer and state are stored before the event is raised, so the listener may call
        // Approve or Reject from inside its callback; both need Requested.
        _peerId = peerId;
        _handshakeId = message.id;
        _state = State::Requested;
        SessionRequest request;
        request.id = message.id;
        if (first.contains("peerMeta")) request.peerMeta = WC::PeerMetaFromJson(first["peerMeta"]);
        if (onSessionRequest) onSessionRequest(request);
        return;
    }
    // From here on a request must come on the client id topic of an approved session; others are
    // logged and get no answer.
    if (onHandshakeTopic || _state != State::Approved) {
        _log(true, "ignored \"" + message.method.substr(0, 64) + "\" outside a session");
        return;
    }
    if (message.method == "wc_sessionUpdate") {
        // Only an explicit false ends the session; an update without it changes nothing and is not
        // answered.
        if (first.is_object() && first.contains("approved") && first["approved"] == false) {
            _state = State::Ended;
            _link.Unsubscribe(_clientId);
            if (onEnded) onEnded("the game ended the session");
        }
        return;
    }
    if (message.method == "personal_sign") {
        const Json& params = message.params;
        std::optional<std::string> bytes;
        if (params.is_array() && params.size() >= 2 && params[0].is_string() && params[1].is_string()) {
            std::string hex = params[0].get<std::string>();
            // The prefix is optional: "0x6869" and "6869" both give the two bytes "hi".
            if (hex.rfind("0x", 0) == 0) hex = hex.substr(2);
            bytes = WC::FromHex(hex);
        }
        if (!bytes) {
            Send(WC::RpcError(message.id, "personal_sign needs [hex message, address]"));
            return;
        }
        std::string address = params[1].get<std::string>();
        // Approve lower-cases _account too, so an address in mixed checksum case still matches.
        for (char& c : address) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (address != _account) {
            Send(WC::RpcError(message.id, "this wallet holds no key for " + address.substr(0, 64)));
            return;
        }
        // Recorded before the event, so a listener that answers at once finds its id open.
        _openSignRequests.insert(message.id);
        if (onSignRequest) onSignRequest({message.id, *bytes, address});
        return;
    }
    Send(WC::RpcError(message.id, "method not supported: " + message.method.substr(0, 64), -32601));
}

// Does nothing until a session request has supplied the peer id, and tells the caller nothing when
// it skips. It does not look at the state, which lets Reject and EndSession send after setting
// Ended.
void WalletPeer::Send(const std::string& json) {
    std::optional<WC::EncryptedPayload> payload = WC::Encrypt(_uri.key, json);
    if (!payload || _peerId.empty()) return;
    _link.Publish(_peerId, WC::SerializePayload(*payload), true);
}

void WalletPeer::Approve(const std::string& address, int chainId) {
    if (_state != State::Requested) return;
    _account = address;
    for (char& c : _account) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    _state = State::Approved;
    // Subscribed before the answer goes out, because that answer tells the game this client id and
    // its requests may follow at once.
    _link.Subscribe(_clientId);
    Send(WC::RpcResult(_handshakeId, {{"approved", true},
                                      {"chainId", chainId},
                                      {"networkId", 0},
                                      {"accounts", Json::array({_account})},
                                      {"rpcUrl", ""},
                                      {"peerId", _clientId},
                                      {"peerMeta", WC::PeerMetaToJson(_ownMeta)}}));
}

void WalletPeer::Reject(const std::string& why) {
    if (_state != State::Requested) return;
    _state = State::Ended;
    Send(WC::RpcError(_handshakeId, why));
}

// Erasing the id first means each request is answered at most once: an unknown or already answered
// id erases nothing and returns. An id still open when the session ends is removed but not
// answered.
void WalletPeer::AnswerSign(int64_t id, const std::string& signature) {
    if (!_openSignRequests.erase(id) || _state != State::Approved) return;
    Send(WC::RpcResult(id, signature));
}

void WalletPeer::RefuseSign(int64_t id, const std::string& why) {
    if (!_openSignRequests.erase(id) || _state != State::Approved) return;
    Send(WC::RpcError(id, why));
}

// Needs Approved, as does the game's own ending in OnRequest, so onEnded is called once at most,
// whichever side ends first.
void WalletPeer::EndSession() {
    if (_state != State::Approved) return;
    _state = State::Ended;
    _link.Unsubscribe(_clientId);
    Send(WC::RpcRequest(WC::NewPayloadId(), "wc_sessionUpdate",
                        Json::array({{{"approved", false}, {"chainId", nullptr}, {"accounts", nullptr}}})));
    if (onEnded) onEnded("this wallet ended the session");
}

}  // namespace Wallet
