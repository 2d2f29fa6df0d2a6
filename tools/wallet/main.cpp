// chesspuzzle-wallet: the desktop's wallet app. The game opens it with a `wc:` link, as a
// phone opens the wallet app; it joins the bridge, shows the game's connection request and
// signature requests, and answers them with the account whose key it holds.
//
// The link holds the session's key, so it comes as the first line on standard input, never on
// the command line (which every user of the machine can read in /proc).
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <poll.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/eth/Eth.h"
#include "tools/wallet/KeyFile.h"
#include "tools/wallet/WalletPeer.h"
#include "tools/wallet/WalletWindow.h"

namespace WC = Platform::WalletConnect;

namespace {

// One line for whoever watches the program (a test reads these).
void Say(const std::string& line) {
    std::cout << line << std::endl;
}

// Takes the key with or without one leading "0x" and returns its raw bytes: 66 characters with the
// prefix leave 64 digits, which decode to 32 bytes, while 63 digits give nullopt. The length is
// tested before decoding, and a value from which no address can be derived is refused too, so
// callers need no further check of the key.
std::optional<std::string> KeyFromHex(std::string text) {
    if (text.rfind("0x", 0) == 0) text = text.substr(2);
    std::optional<std::string> key = text.size() == 64 ? WC::FromHex(text) : std::nullopt;
    if (!key || Torvan::Eth::AddressFromPrivateKey(*key).empty()) return std::nullopt;
    return key;
}

struct Options {
    std::string approve;          // approve at once with the held key, whose address this must be
    std::string keyHex;           // hold this key instead of the key file's
    std::string signAsHex;        // sign with this key instead (a forged signature, for tests)
    std::string dataDir;          // folder of the key file
    std::string commandLineLink;  // refused: a link on the command line shows its key to all
    bool reject = false;
    bool noAnswer = false;
    bool headless = false;
};

// Reads the command line into `options`; an exit code when the program ends here.
std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
    CLI::App cli{
        "chesspuzzle-wallet: the desktop wallet app that the game opens with a wc: link, given as the "
        "first line on standard input"};
    cli.add_option("link", options.commandLineLink,
                   "Not taken: the link holds the session's key, which a command line shows to every "
                   "user of this machine; give it on standard input");
    cli.add_option("--approve", options.approve,
                   "Approve the request at once with the held key whose address this is");
    cli.add_option("--key", options.keyHex,
                   "Hold this private key (64 hex digits) instead of the one in the key file");
    cli.add_flag("--reject", options.reject, "Reject the request at once");
    cli.add_flag("--no-answer", options.noAnswer, "Read the request and never answer it");
    cli.add_option("--sign-as", options.signAsHex,
                   "Sign with this private key instead of the approved account's");
    cli.add_flag("--headless", options.headless,
                 "No window: answer by the switches above, or by commands on standard input after the link");
    cli.add_option("--data-dir", options.dataDir,
                   "Folder of the key file (default: the user's application data folder)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    const int answers = static_cast<int>(!options.approve.empty()) + static_cast<int>(options.reject) +
                        static_cast<int>(options.noAnswer);
    if (answers > 1) {
        std::cerr << "chesspuzzle-wallet: give at most one of --approve, --reject and --no-answer\n";
        return 2;
    }
    return std::nullopt;
}

// The first line on standard input, read a byte at a time so that the commands after it stay
// for the headless command reader. Waits for a person at a terminal; from a pipe or a file the
// line is there at once, and the wait is bounded.
std::optional<std::string> ReadLinkLine(std::string& error) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    if (terminal) std::cerr << "The wc: link: " << std::flush;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string line;
    for (;;) {
        if (!terminal) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (left <= 0 || ::poll(&input, 1, static_cast<int>(left)) == 0) {
                error = "no link on standard input";
                return std::nullopt;
            }
        }
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || c == '\n') break;
        if (line.size() > 4096) {
            error = "the first line on standard input is too long for a link";
            return std::nullopt;
        }
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        error = "no link on standard input";
        return std::nullopt;
    }
    return line;
}

struct Keys {
    std::string key;      // the held account's
    std::string signKey;  // what signs (the held key unless --sign-as)
    std::string address;
};

