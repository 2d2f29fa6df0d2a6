/*
 * Sets up the game's WalletConnect client and, when asked to, a bridge process on this machine for
 * it to talk through. The constructor settles the bridge address first, from a default, the
 * scene's "walletConnect" values and the options, then starts the local bridge, which may replace
 * that address, and only then builds the client and registers it with the platform. A saved
 * session is resumed later, once the game reports itself loaded. The destructor undoes this in
 * reverse: the client goes first, then the bridge.
 */
#include "app/WalletLink.h"

#include <QHostAddress>
#include <QProcess>
#include <QUrl>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "framework/TorvanCommon.h"
#include "platform/WalletConnect.h"
#include "platform/walletconnect/Client.h"
#include "runtime/Resources.h"

namespace App {

namespace {

void Log(const std::string& line, Torvan::LogLevel level = Torvan::LogLevel::Info) {
    Torvan::Debug::Log("[WalletLink] " + line, level);
}

}  // namespace

bool IsLocalBridge(const std::string& bridge, std::string& host, int& port) {
    const QUrl url(QString::fromStdString(bridge), QUrl::StrictMode);
    if (!url.isValid() || url.port() <= 0) return false;
    const QString name = url.host();
    QHostAddress address;
    const bool loopback =
        name == QStringLiteral("localhost") || (address.setAddress(name) && address.isLoopback());
    if (!loopback) return false;
    host = name == QStringLiteral("localhost") ? std::string("127.0.0.1") : name.toStdString();
    port = url.port();
    return true;
}

WalletLink::WalletLink(WalletLinkOptions options) {
    const nlohmann::json* values = Runtime::Resources::Find("walletConnect");
    const nlohmann::json none = nlohmann::json::object();
    const nlohmann::json& v = values ? *values : none;
    const std::string area = "[WalletLink] scene";
    _bridge = "ws://127.0.0.1:5001";
    Runtime::ReadValueOrWarn(v, "bridge", _bridge, area);
    if (!options.bridge.empty()) _bridge = options.bridge;
    bool startLocalBridge = true;
    Runtime::ReadValueOrWarn(v, "startLocalBridge", startLocalBridge, area);

    if (options.embeddedBackend && startLocalBridge) {
        std::string host;
        int port = 0;
        if (IsLocalBridge(_bridge, host, port)) {
            // Port 0 lets a private bridge take a free port, so it does not compete for the
            // configured one; StartLocalBridge then reads the real address back into _bridge.
            StartLocalBridge(options.programDir + "/chesspuzzle-bridge", host,
                             options.privateBridge ? 0 : port);
        } else {
            Log("the bridge " + _bridge + " is not on this machine; no bridge is started");
        }
    }

    Platform::WalletConnect::Client::Options client;
    // Must come after StartLocalBridge, which may have changed _bridge to the port actually taken.
    client.bridge = _bridge;
    Runtime::ReadValueOrWarn(v, "registryUrl", client.registryUrl, area);
    client.clientMeta.name = "Chess Puzzle";
    Runtime::ReadValueOrWarn(v, "clientName", client.clientMeta.name, area);
    Runtime::ReadValueOrWarn(v, "clientUrl", client.clientMeta.url, area);
    Runtime::ReadValueOrWarn(v, "clientDescription", client.clientMeta.description, area);
    Runtime::ReadValueOrWarn(v, "clientIcons", client.clientMeta.icons, area);
    double handshakeSeconds = 120, requestSeconds = 60;
    Runtime::ReadValueOrWarn(v, "handshakeTimeoutSeconds", handshakeSeconds, area);
    Runtime::ReadValueOrWarn(v, "requestTimeoutSeconds", requestSeconds, area);
    // Clamped to between one second and one hour before the conversion, so the milliseconds fit an
    // int: 120 gives 120000, 0 gives 1000 and 9999 gives 3600000.
    client.handshakeTimeoutMs = static_cast<int>(std::clamp(handshakeSeconds, 1.0, 3600.0) * 1000);
    client.requestTimeoutMs = static_cast<int>(std::clamp(requestSeconds, 1.0, 3600.0) * 1000);
    client.store = []() -> Platform::KeyValueStore& { return Torvan::LocalStore::Get(); };
    client.openWallet = Platform::WalletConnect::DesktopWalletOpener(
        options.programDir + "/chesspuzzle-wallet", options.walletArgs);
    _client = std::make_shared<Platform::WalletConnect::Client>(std::move(client));
    Platform::SetWalletConnect(_client);

    // Every controller listens once loading has completed, so the resumed session's connected
    // event reaches the NFT link controller.
    std::weak_ptr<Platform::WalletConnect::Client> weak = _client;
    // The callback holds the client weakly, so it neither keeps it alive after this object is gone
    // nor touches a destroyed one.
    Torvan::TorvanCommon::GetGameLoaded([weak](bool loaded) {
        auto client = weak.lock();
        if (!loaded || !client || !client->HasSavedSession()) return;
        client->ResumeSavedSession();
    });
}

void WalletLink::StartLocalBridge(const std::string& program, const std::string& host, int port) {
    _bridgeProcess = std::make_unique<QProcess>();
    // Its own pipes, read into the game's log: a bridge must not hold the game's standard
    // streams open. It also ends with the game, even one that was killed.
    _bridgeProcess->setProcessChannelMode(QProcess::SeparateChannels);
    // Read before the fork, so the child can tell whether its parent is still the game; once
    // reparented, it would wait for a death signal that never comes.
    const pid_t game = ::getpid();
    _bridgeProcess->setChildProcessModifier([game] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != game) ::_exit(1);  // the game ended before the line above took effect
    });
    QProcess* process = _bridgeProcess.get();
    auto pending = std::make_shared<std::string>();
    // Output arrives in arbitrary pieces: `pending` keeps an unfinished line until its end comes.
    // A logged line is cut to 1024 bytes, but the whole line is removed from the buffer.
    QObject::connect(process, &QProcess::readyReadStandardError, [process, pending] {
        const QByteArray bytes = process->readAllStandardError();
        pending->append(bytes.constData(), static_cast<size_t>(bytes.size()));
        size_t newline = 0;
        while ((newline = pending->find('\n')) != std::string::npos) {
            const std::string line = pending->substr(0, std::min<size_t>(newline, 1024));
            pending->erase(0, newline + 1);
            if (!line.empty()) Log(line);
        }
        if (pending->size() > 4096) pending->clear();  // no line end in sight: not a log line
    });
    _bridgeProcess->setProgram(QString::fromStdString(program));
    _bridgeProcess->setArguments({QStringLiteral("--listen"), QString::fromStdString(host),
                                  QStringLiteral("--port"), QString::number(port)});
    // Connected before start(), so that a bridge that ends at once is still reported.
    QObject::connect(_bridgeProcess.get(), &QProcess::finished, [this](int code, QProcess::ExitStatus) {
        // A bridge that ends at once most often found its port taken: another game's bridge
        // (which serves this game as well), or another program.
        Log("chesspuzzle-bridge ended with code " + std::to_string(code) +
                "; wallet links use whatever bridge listens at " + _bridge,
            Torvan::LogLevel::Info);
    });
    _bridgeProcess->start();
    if (!_bridgeProcess->waitForStarted(5000)) {
        Log("chesspuzzle-bridge did not start (" + _bridgeProcess->errorString().toStdString() +
                "); linking a wallet needs a bridge at " + _bridge,
            Torvan::LogLevel::Warning);
        // Leaves the destructor no process to stop; _bridge keeps the configured address for the
        // client to try.
        _bridgeProcess.reset();
        return;
    }
    if (port == 0) {
        // Its first line names the port it took: "chesspuzzle-bridge listening on ws://HOST:PORT".
        const std::string prefix = "chesspuzzle-bridge listening on ";
        std::string line;
        // Waits at most 50 times 100 ms, about five seconds, for a complete line on standard
        // output.
        for (int wait = 0; wait < 50 && !_bridgeProcess->canReadLine(); ++wait)
            _bridgeProcess->waitForReadyRead(100);
        if (_bridgeProcess->canReadLine()) line = _bridgeProcess->readLine(256).trimmed().toStdString();
        // Anything but the expected opening, including an empty line after the wait runs out,
        // leaves _bridge unchanged and the process running.
        if (line.rfind(prefix, 0) != 0) {
            Log("chesspuzzle-bridge did not say where it listens; linking a wallet needs a bridge at " +
                    _bridge,
                Torvan::LogLevel::Warning);
            return;
        }
        _bridge = line.substr(prefix.size());
    }
    Log("started chesspuzzle-bridge for " + _bridge);
}

WalletLink::~WalletLink() {
    // Unregisters only its own client, so one that was set in the meantime stays in place.
    if (Platform::GetWalletConnect() == _client.get()) Platform::SetWalletConnect(nullptr);
    _client.reset();
    if (_bridgeProcess && _bridgeProcess->state() != QProcess::NotRunning) {
        // Drops the handlers first, so that this deliberate stop is not logged as a bridge that
        // ended by itself and no handler uses the object while it is being destroyed.
        _bridgeProcess->disconnect();
        _bridgeProcess->terminate();
        // The bridge gets three seconds to end on the polite request before it is killed.
        if (!_bridgeProcess->waitForFinished(3000)) {
            _bridgeProcess->kill();
            _bridgeProcess->waitForFinished(1000);
        }
    }
}

}  // namespace App
