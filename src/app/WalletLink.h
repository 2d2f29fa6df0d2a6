#pragma once
// The game's WalletConnect link on the desktop: installs the platform's WalletConnect client
// (bridge address, registry and the game's own description from the "walletConnect" values of
// assets/scene.json, the bridge overridable on the command line), opens wallet apps by starting
// the chesspuzzle-wallet program beside the game, and, when the game runs its embedded backend
// and the bridge is on this machine, runs chesspuzzle-bridge as a child for as long as the game
// runs. A saved session is resumed once loading has completed, when every controller listens.
#include <memory>
#include <string>
#include <vector>

class QProcess;

namespace Platform::WalletConnect {
class Client;
}

namespace App {

struct WalletLinkOptions {
    std::string bridge;                   // empty: the scene value
    std::vector<std::string> walletArgs;  // the wallet program's arguments (its link comes on standard input)
    bool embeddedBackend = false;
    std::string programDir;  // where the wallet and bridge programs are (the game's own folder)
    // Runs the local bridge on a free port of the bridge's host instead of the configured one, and
    // links through it: a run that must not share a bridge with other games (a scenario).
    bool privateBridge = false;
};

class WalletLink {
public:
    explicit WalletLink(WalletLinkOptions options);
    ~WalletLink();  // uninstalls the client, stops the bridge it started
    WalletLink(const WalletLink&) = delete;
    WalletLink& operator=(const WalletLink&) = delete;

    const std::string& Bridge() const { return _bridge; }
    bool RunsBridge() const { return _bridgeProcess != nullptr; }

private:
    // Starts the bridge program; with port 0 it picks a free one, and _bridge becomes its address.
    void StartLocalBridge(const std::string& program, const std::string& host, int port);

    std::string _bridge;
    std::shared_ptr<Platform::WalletConnect::Client> _client;
    std::unique_ptr<QProcess> _bridgeProcess;
};

// Whether a bridge address names this machine (127.0.0.0/8, ::1 or localhost) with a port.
bool IsLocalBridge(const std::string& bridge, std::string& host, int& port);

}  // namespace App