// The held key (from --key or the key file) and the signing key; empty with the reason and the
// exit code when there is none.
std::optional<Keys> LoadKeys(Options& options, std::string& error, int& code) {
    Keys keys;
    code = 2;
    if (!options.keyHex.empty()) {
        std::optional<std::string> given = KeyFromHex(options.keyHex);
        if (!given) {
            error = "--key is not a private key (64 hex digits)";
            return std::nullopt;
        }
        keys.key = *given;
    } else {
        code = 1;
        if (options.dataDir.empty())
            options.dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
        if (options.dataDir.empty() || !QDir().mkpath(QString::fromStdString(options.dataDir))) {
            error = "no folder for the key file";
            return std::nullopt;
        }
        keys.key = Wallet::LoadOrCreateKey(options.dataDir + "/wallet-key", error);
        if (keys.key.empty()) return std::nullopt;
        code = 2;
    }
    keys.address = Torvan::Eth::AddressFromPrivateKey(keys.key);
    if (!options.approve.empty() && Torvan::Eth::NormalizeAddress(options.approve) != keys.address) {
        error = "--approve " + options.approve + " is not the held key's address (" + keys.address + ")";
        return std::nullopt;
    }
    keys.signKey = keys.key;
    if (!options.signAsHex.empty()) {
        std::optional<std::string> other = KeyFromHex(options.signAsHex);
        if (!other) {
            error = "--sign-as is not a private key (64 hex digits)";
            return std::nullopt;
        }
        keys.signKey = *other;
    }
    return keys;
}

// The running wallet: its end of the session, and a person's choices from its window or, when
// headless, from the switches and the commands on standard input.
class WalletApp {
public:
    WalletApp(const Options& options, Keys keys, const WC::ConnectionUri& uri)
        : _options(options),
          _keys(std::move(keys)),
          _peer(uri, WC::PeerMeta{"Chess Puzzle Wallet", "", "The desktop wallet of Chess Puzzle", {}},
                [](bool failed, const std::string& line) {
                    std::cerr << (failed ? "[wallet] warning: " : "[wallet] ") << line << std::endl;
                }) {
        _peer.onSessionRequest = [this](const Wallet::WalletPeer::SessionRequest& r) { OnSessionRequest(r); };
        _peer.onSignRequest = [this](const Wallet::WalletPeer::SignRequest& r) { OnSignRequest(r); };
        _peer.onEnded = [this](const std::string& why) { OnEnded(why); };
        if (_options.headless) {
            ReadCommands();
            WatchBridge();
        } else {
            ShowWindow();
        }
    }

    void Start() { _peer.Start(); }

private:
    void ShowWindow() {
        _window = std::make_unique<Wallet::WalletWindow>(_keys.address);
        _window->onApprove = [this] { Approve(); };
        _window->onReject = [this] { Reject(); };
        _window->onSign = [this] { Sign(); };
        _window->onRefuse = [this] { Refuse(); };
        _window->onDisconnect = [this] { _peer.EndSession(); };
        _window->show();
    }

