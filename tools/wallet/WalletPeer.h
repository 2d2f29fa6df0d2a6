#pragma once
// The wallet's end of a WalletConnect (version 1) session, as a phone wallet plays it: joins
// the bridge named in the `wc:` link, reads the encrypted session request on the handshake
// topic, answers it (approve with an account, or reject), then serves the game's requests on
// its own client id (personal_sign) and can end the session. The choices themselves (a window,
// or the test switches) are made by whoever listens to the events.
#include <QObject>

#include <deque>
#include <functional>
#include <set>
#include <string>

#include "platform/walletconnect/BridgeLink.h"
#include "platform/walletconnect/Protocol.h"

namespace Wallet {

namespace WC = Platform::WalletConnect;

class WalletPeer : public QObject {
    Q_OBJECT
public:
    enum class State { WaitingForRequest, Requested, Approved, Ended };
    struct SessionRequest {
        WC::PeerMeta peerMeta;  // the game as it describes itself
        int64_t id = 0;
    };
    struct SignRequest {
        int64_t id = 0;
        std::string message;  // the bytes to sign
        std::string address;
    };
    using Log = std::function<void(bool error, const std::string& line)>;

    WalletPeer(WC::ConnectionUri uri, WC::PeerMeta ownMeta, Log log, QObject* parent = nullptr);

    void Start();
    void Approve(const std::string& address, int chainId = 1);
    void Reject(const std::string& why = "Session Rejected");
    void AnswerSign(int64_t id, const std::string& signature);
    void RefuseSign(int64_t id, const std::string& why);
    // Tells the game the session is over (wc_sessionUpdate with approved false).
    void EndSession();
    void Flush() { _link.Flush(); }
    bool BridgeOpen() const { return _link.IsOpen(); }

    State CurrentState() const { return _state; }
    const std::string& Account() const { return _account; }

    std::function<void(const SessionRequest&)> onSessionRequest;
    std::function<void(const SignRequest&)> onSignRequest;
    std::function<void(const std::string& why)> onEnded;

private:
    void OnMessage(const WC::BridgeFrame& frame);
    void OnRequest(const WC::RpcMessage& message, bool onHandshakeTopic);
    void Send(const std::string& json);
    bool SeenBefore(int64_t id);

    WC::ConnectionUri _uri;
    WC::PeerMeta _ownMeta;
    Log _log;
    WC::BridgeLink _link;
    State _state = State::WaitingForRequest;
    std::string _clientId;
    std::string _peerId;
    int64_t _handshakeId = 0;
    std::string _account;
    std::set<int64_t> _openSignRequests;
    std::deque<int64_t> _seenOrder;
    std::set<int64_t> _seen;
};

}  // namespace Wallet
