// chesspuzzle-bridge: the desktop's WalletConnect (version 1) bridge. The game and the wallet
// program meet here and exchange encrypted messages by topic; the bridge sees only ciphertext.
#include <QCoreApplication>
#include <QHostAddress>

#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/bridge/Relay.h"

// Exits with 2 when the address is not valid and 1 when listening fails; otherwise the event
// loop's result is returned.
int main(int argc, char** argv) {
    CLI::App cli{"chesspuzzle-bridge: relays WalletConnect messages between the game and a wallet app"};
    int port = 5001;
    std::string listen = "127.0.0.1";
    cli.add_option("--port", port, "Port to listen on (0: any free port, printed at start)")
        ->check(CLI::Range(0, 65535));
    cli.add_option("--listen", listen, "Address to listen on (default: loopback only)");
    CLI11_PARSE(cli, argc, argv);

    // Created before the relay, whose timer and sockets depend on it.
    QCoreApplication app(argc, argv);
    QHostAddress address;
    // Only literal addresses parse, since no name lookup is done: "localhost" is refused.
    if (!address.setAddress(QString::fromStdString(listen))) {
        std::cerr << "chesspuzzle-bridge: --listen " << listen << " is not an IP address\n";
        return 2;
    }
    Bridge::Relay relay(Bridge::Limits{},
                        [](const std::string& line) { std::cerr << "[bridge] " << line << std::endl; });
    std::string error;
    if (!relay.Listen(address, static_cast<quint16>(port), error)) {
        std::cerr << "chesspuzzle-bridge: cannot listen on " << listen << ":" << port << ": " << error
                  << std::endl;
        return 1;
    }
    const std::string host =
        address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + listen + "]" : listen;
    // Prints the port actually bound, which differs from the requested one when that was 0. The
    // flush lets a program reading a pipe see the line at once.
    std::cout << "chesspuzzle-bridge listening on ws://" << host << ":" << relay.Port() << std::endl;
    return QCoreApplication::exec();
}
