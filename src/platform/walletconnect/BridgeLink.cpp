/*
 * Keeps one WebSocket to a bridge going and moves frames over it. Subscribe and Publish go through
 * EnsureConnecting, which starts Connect unless a socket or a retry is already pending;
 * OnConnected then sends the topics and the queue, and OnLost arms the retry timer. _topics and
 * _queue do not belong to a single socket, so both carry over to the next connection. _wanted says
 * whether the link should exist at all, _open whether frames can go out now.
 */
#include "platform/walletconnect/BridgeLink.h"

#include <QUrl>
#include <QWebSocket>

#include <algorithm>

namespace Platform::WalletConnect {

BridgeLink::BridgeLink(Options options, Log log, QObject* parent)
    : QObject(parent), _options(options), _log(std::move(log)) {
    _retry.setSingleShot(true);
    connect(&_retry, &QTimer::timeout, this, [this] { Connect(); });
    _openTimeout.setSingleShot(true);
    connect(&_openTimeout, &QTimer::timeout, this, [this] {
        // Going through OnLost gives a stalled handshake the same cleanup and backoff as a refused
        // connection.
        if (!_open && _socket) OnLost("the bridge did not complete the connection in time");
    });
    _keepAlive.setSingleShot(true);
    connect(&_keepAlive, &QTimer::timeout, this, [this] {
        // SendNow restarts this single-shot timer, so the repeats go on while a topic remains. One
        // topic is enough to break the silence.
        if (_open && !_topics.empty()) SendNow({*_topics.begin(), "sub", "", true});
    });
}

BridgeLink::~BridgeLink() {
    if (_socket) {
        // Detached first, so that abort() cannot signal into a half-destroyed object.
        _socket->disconnect(this);
        _socket->abort();
    }
}

bool BridgeLink::SetBridge(const std::string& bridge) {
    std::optional<std::string> url = BridgeSocketUrl(bridge);
    if (!url) return false;
    if (*url == _socketUrl) return true;
    _bridge = bridge;
    _socketUrl = *url;
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
        _socket.reset();
        _open = false;
    }
    // The backoff belonged to the old address; the new one starts from the shortest wait.
    _retryMs = 0;
    if (_wanted) Connect();
    return true;
}

void BridgeLink::Subscribe(const std::string& topic) {
    _topics.insert(topic);
    if (_open) SendNow({topic, "sub", "", true});
    EnsureConnecting();
}

void BridgeLink::Unsubscribe(const std::string& topic) {
    _topics.erase(topic);
}

void BridgeLink::Publish(const std::string& topic, const std::string& payload, bool silent) {
    BridgeFrame frame{topic, "pub", payload, silent};
    if (_open) {
        SendNow(frame);
        return;
    }
    // With the default limit of 64, a 65th waiting frame pushes out the first.
    if (_queue.size() >= _options.maxQueuedFrames) {
        _log(true, "[WalletConnect] the bridge is unreachable and " + std::to_string(_queue.size()) +
                       " messages wait; the oldest is dropped");
        _queue.pop_front();
    }
    _queue.push_back(std::move(frame));
    EnsureConnecting();
}

void BridgeLink::Flush() {
    if (_socket) _socket->flush();
}

void BridgeLink::Close() {
    _wanted = false;
    _retry.stop();
    _openTimeout.stop();
    _keepAlive.stop();
    _queue.clear();
    if (_socket) {
        _socket->disconnect(this);
        _socket->close();
        // Close may be reached from onMessage, inside one of the socket's own signals, so the
        // deletion waits for the event loop. _topics stay, and the next connection subscribes them
        // again.
        _socket.release()->deleteLater();
    }
    _open = false;
}

void BridgeLink::EnsureConnecting() {
    _wanted = true;
    // A running retry timer is left alone, so publishing to a bridge that is down does not cut the
    // backoff short.
    if (_socket || _retry.isActive() || _socketUrl.empty()) return;
    Connect();
}

void BridgeLink::Connect() {
    if (!_wanted || _socketUrl.empty()) return;
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
        _socket.release()->deleteLater();
    }
    _open = false;
    _socket = std::make_unique<QWebSocket>();
    _socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
    _socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    connect(_socket.get(), &QWebSocket::connected, this, [this] { OnConnected(); });
    connect(_socket.get(), &QWebSocket::disconnected, this,
            [this] { OnLost(_socket ? _socket->errorString().toStdString() : std::string("closed")); });
    connect(_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
                OnLost(_socket ? _socket->errorString().toStdString() : std::string("error"));
            });
    connect(_socket.get(), &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { OnText(text); });
    connect(_socket.get(), &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
        _log(true, "[WalletConnect] the bridge sent " + std::to_string(bytes.size()) +
                       " bytes of binary data; dropped");
    });
    _openTimeout.start(_options.openTimeoutMs);
    _socket->open(QUrl(QString::fromStdString(_socketUrl)));
}

void BridgeLink::OnConnected() {
    _openTimeout.stop();
    _open = true;
    _retryMs = 0;
    _log(false, "[WalletConnect] connected to the bridge " + _bridge);
    // Topics go out before the queued frames, so the answer to a queued request finds its topic
    // subscribed.
    for (const std::string& topic : _topics) SendNow({topic, "sub", "", true});
    std::deque<BridgeFrame> queued;
    queued.swap(_queue);
    for (const BridgeFrame& frame : queued) SendNow(frame);
    if (onOpen) onOpen();
}

void BridgeLink::OnLost(const std::string& why) {
    // A failure can be signalled both as an error and as a disconnect; the first call releases
    // _socket, so a second would end here and not double the wait again.
    if (!_socket) return;
    _openTimeout.stop();
    _keepAlive.stop();
    const bool wasOpen = _open;
    _open = false;
    _socket->disconnect(this);
    _socket->abort();
    _socket.release()->deleteLater();
    if (!_wanted) return;
    // With the default options the waits run 500, 1000, 2000, 4000, 8000 and then 15000 ms, since
    // 16000 is over the ceiling. OnConnected sets the value back to 0.
    _retryMs = _retryMs == 0 ? _options.firstRetryMs : std::min(_retryMs * 2, _options.maxRetryMs);
    _log(!wasOpen, "[WalletConnect] " +
                       std::string(wasOpen ? "lost the bridge " : "cannot reach the bridge ") + _bridge +
                       " (" + why + "); trying again in " + std::to_string(_retryMs) + " ms");
    _retry.start(_retryMs);
}

void BridgeLink::OnText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::string error;
    std::optional<BridgeFrame> frame = ParseFrame(std::string_view(utf8.constData(), utf8.size()), error);
    if (!frame) {
        _log(true, "[WalletConnect] dropped a bridge frame: " + error);
        return;
    }
    if (frame->type != "pub") return;  // the bridge's own acknowledgements
    if (_topics.count(frame->topic) == 0) {
        _log(true, "[WalletConnect] dropped a message for a topic we did not subscribe");
        return;
    }
    // Acknowledged before the handler runs, because the handler may close the link or point it
    // elsewhere.
    SendNow({frame->topic, "ack", "", true});
    if (onMessage) onMessage(*frame);
}

void BridgeLink::SendNow(const BridgeFrame& frame) {
    if (!_socket) return;
    _socket->sendTextMessage(QString::fromStdString(SerializeFrame(frame)));
    _keepAlive.start(_options.keepAliveMs);
}

}  // namespace Platform::WalletConnect
