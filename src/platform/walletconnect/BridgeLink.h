#pragma once
// One WebSocket link to a WalletConnect bridge, shared by the game's client and the desktop
// wallet program: subscribes topics, publishes frames, acknowledges what arrives, and keeps
// trying to reach a bridge that is down (backoff doubling up to a ceiling). Frames published
// while the link is down wait in a bounded queue; subscriptions are sent again on every new
// connection, and again after a while of silence, so the bridge does not take the link for an
// idle one. Lives on the thread that made it (the main thread) and reports there.
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/walletconnect/Protocol.h"

class QWebSocket;

namespace Platform::WalletConnect {

class BridgeLink : public QObject {
    Q_OBJECT
public:
    struct Options {
        int firstRetryMs = 500;
        int maxRetryMs = 15000;
        int openTimeoutMs = 10000;  // a bridge that accepts TCP but never completes the handshake
        // After this long without sending, a subscription is sent again: a bridge closes
        // connections that stay silent (chesspuzzle-bridge after 120 s).
        int keepAliveMs = 30000;
        size_t maxQueuedFrames = 64;
    };
    using Log = std::function<void(bool error, const std::string& line)>;

    BridgeLink(Options options, Log log, QObject* parent = nullptr);
    ~BridgeLink() override;

    // Points the link at a bridge (http(s) or ws(s) address). A new address drops the old
    // connection; the same address keeps it. False for an address that is no bridge address.
    bool SetBridge(const std::string& bridge);
    const std::string& Bridge() const { return _bridge; }

    void Subscribe(const std::string& topic);
    void Unsubscribe(const std::string& topic);  // stops resubscribing it (the bridge has no unsub)
    void Publish(const std::string& topic, const std::string& payload, bool silent);
    // Hands what was sent to the operating system now (before a program ends).
    void Flush();
    // Closes and stops retrying until the next Subscribe or Publish.
    void Close();

    bool IsOpen() const { return _open; }

    // A "pub" frame for one of our topics (the frame was read and bounded; its payload is not).
    std::function<void(const BridgeFrame& frame)> onMessage;
    std::function<void()> onOpen;

private:
    void EnsureConnecting();
    void Connect();
    void OnConnected();
    void OnLost(const std::string& why);
    void OnText(const QString& text);
    void SendNow(const BridgeFrame& frame);

    Options _options;
    Log _log;
    std::string _bridge;
    std::string _socketUrl;
    std::unique_ptr<QWebSocket> _socket;
    bool _open = false;
    bool _wanted = false;
    int _retryMs = 0;
    QTimer _retry;
    QTimer _openTimeout;
    QTimer _keepAlive;
    std::set<std::string> _topics;
    std::deque<BridgeFrame> _queue;
};

}  // namespace Platform::WalletConnect
