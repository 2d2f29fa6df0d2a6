/*
 * Passes text frames between WebSocket connections that share a topic, and holds messages for
 * topics nobody listens to yet. OnConnection registers a socket, OnText applies the limits and
 * then subscribes, forwards or queues, and Bad counts the frames that break a rule. The connection
 * table and the subscriber sets refer to the same sockets, so Drop has to clear both together.
 * Everything is driven by Qt signals, so an event loop must be running.
 */
#include "tools/bridge/Relay.h"

#include <QWebSocket>

#include "platform/walletconnect/Protocol.h"

namespace Bridge {

namespace WC = Platform::WalletConnect;

Relay::Relay(Limits limits, Log log, QObject* parent)
    : QObject(parent),
      _limits(limits),
      _log(std::move(log)),
      _server(QStringLiteral("chesspuzzle-bridge"), QWebSocketServer::NonSecureMode) {
    connect(&_server, &QWebSocketServer::newConnection, this, [this] { OnConnection(); });
    connect(&_expiry, &QTimer::timeout, this, [this] { Expire(); });
    // The sweep runs every 5 seconds, so a message may stay queued up to about that much longer
    // than maxPendingAge.
    _expiry.start(5000);
}

Relay::~Relay() {
    for (auto& [socket, connection] : _connections) {
        // Cutting the signals first keeps abort() from triggering Drop, which would erase from the
        // map this loop is walking.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool Relay::Listen(const QHostAddress& address, quint16 port, std::string& error) {
    if (!_server.listen(address, port)) {
        error = _server.errorString().toStdString();
        return false;
    }
    return true;
}

size_t Relay::PendingCount() const {
    size_t count = 0;
    for (const auto& [topic, queue] : _pending) count += queue.size();
    return count;
}

std::string Relay::Name(const Connection& connection) const {
    return connection.socket->peerAddress().toString().toStdString() + ":" +
           std::to_string(connection.socket->peerPort());
}

void Relay::OnConnection() {
    // One signal may stand for several waiting sockets, so the queue is drained until it yields
    // null.
    while (QWebSocket* socket = _server.nextPendingConnection()) {
        if (_connections.size() >= _limits.maxConnections) {
            _log("refused a connection: " + std::to_string(_connections.size()) + " are open");
            socket->close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("too many connections"));
            // A refused socket never enters _connections and has no handlers attached, so it is
            // released here and not through Drop.
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingFrameSize(WC::kMaxFrameBytes);
        socket->setMaxAllowedIncomingMessageSize(WC::kMaxFrameBytes);
        Connection& connection = _connections[socket];
        connection.socket = socket;
        connection.windowStart = std::chrono::steady_clock::now();
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { OnText(socket, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray&) {
            // Looked up again on each message, because the entry may have been dropped since the
            // handler was attached.
            auto it = _connections.find(socket);
            if (it != _connections.end()) Bad(it->second, "a binary message");
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { Drop(socket); });
    }
}

// Forgets a socket everywhere. A second call for the same socket finds no entry and does nothing,
// so Bad and the disconnected signal may both lead here.
void Relay::Drop(QWebSocket* socket) {
    auto it = _connections.find(socket);
    if (it == _connections.end()) return;
    for (const std::string& topic : it->second.topics) {
        auto subscribers = _subscribers.find(topic);
        if (subscribers == _subscribers.end()) continue;
        subscribers->second.erase(socket);
        // Empty sets are removed so that topics nobody follows do not pile up in the map.
        if (subscribers->second.empty()) _subscribers.erase(subscribers);
    }
    _connections.erase(it);
    socket->disconnect(this);
    // Deletion is deferred because this can run inside a signal the socket itself is emitting.
    socket->deleteLater();
}

// May destroy the connection passed in: with maxBadFrames at 20, the twentieth bad frame closes
// and drops it. Callers must not touch the reference afterwards.
void Relay::Bad(Connection& connection, const std::string& why) {
    ++connection.badFrames;
    _log("dropped a frame from " + Name(connection) + ": " + why);
    if (connection.badFrames >= _limits.maxBadFrames) {
        _log("closed " + Name(connection) + " after " + std::to_string(connection.badFrames) + " bad frames");
        QWebSocket* socket = connection.socket;
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many bad frames"));
        Drop(socket);
    }
}

void Relay::OnText(QWebSocket* socket, const QString& text) {
    auto found = _connections.find(socket);
    if (found == _connections.end()) return;
    Connection& connection = found->second;
    const auto now = std::chrono::steady_clock::now();
    // The window restarts at the first frame that arrives a second or more after the last start;
    // no timer resets it.
    if (now - connection.windowStart >= std::chrono::seconds(1)) {
        connection.windowStart = now;
        connection.framesInWindow = 0;
        connection.rateWarned = false;
    }
    // Frames over the rate are discarded before parsing and do not count as bad. With a limit of
    // 50, frame 51 is dropped and logged, and frame 52 is dropped silently.
    if (++connection.framesInWindow > _limits.maxFramesPerSecond) {
        if (!connection.rateWarned) {
            _log(Name(connection) + " sends more than " + std::to_string(_limits.maxFramesPerSecond) +
                 " frames a second; dropping the rest of this second");
            connection.rateWarned = true;
        }
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    std::string error;
    std::optional<WC::BridgeFrame> frame =
        WC::ParseFrame(std::string_view(utf8.constData(), utf8.size()), error);
    if (!frame) return Bad(connection, error);
    if (frame->type == "ack") return;
    if (frame->type == "sub") {
        // Subscribing again to a topic already held is accepted even at the limit, since the set
        // does not grow.
        if (!connection.topics.count(frame->topic) &&
            connection.topics.size() >= _limits.maxTopicsPerConnection)
            return Bad(connection, "more than " + std::to_string(_limits.maxTopicsPerConnection) + " topics");
        connection.topics.insert(frame->topic);
        _subscribers[frame->topic].insert(socket);
        auto pending = _pending.find(frame->topic);
        if (pending == _pending.end()) return;
        // The queue leaves the map before anything is sent, so waiting messages go to the first
        // subscriber only; later ones receive just what is published from then on.
        std::deque<Pending> queue = std::move(pending->second);
        _pending.erase(pending);
        for (const Pending& message : queue) {
            // Checked here as well, because a message can pass its age limit between two sweeps.
            if (now - message.at <= _limits.maxPendingAge)
                socket->sendTextMessage(QString::fromStdString(message.frame));
        }
        return;
    }
    // "pub": relayed as the frame the protocol defines, whatever else the sender put in it.
    const std::string out = WC::SerializeFrame({frame->topic, "pub", frame->payload, frame->silent});
    auto subscribers = _subscribers.find(frame->topic);
    if (subscribers != _subscribers.end() && !subscribers->second.empty()) {
        // The sender gets its own message back if it is subscribed to the topic.
        for (QWebSocket* subscriber : subscribers->second)
            subscriber->sendTextMessage(QString::fromStdString(out));
        return;
    }
    std::deque<Pending>& queue = _pending[frame->topic];
    // A full topic trades its oldest message for the new one. At 16 waiting, one leaves and one
    // enters, so the total stays the same and needs no check.
    if (queue.size() >= _limits.maxPendingPerTopic) {
        _log("a topic holds " + std::to_string(queue.size()) +
             " undelivered messages; the oldest is dropped");
        queue.pop_front();
    } else if (PendingCount() >= _limits.maxPendingTotal) {
        _log("the bridge holds " + std::to_string(_limits.maxPendingTotal) +
             " undelivered messages; this one is dropped");
        // The lookup above may have just created this queue; leaving it empty would grow the map
        // with every refused topic.
        if (queue.empty()) _pending.erase(frame->topic);
        return;
    }
    queue.push_back({out, now});
}

void Relay::Expire() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = _pending.begin(); it != _pending.end();) {
        // Messages are appended in order of arrival, so the first one young enough ends the
        // search.
        auto& queue = it->second;
        while (!queue.empty() && now - queue.front().at > _limits.maxPendingAge) queue.pop_front();
        it = queue.empty() ? _pending.erase(it) : std::next(it);
    }
}

}  // namespace Bridge
