#pragma once
// One game per data folder: the first process to start on a data folder is the game; a second one
// (started by a link opened while the game runs, for example `xdg-open chesspuzzle://...`) hands
// its link to the first over a local socket and exits. The first raises the platform's
// link-activated event with each link it is handed.
//
// The socket lives in the user's private runtime folder (see platform/RuntimeFolder.h), where
// no other user can put a socket of their own first, and each side checks that the other runs as
// the same user. What comes over it is still outside input: a link is at most kMaxLinkBytes, one
// line, of the chesspuzzle:// scheme; anything else is refused and logged.
#include <QLockFile>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace App {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLinkBytes = 4096;
    static constexpr const char* kScheme = "chesspuzzle://";

    // `dataFolder`: the folder the instance owns (empty: no single-instance rule). `socketFolder`:
    // where the socket goes (empty: the user's private runtime folder).
    explicit SingleInstance(const std::string& dataFolder, const std::string& socketFolder = {});
    ~SingleInstance() override;

    // True when another process owns the data folder: then `link` (may be empty) was handed to it,
    // or `error` says why it could not be.
    bool AnotherIsRunning() const { return _secondary; }
    bool HandOver(const std::string& link, std::string& error);
    // The primary: starts listening; links handed over go to `onLink` (on the main thread).
    bool Listen(std::function<void(const std::string&)> onLink, std::string& error);

    // Whether a text handed over is a link this game takes.
    static bool AcceptableLink(const std::string& link);

    // The socket's path (empty when there is no private folder for it).
    const std::string& SocketPath() const { return _serverName; }

private:
    void OnConnection();

    std::string _serverName;
    std::string _folderError;  // why there is no socket path
    std::unique_ptr<QLockFile> _lock;
    bool _secondary = false;
    QLocalServer* _server = nullptr;
    std::function<void(const std::string&)> _onLink;
};

}  // namespace App
