#pragma once
// The bridge's relay: WalletConnect v1 publish/subscribe over WebSocket. A "sub" frame
// subscribes its connection to a topic; a "pub" frame goes to every subscriber of its topic,
// or waits (bounded in count, size and age) until one subscribes; "ack" frames are accepted and
// dropped. Each connection is limited in rate, topics and bad frames; whatever breaks a rule is
// logged and dropped, and a connection that keeps sending garbage is closed. A connection that
// leaves more than maxUnsentBytes unread is dropped (a reader that falls behind must not make the
// bridge hold without bound what it does not read); one that sends nothing for idleTimeout is
// closed; each client address holds at most maxConnectionsPerAddress; and a web page (a client
// that sends an Origin) may connect only when its origin is allowed. Connections refused for
// the limits are closed with 1013 (try again later).
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QWebSocketServer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class QWebSocket;

namespace Bridge {

struct Limits {
    size_t maxConnections = 256;
    size_t maxConnectionsPerAddress = 32;
    // Our clients send a frame at least every 30 s (BridgeLink's keep-alive).
    std::chrono::milliseconds idleTimeout{120000};
    // Twice what a new subscriber may be sent at once (the pending messages of a topic).
    size_t maxUnsentBytes = 2 * 1024 * 1024;
    // Origins (as browsers send them: "https://example.org") of web pages that may connect;
    // clients that send no Origin, which browsers always send, are not web pages.
    std::set<std::string> allowedOrigins;
    size_t maxTopicsPerConnection = 32;
    int maxFramesPerSecond = 50;
    int maxBadFrames = 20;  // then the connection is closed
    size_t maxPendingPerTopic = 16;
    size_t maxPendingTotal = 2000;
    std::chrono::seconds maxPendingAge{300};
};

class Relay : public QObject {
    Q_OBJECT
public:
    using Log = std::function<void(const std::string& line)>;
    Relay(Limits limits, Log log, QObject* parent = nullptr);
    ~Relay() override;

    // Starts listening; false (with the reason) when the address cannot be bound.
    bool Listen(const QHostAddress& address, quint16 port, std::string& error);
    quint16 Port() const { return _server.serverPort(); }

    size_t PendingCount() const;

private:
    struct Connection {
        QWebSocket* socket = nullptr;
        std::string address;  // the client's, as counted for maxConnectionsPerAddress
        std::chrono::steady_clock::time_point lastFrame;
        std::set<std::string> topics;
        std::chrono::steady_clock::time_point windowStart;
        int framesInWindow = 0;
        bool rateWarned = false;
        int badFrames = 0;
    };
    struct Pending {
        std::string frame;
        std::chrono::steady_clock::time_point at;
    };

    void OnConnection();
    void OnText(QWebSocket* socket, const QString& text);
    void Bad(Connection& connection, const std::string& why);
    // Sends `frame`, unless the connection would then hold more than maxUnsentBytes: then false,
    // and the caller drops it.
    bool Send(Connection& connection, const std::string& frame);
    void DropBehind(QWebSocket* socket);
    // Removes a connection from the relay's books (its socket is deleted by the caller's means).
    void Forget(QWebSocket* socket);
    void Drop(QWebSocket* socket);
    void Expire();
    void CloseIdle();
    std::string Name(const Connection& connection) const;

    Limits _limits;
    Log _log;
    QWebSocketServer _server;
    QTimer _expiry;
    QTimer _idleSweep;
    std::map<QWebSocket*, Connection> _connections;
    std::map<std::string, size_t> _perAddress;
    std::map<std::string, std::set<QWebSocket*>> _subscribers;
    std::map<std::string, std::deque<Pending>> _pending;
};

}  // namespace Bridge