    // Headless: commands on standard input, one a line, for what a person would click.
    void ReadCommands() {
        _commands = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(_commands.get(), &QSocketNotifier::activated, [this] {
            char buffer[512];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                _commands->setEnabled(false);  // no more input: the switches decide alone
                return;
            }
            _pendingInput.append(buffer, static_cast<size_t>(got));
            if (_pendingInput.size() > 4096) _pendingInput.clear();
            size_t newline = 0;
            while ((newline = _pendingInput.find('\n')) != std::string::npos) {
                const std::string command = _pendingInput.substr(0, newline);
                _pendingInput.erase(0, newline + 1);
                RunCommand(command);
            }
        });
    }

    void RunCommand(const std::string& command) {
        if (command == "approve")
            Approve();
        else if (command == "reject")
            Reject();
        else if (command == "sign")
            Sign();
        else if (command == "refuse")
            Refuse();
        else if (command == "disconnect")
            _peer.EndSession();
        else if (command == "quit")
            FinishSoon();
        else
            std::cerr << "[wallet] unknown command \"" << command.substr(0, 64) << "\"\n";
    }

    // A headless wallet is a test's: it ends once its bridge has been gone for a while (the game
    // that ran the bridge ended), so none is left behind.
    void WatchBridge() {
        QObject::connect(&_bridgeWatch, &QTimer::timeout, [this] {
            _secondsWithoutBridge = _peer.BridgeOpen() ? 0 : _secondsWithoutBridge + 1;
            if (_secondsWithoutBridge >= 30) {
                std::cerr << "[wallet] the bridge has been unreachable for 30 s; ending\n";
                QCoreApplication::quit();
            }
        });
        _bridgeWatch.start(1000);
    }

    // Ends the program once what it sent has left (a headless run ends with its session).
    void FinishSoon() {
        _peer.Flush();
        QTimer::singleShot(500, [] { QCoreApplication::quit(); });
    }

    void Approve() {
        if (_peer.CurrentState() != Wallet::WalletPeer::State::Requested) return;
        _peer.Approve(_keys.address);
        Say("approved " + _keys.address);
        if (_window) _window->ShowApproved(_peerName);
    }
    void Reject() {
        if (_peer.CurrentState() != Wallet::WalletPeer::State::Requested) return;
        _peer.Reject();
        Say("rejected");
        if (_window) _window->ShowEnded("you rejected the connection");
        if (_options.headless) FinishSoon();
    }
    void Sign() {
        if (!_openSign) return;
        _peer.AnswerSign(_openSign->id, Torvan::Eth::PersonalSign(_openSign->message, _keys.signKey));
        _openSign.reset();
        Say("signed");
        if (_window) _window->ShowApproved(_peerName);
    }
    void Refuse() {
        if (!_openSign) return;
        _peer.RefuseSign(_openSign->id, "User rejected the signature");
        _openSign.reset();
        Say("refused to sign");
        if (_window) _window->ShowApproved(_peerName);
    }

    void OnSessionRequest(const Wallet::WalletPeer::SessionRequest& request) {
        if (!request.peerMeta.name.empty()) _peerName = request.peerMeta.name;
        Say("request from " + _peerName + " at " + request.peerMeta.url);
        if (_window) _window->ShowSessionRequest(_peerName, request.peerMeta.url);
        if (!_options.approve.empty()) Approve();
        if (_options.reject) Reject();
    }
    void OnSignRequest(const Wallet::WalletPeer::SignRequest& request) {
        if (_openSign) _peer.RefuseSign(_openSign->id, "another signature request came");
        _openSign = request;
        const std::string shown = Wallet::ReadableMessage(request.message);
        Say("sign request: " + shown);
        if (_window) _window->ShowSignRequest(_peerName, shown);
        if (_options.headless && (!_options.approve.empty() || !_options.signAsHex.empty())) Sign();
    }
    void OnEnded(const std::string& why) {
        Say("ended: " + why);
        if (_window) _window->ShowEnded(why);
        if (_options.headless) FinishSoon();
    }

    const Options& _options;
    const Keys _keys;
    Wallet::WalletPeer _peer;
    std::unique_ptr<Wallet::WalletWindow> _window;
    std::string _peerName = "The game";
    std::optional<Wallet::WalletPeer::SignRequest> _openSign;
    std::unique_ptr<QSocketNotifier> _commands;
    std::string _pendingInput;
    QTimer _bridgeWatch;
    int _secondsWithoutBridge = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (std::optional<int> code = ParseOptions(argc, argv, options)) return *code;

    std::unique_ptr<QCoreApplication> app;
    if (options.headless) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("chesspuzzle-wallet"));
    // What stops the wallet is said on standard error and, with a window, in a message box: the
    // game starts it without a terminal.
    auto fail = [&options](int code, const std::string& text) {
        std::cerr << "chesspuzzle-wallet: " << text << "\n";
        if (!options.headless)
            QMessageBox::critical(nullptr, QStringLiteral("Chess Puzzle Wallet"),
                                  QString::fromStdString(text));
        return code;
    };
    if (!options.commandLineLink.empty())
        return fail(2,
                    "the link holds the session's key, which a command line shows to every user of this "
                    "machine: give it as the first line on standard input");

    std::string error;
    std::optional<std::string> link = ReadLinkLine(error);
    if (!link) return fail(2, error);
    std::optional<WC::ConnectionUri> uri = WC::ParseUri(*link, error);
    if (!uri) return fail(2, "not a WalletConnect link: " + error);
    int code = 0;
    std::optional<Keys> keys = LoadKeys(options, error, code);
    if (!keys) return fail(code, error);
    Say("address " + keys->address);

    WalletApp wallet(options, std::move(*keys), *uri);
    wallet.Start();
    return QCoreApplication::exec();
}
