// chesspuzzle-bridge: the desktop's WalletConnect (version 1) bridge. The game and the wallet
// program meet here and exchange encrypted messages by topic; the bridge sees only ciphertext.
#include <QCoreApplication>
#include <QHostAddress>

#include <CLI/CLI.hpp>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "tools/bridge/Relay.h"

int main(int argc, char** argv) {
    CLI::App cli{"chesspuzzle-bridge: relays WalletConnect messages between the game and a wallet app"};
    int port = 5001;
    std::string listen = "127.0.0.1";
    // The range check is what lets the later cast to quint16 keep the value.
    cli.add_option("--port", port, "Port to listen on (0: any free port, printed at start)")
        ->check(CLI::Range(0, 65535));
    cli.add_option("--listen", listen, "Address to listen on (default: loopback only)");
    Bridge::Limits limits;
    cli.add_option("--max-connections", limits.maxConnections, "Connections open at once, in all")
        ->check(CLI::Range(1, 100000));
    cli.add_option("--max-connections-per-address", limits.maxConnectionsPerAddress,
                   "Connections open at once from one client address")
        ->check(CLI::Range(1, 100000));
    // Starts from the default in Limits, so leaving the option out keeps 120 s.
    double idleSeconds = std::chrono::duration<double>(limits.idleTimeout).count();
    cli.add_option("--idle-timeout", idleSeconds,
                   "Seconds without a frame after which a connection is closed")
        ->check(CLI::Range(0.1, 86400.0));
    std::vector<std::string> origins;
    cli.add_option("--allow-origin", origins,
                   "A web page origin (https://example.org) that may connect; repeat it. Clients that send "
                   "no Origin (not browsers) may always connect");
    // Returns from main itself after --help or a wrong option, so nothing below runs then.
    CLI11_PARSE(cli, argc, argv);
    // Fractions of a millisecond are cut off; the smallest value allowed, 0.1, still gives 100 ms
    // and not zero.
    limits.idleTimeout = std::chrono::milliseconds(static_cast<int64_t>(idleSeconds * 1000));
    limits.allowedOrigins.insert(origins.begin(), origins.end());

    // Must exist before the relay, whose timers and sockets need it, and is destroyed after it.
    QCoreApplication app(argc, argv);
    QHostAddress address;
    // Takes only a literal IP address and looks up no host name; status 2 marks wrong usage, 1 a
    // failure to listen.
    if (!address.setAddress(QString::fromStdString(listen))) {
        std::cerr << "chesspuzzle-bridge: --listen " << listen << " is not an IP address\n";
        return 2;
    }
    Bridge::Relay relay(limits,
                        [](const std::string& line) { std::cerr << "[bridge] " << line << std::endl; });
    std::string error;
    if (!relay.Listen(address, static_cast<quint16>(port), error)) {
        std::cerr << "chesspuzzle-bridge: cannot listen on " << listen << ":" << port << ": " << error
                  << std::endl;
        return 1;
    }
    // An IPv6 address needs brackets in a URL, or its colons would run into the one before the
    // port.
    const std::string host =
        address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + listen + "]" : listen;
    // Asks the relay for the port, since with --port 0 the system has picked it; std::endl flushes
    // the line before the event loop takes over.
    std::cout << "chesspuzzle-bridge listening on ws://" << host << ":" << relay.Port() << std::endl;
    return QCoreApplication::exec();
}
