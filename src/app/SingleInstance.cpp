/*
 * Lets one process own a data folder through a lock file, and carries a link from a later process
 * to that owner over a local socket. The constructor settles the socket path and the lock; the
 * caller then goes on with HandOver in the later process or Listen in the owner. HandOver writes
 * the link and a newline and blocks until a reply comes; OnConnection, run by the owner's event
 * loop, collects the text up to the newline, replies and calls the callback. Both sides derive the
 * socket's name from the data folder, so they must be given the same one, and both compare user
 * ids before any link text passes.
 */
#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "framework/Debug.h"
#include "platform/RuntimeFolder.h"

namespace App {

namespace {
constexpr const char* kTag = "[App] ";

void Log(const std::string& text, Torvan::LogLevel level) {
    Torvan::Debug::Log(kTag + text, level);
}

// The user id of the process at the other end of a connected local socket; -1 when unknown.
int64_t PeerUid(qintptr descriptor) {
    // The kernel supplies these credentials, so the peer cannot state its own. The wider signed
    // return type keeps -1 apart from every real user id.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (descriptor < 0 ||
        ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return -1;
    return peer.uid;
}

// An unknown peer gives -1, which matches no effective user id, so it is treated as another user.
bool SameUser(qintptr descriptor) {
    return PeerUid(descriptor) == static_cast<int64_t>(::geteuid());
}
}  // namespace

SingleInstance::SingleInstance(const std::string& dataFolder, const std::string& socketFolder) {
    // With no data folder there is neither lock nor socket name: _secondary stays false and Listen
    // returns false without an error text.
    if (dataFolder.empty()) return;
    std::string folder = socketFolder;
    if (folder.empty()) folder = Platform::PrivateRuntimeFolder(_folderError);
    // The socket is named after the data folder (its path, hashed, fits a socket name).
    const QByteArray key =
        QCryptographicHash::hash(QDir(QString::fromStdString(dataFolder)).absolutePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    // The name is 12 fixed characters and 24 of the hash, 36 in all, however long the data
    // folder's path is. Without a socket folder the name stays empty, but the lock below is still
    // taken.
    if (!folder.empty()) _serverName = folder + "/chesspuzzle-" + key.toStdString();
    // The lock decides who is first, also when two start at once; a lock left by a process that
    // died is taken over.
    _lock = std::make_unique<QLockFile>(QString::fromStdString(dataFolder) + "/instance.lock");
    // Zero turns off expiry by age, so a game that runs for hours keeps its lock.
    _lock->setStaleLockTime(0);
    _secondary = !_lock->tryLock(0);
}

SingleInstance::~SingleInstance() {
    // Listening ends before _onLink is destroyed; the server object itself goes later, as a child
    // of this QObject.
    if (_server) _server->close();
}

bool SingleInstance::AcceptableLink(const std::string& link) {
    if (link.size() > static_cast<std::size_t>(kMaxLinkBytes)) return false;
    const std::string scheme = kScheme;
    if (link.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(link[i])) != scheme[i]) return false;
    }
    // A newline inside a link would end it early on the socket, so control characters are refused.
    // Bytes from 0x80 up pass, which admits UTF-8.
    for (unsigned char c : link) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

bool SingleInstance::HandOver(const std::string& link, std::string& error) {
    if (!link.empty() && !AcceptableLink(link)) {
        error = "the running game takes only chesspuzzle:// links of at most " +
                std::to_string(kMaxLinkBytes) + " bytes";
        return false;
    }
    if (_serverName.empty()) {
        error = "links cannot be handed over: " + _folderError;
        return false;
    }
    // The first process may still be starting: try for a few seconds.
    QDeadlineTimer deadline(10000);
    QLocalSocket socket;
    // The deadline is read after a failed attempt, so at least one is made and the last may run a
    // little past it.
    while (true) {
        socket.connectToServer(QString::fromStdString(_serverName));
        if (socket.waitForConnected(500)) break;
        if (deadline.hasExpired()) {
            error = "the running game does not answer";
            return false;
        }
        QThread::msleep(100);
    }
    if (!SameUser(socket.socketDescriptor())) {
        error = "the socket " + _serverName + " belongs to another user; the link is not handed to it";
        return false;
    }
    socket.write(QByteArray::fromStdString(link + "\n"));
    if (!socket.waitForBytesWritten(3000)) {
        error = "the link could not be handed to the running game";
        return false;
    }
    // The first process answers once it took the line.
    if (!socket.waitForReadyRead(5000) || !socket.readAll().startsWith("ok")) {
        // Both silence and a "refused" reply end here.
        error = "the running game did not take the link";
        return false;
    }
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Listen(std::function<void(const std::string&)> onLink, std::string& error) {
    // A process without the lock must not go on: removeServer below would take the name from the
    // running owner.
    if (_secondary) return false;
    if (_serverName.empty()) {
        if (!_folderError.empty())
            error = "links opened while the game runs cannot reach it: " + _folderError;
        return false;
    }
    _onLink = std::move(onLink);
    // A socket left by a process that died would keep the name taken; the lock says it is ours.
    QLocalServer::removeServer(QString::fromStdString(_serverName));
    _server = new QLocalServer(this);
    // This must precede listen, which creates the socket with these access rights.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(QString::fromStdString(_serverName))) {
        error = "links opened while the game runs cannot reach it: " + _server->errorString().toStdString();
        return false;
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
    return true;
}

void SingleInstance::OnConnection() {
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!SameUser(socket->socketDescriptor())) {
            Log("a process of another user (uid " + std::to_string(PeerUid(socket->socketDescriptor())) +
                    ") tried to hand over a link; refused",
                Torvan::LogLevel::Warning);
            socket->abort();
            continue;
        }
        // A link may arrive in several pieces; the buffer is held by the lambda and lives as long
        // as the socket's connection to it.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0) {
                // Caps what a peer can pile up without a newline: 4096 bytes still wait for more,
                // 4097 are refused.
                if (buffer->size() > kMaxLinkBytes) {
                    Log("a link handed over is longer than " + std::to_string(kMaxLinkBytes) +
                            " bytes; refused",
                        Torvan::LogLevel::Warning);
                    socket->abort();
                }
                return;
            }
            const std::string link = buffer->left(end).toStdString();
            buffer->clear();
            if (!link.empty() && !AcceptableLink(link)) {
                Log("a handed-over text is not a chesspuzzle:// link; refused", Torvan::LogLevel::Warning);
                socket->write("refused\n");
            } else {
                socket->write("ok\n");
                // An empty line, from a second start without a link, is answered with ok but
                // raises no callback.
                if (!link.empty() && _onLink) _onLink(link);
            }
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

}  // namespace App
