/*
 * Passes text frames between WebSocket clients by topic, driven by signals of the server, the
 * sockets and two timers. OnConnection admits a socket and enters it in the books; OnText then
 * parses each frame and subscribes, forwards or queues. _connections, _perAddress and _subscribers
 * describe the same sockets and must agree, so an admitted socket leaves them through Forget,
 * whichever of Drop, DropBehind, Bad or CloseIdle ends it. Forget destroys the Connection, so a
 * reference to it must not be used after a call that may lead there.
 */
#include "tools/bridge/Relay.h"

#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>

#include <algorithm>
#include <vector>

#include "platform/walletconnect/Protocol.h"

namespace Bridge {

namespace WC = Platform::WalletConnect;

namespace {

// Not among Qt's names: "try again later", for a connection refused while the bridge is full.
constexpr auto kCloseTryAgainLater = static_cast<QWebSocketProtocol::CloseCode>(1013);

// The client's address as one text for v4 clients of a dual-stack socket too.
std::string AddressOf(const QWebSocket& socket) {
    // An IPv4-mapped IPv6 address becomes its plain IPv4 form, so one client cannot be counted
    // under two spellings in _perAddress.
    const QHostAddress address = socket.peerAddress();
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    return (v4 ? QHostAddress(ip4) : address).toString().toStdString();
}

// A text from outside, fit for one log line.
std::string Printable(const QString& text) {
    // The cut counts UTF-16 units, so 128 of them can still give up to 384 bytes of UTF-8.
    std::string out = text.left(128).toStdString();
    for (char& c : out) {
        // Where char is signed, the bytes of a non-ASCII letter are negative; without the cast
        // they would count as below 0x20 and turn into '?'.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return out;
}

// Closes with `code` and deletes the socket once the client has answered the close, or after a
// moment without an answer.
void CloseAndDelete(QWebSocket* socket, QWebSocketProtocol::CloseCode code, const QString& reason) {
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // With the socket as the timer's context, the call is cancelled if the socket has been deleted
    // by then.
    QTimer::singleShot(2000, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->close(code, reason);
}

}  // namespace

Relay::Relay(Limits limits, Log log, QObject* parent)
    : QObject(parent),
      _limits(std::move(limits)),
      _log(std::move(log)),
      _server(QStringLiteral("chesspuzzle-bridge"), QWebSocketServer::NonSecureMode) {
    connect(&_server, &QWebSocketServer::newConnection, this, [this] { OnConnection(); });
    connect(&_server, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator* request) {
                const std::string origin = request->origin().toStdString();
                // An empty origin passes before the list is looked at; a web page's origin must
                // match an entry exactly, as whole text.
                const bool allowed = origin.empty() || _limits.allowedOrigins.count(origin) != 0;
                if (!allowed) _log("refused a connection from the web page " + Printable(request->origin()));
                request->setAllowed(allowed);
            });
    connect(&_expiry, &QTimer::timeout, this, [this] { Expire(); });
    // A message may outlive maxPendingAge by up to one 5 s round, which is why OnText checks the
    // age again before it delivers.
    _expiry.start(5000);
    connect(&_idleSweep, &QTimer::timeout, this, [this] { CloseIdle(); });
    // A quarter of the timeout, kept within 50 to 1000 ms: the default 120000 gives 30000 and so
    // 1000, while a timeout of 100 gives 25 and so 50.
    _idleSweep.start(static_cast<int>(std::clamp<int64_t>(_limits.idleTimeout.count() / 4, 50, 1000)));
}

Relay::~Relay() {
    for (auto& [socket, connection] : _connections) {
        // Must come before abort(), whose disconnected signal would otherwise run Drop and erase
        // from the map this loop walks.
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
    // Adds up the queues on each call, so the cost grows with the number of waiting topics.
    size_t count = 0;
    for (const auto& [topic, queue] : _pending) count += queue.size();
    return count;
}

std::string Relay::Name(const Connection& connection) const {
    return connection.socket->peerAddress().toString().toStdString() + ":" +
           std::to_string(connection.socket->peerPort());
}

void Relay::OnConnection() {
    // Takes all waiting connections, as one signal may stand for several.
    while (QWebSocket* socket = _server.nextPendingConnection()) {
        const std::string address = AddressOf(*socket);
        auto share = _perAddress.find(address);
        // Both limits are checked before anything is recorded, so a refused socket needs no Forget
        // and does not count against its address.
        if (_connections.size() >= _limits.maxConnections) {
            _log("refused a connection from " + address + ": " + std::to_string(_connections.size()) +
                 " are open");
            CloseAndDelete(socket, kCloseTryAgainLater, QStringLiteral("the bridge is full"));
            continue;
        }
        if (share != _perAddress.end() && share->second >= _limits.maxConnectionsPerAddress) {
            _log("refused a connection from " + address + ": it holds " + std::to_string(share->second));
            CloseAndDelete(socket, kCloseTryAgainLater,
                           QStringLiteral("too many connections from this address"));
            continue;
        }
        ++_perAddress[address];
        // Both caps are needed, since a message can be split over many frames that are each small
        // enough.
        socket->setMaxAllowedIncomingFrameSize(WC::kMaxFrameBytes);
        socket->setMaxAllowedIncomingMessageSize(WC::kMaxFrameBytes);
        Connection& connection = _connections[socket];
        connection.socket = socket;
        connection.address = address;
        // Starting the clock now gives a client that has sent nothing yet the full idleTimeout; a
        // zero time would make it look idle since the clock's epoch.
        connection.windowStart = connection.lastFrame = std::chrono::steady_clock::now();
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { OnText(socket, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray&) {
            // Looked up afresh for each message, because Bad may have removed the connection after
            // an earlier one.
            auto it = _connections.find(socket);
            if (it != _connections.end()) Bad(it->second, "a binary message");
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { Drop(socket); });
    }
}

void Relay::Forget(QWebSocket* socket) {
    auto it = _connections.find(socket);
    if (it == _connections.end()) return;
    for (const std::string& topic : it->second.topics) {
        auto subscribers = _subscribers.find(topic);
        if (subscribers == _subscribers.end()) continue;
        subscribers->second.erase(socket);
        // Topics without readers leave the map, so it does not grow with every topic ever
        // subscribed to.
        if (subscribers->second.empty()) _subscribers.erase(subscribers);
    }
    auto share = _perAddress.find(it->second.address);
    // An address with two connections goes to 1 and stays; at 0 its entry is removed.
    if (share != _perAddress.end() && --share->second == 0) _perAddress.erase(share);
    _connections.erase(it);
    // From here the relay no longer hears the socket, so a later close or abort cannot lead back
    // into Drop.
    socket->disconnect(this);
}

void Relay::Drop(QWebSocket* socket) {
    // A socket that is no longer in the books already has its deletion arranged by whoever called
    // Forget.
    if (!_connections.count(socket)) return;
    Forget(socket);
    socket->deleteLater();
}

bool Relay::Send(Connection& connection, const std::string& frame) {
    const auto unsent = static_cast<size_t>(std::max<qint64>(0, connection.socket->bytesToWrite()));
    // Nothing is sent in part: with the default 2097152, 2000000 unsent bytes and a frame of
    // 100000 make 2100000, so the frame is refused whole.
    if (unsent + frame.size() > _limits.maxUnsentBytes) return false;
    connection.socket->sendTextMessage(QString::fromStdString(frame));
    return true;
}

void Relay::DropBehind(QWebSocket* socket) {
    auto it = _connections.find(socket);
    if (it == _connections.end()) return;
    // Logged first, since Name needs the Connection that Forget erases.
    _log("dropped " + Name(it->second) + ": it leaves " + std::to_string(socket->bytesToWrite()) +
         " bytes unread");
    Forget(socket);
    socket->abort();  // what it did not read goes too
    socket->deleteLater();
}

void Relay::CloseIdle() {
    const auto now = std::chrono::steady_clock::now();
    // Collected first, because Forget erases from the map being walked.
    std::vector<QWebSocket*> idle;
    for (const auto& [socket, connection] : _connections) {
        if (now - connection.lastFrame >= _limits.idleTimeout) idle.push_back(socket);
    }
    for (QWebSocket* socket : idle) {
        _log("closed " + Name(_connections[socket]) + ": nothing came for " +
             std::to_string(_limits.idleTimeout.count()) + " ms");
        Forget(socket);
        CloseAndDelete(socket, QWebSocketProtocol::CloseCodeNormal, QStringLiteral("idle"));
    }
}

void Relay::Bad(Connection& connection, const std::string& why) {
    // The count is never reset while the connection lives: by default 19 bad frames are dropped,
    // and the 20th closes it.
    ++connection.badFrames;
    _log("dropped a frame from " + Name(connection) + ": " + why);
    if (connection.badFrames >= _limits.maxBadFrames) {
        _log("closed " + Name(connection) + " after " + std::to_string(connection.badFrames) + " bad frames");
        // Copied out, as Forget destroys `connection` and its socket field with it.
        QWebSocket* socket = connection.socket;
        Forget(socket);
        CloseAndDelete(socket, QWebSocketProtocol::CloseCodePolicyViolated,
                       QStringLiteral("too many bad frames"));
    }
}

void Relay::OnText(QWebSocket* socket, const QString& text) {
    auto found = _connections.find(socket);
    if (found == _connections.end()) return;
    Connection& connection = found->second;
    const auto now = std::chrono::steady_clock::now();
    // Set before the rate check, so frames dropped for their rate still keep a connection from
    // being idle; binary messages do not.
    connection.lastFrame = now;
    // A window opens with the first frame after the last one has run a second. Two windows can
    // meet, so with a limit of 50 a burst of up to 100 frames can pass around the border.
    if (now - connection.windowStart >= std::chrono::seconds(1)) {
        connection.windowStart = now;
        connection.framesInWindow = 0;
        connection.rateWarned = false;
    }
    // Frames over the limit are not parsed and do not count as bad.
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
        // Subscribing again to a topic already held is allowed at the limit; only a new topic
        // beyond it is a bad frame.
        if (!connection.topics.count(frame->topic) &&
            connection.topics.size() >= _limits.maxTopicsPerConnection)
            return Bad(connection, "more than " + std::to_string(_limits.maxTopicsPerConnection) + " topics");
        connection.topics.insert(frame->topic);
        _subscribers[frame->topic].insert(socket);
        auto pending = _pending.find(frame->topic);
        if (pending == _pending.end()) return;
        // Taken out of the map before sending, so only the first subscriber gets the waiting
        // messages, oldest first.
        std::deque<Pending> queue = std::move(pending->second);
        _pending.erase(pending);
        for (const Pending& message : queue) {
            if (now - message.at <= _limits.maxPendingAge && !Send(connection, message.frame))
                return DropBehind(socket);
        }
        return;
    }
    // "pub": relayed as the frame the protocol defines, whatever else the sender put in it.
    const std::string out = WC::SerializeFrame({frame->topic, "pub", frame->payload, frame->silent});
    auto subscribers = _subscribers.find(frame->topic);
    if (subscribers != _subscribers.end() && !subscribers->second.empty()) {
        // Collected first, because DropBehind erases from the set being walked and may remove the
        // topic's whole entry. The sender itself can be among them if it subscribes to the topic,
        // so `connection` is not used afterwards.
        std::vector<QWebSocket*> behind;
        for (QWebSocket* subscriber : subscribers->second) {
            auto reader = _connections.find(subscriber);
            if (reader != _connections.end() && !Send(reader->second, out)) behind.push_back(subscriber);
        }
        for (QWebSocket* subscriber : behind) DropBehind(subscriber);
        return;
    }
    // Creates an empty queue for a new topic, which the refusal below has to remove again.
    std::deque<Pending>& queue = _pending[frame->topic];
    // A full topic gives up one message and takes one, so it stays at 16 by default and the total
    // need not be checked.
    if (queue.size() >= _limits.maxPendingPerTopic) {
        _log("a topic holds " + std::to_string(queue.size()) +
             " undelivered messages; the oldest is dropped");
        queue.pop_front();
    } else if (PendingCount() >= _limits.maxPendingTotal) {
        _log("the bridge holds " + std::to_string(_limits.maxPendingTotal) +
             " undelivered messages; this one is dropped");
        if (queue.empty()) _pending.erase(frame->topic);
        return;
    }
    queue.push_back({out, now});
}

void Relay::Expire() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = _pending.begin(); it != _pending.end();) {
        auto& queue = it->second;
        while (!queue.empty() && now - queue.front().at > _limits.maxPendingAge) queue.pop_front();
        it = queue.empty() ? _pending.erase(it) : std::next(it);
    }
}

}  // namespace Bridge
