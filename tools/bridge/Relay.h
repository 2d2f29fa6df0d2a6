#pragma once
// The bridge's relay: WalletConnect v1 publish/subscribe over WebSocket. A "sub" frame
// subscribes its connection to a topic; a "pub" frame goes to every subscriber of its topic,
// or waits (bounded in count, size and age) until one subscribes; "ack" frames are accepted and
// dropped. Each connection is limited in rate, topics and bad frames; whatever breaks a rule is
// logged and dropped, and a connection that keeps sending garbage is closed.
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
    void Drop(QWebSocket* socket);
    void Expire();
    std::string Name(const Connection& connection) const;

    Limits _limits;
    Log _log;
    QWebSocketServer _server;
    QTimer _expiry;
    std::map<QWebSocket*, Connection> _connections;
    std::map<std::string, std::set<QWebSocket*>> _subscribers;
    std::map<std::string, std::deque<Pending>> _pending;
};

}  // namespace Bridge
