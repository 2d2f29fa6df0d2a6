// chesspuzzle-wallet: the desktop's wallet app. The game opens it with a `wc:` link, as a
// phone opens the wallet app; it joins the bridge, shows the game's connection request and
// signature requests, and answers them with the account whose key it holds.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

#include <CLI/CLI.hpp>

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

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"chesspuzzle-wallet: the desktop wallet app that the game opens with a wc: link"};
    std::string link, approve, keyHex, signAsHex, dataDir;
    bool reject = false, noAnswer = false, headless = false;
    cli.add_option("link", link, "The WalletConnect link (wc:topic@1?bridge=...&key=...)")->required();
    cli.add_option("--approve", approve,
                   "Approve the request at once with the held key whose address this is");
    cli.add_option("--key", keyHex,
                   "Hold this private key (64 hex digits) instead of the one in the key file");
    cli.add_flag("--reject", reject, "Reject the request at once");
    cli.add_flag("--no-answer", noAnswer, "Read the request and never answer it");
    cli.add_option("--sign-as", signAsHex, "Sign with this private key instead of the approved account's");
    cli.add_flag("--headless", headless,
                 "No window: answer by the switches above, or by commands on standard input");
    cli.add_option("--data-dir", dataDir,
                   "Folder of the key file (default: the user's application data folder)");
    CLI11_PARSE(cli, argc, argv);
    // Each switch counts as 0 or 1, so --approve with --reject sums to 2 and stops here. The
    // request handler below relies on this: it tests approve and reject one after the other.
    if (static_cast<int>(!approve.empty()) + static_cast<int>(reject) + static_cast<int>(noAnswer) > 1) {
        std::cerr << "chesspuzzle-wallet: give at most one of --approve, --reject and --no-answer\n";
        return 2;
    }

    std::unique_ptr<QCoreApplication> app;
    // The application object must exist before the timers, the notifier and the window. The plain
    // core application needs no display, so a headless run works without one.
    if (headless) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
    }
    // Must come before the AppDataLocation lookup below, because Qt builds that folder's path from
    // the application name.
    QCoreApplication::setApplicationName(QStringLiteral("chesspuzzle-wallet"));
    // What stops the wallet is said on standard error and, with a window, in a message box: the
    // game starts it without a terminal.
    auto fail = [headless](int code, const std::string& text) {
        std::cerr << "chesspuzzle-wallet: " << text << "\n";
        // The box is modal: the exit code is returned once the person has closed it.
        if (!headless)
            QMessageBox::critical(nullptr, QStringLiteral("Chess Puzzle Wallet"),
                                  QString::fromStdString(text));
        return code;
    };

    std::string error;
    // The link is parsed before the key is looked up, so a bad link ends the program without
    // making a folder or key file.
    std::optional<WC::ConnectionUri> uri = WC::ParseUri(link, error);
    if (!uri) return fail(2, "not a WalletConnect link: " + error);

    std::string key;
    // A key given on the command line bypasses the key file entirely, and the data folder is not
    // created.
    if (!keyHex.empty()) {
        std::optional<std::string> given = KeyFromHex(keyHex);
        if (!given) return fail(2, "--key is not a private key (64 hex digits)");
        key = *given;
    } else {
        if (dataDir.empty())
            dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
        // mkpath also succeeds when the folder already exists, so later runs pass here as well.
        if (dataDir.empty() || !QDir().mkpath(QString::fromStdString(dataDir)))
            return fail(1, "no folder for the key file");
        key = Wallet::LoadOrCreateKey(dataDir + "/wallet-key", error);
        if (key.empty()) return fail(1, error);
    }
    const std::string address = Torvan::Eth::AddressFromPrivateKey(key);
    // The typed address is normalized first, so that a different spelling of the same address
    // still matches the derived one.
    if (!approve.empty() && Torvan::Eth::NormalizeAddress(approve) != address)
        return fail(2, "--approve " + approve + " is not the held key's address (" + address + ")");
    // Kept apart from key: with --sign-as the session is still approved for address, while
    // signatures are made with the other key.
    std::string signKey = key;
    if (!signAsHex.empty()) {
        std::optional<std::string> other = KeyFromHex(signAsHex);
        if (!other) return fail(2, "--sign-as is not a private key (64 hex digits)");
        signKey = *other;
    }
    Say("address " + address);

    WC::PeerMeta ownMeta{"Chess Puzzle Wallet", "", "The desktop wallet of Chess Puzzle", {}};
    Wallet::WalletPeer peer(*uri, ownMeta, [](bool failed, const std::string& line) {
        std::cerr << (failed ? "[wallet] warning: " : "[wallet] ") << line << std::endl;
    });
    std::unique_ptr<Wallet::WalletWindow> window;
    if (!headless) window = std::make_unique<Wallet::WalletWindow>(address);

    std::string peerName = "The game";
    // The one signature request waiting for an answer. It is empty when none waits, which turns
    // doSign and doRefuse into no-ops.
    std::optional<Wallet::WalletPeer::SignRequest> openSign;
    // Ends the program once what it sent has left (a headless run ends with its session).
    auto finishSoon = [&peer] {
        // Quitting is left to a timer so that the event loop runs another 500 ms and can still
        // deliver what was flushed.
        peer.Flush();
        QTimer::singleShot(500, [] { QCoreApplication::quit(); });
    };
    auto doApprove = [&] {
        // Approval is valid only while a request is pending, so a second click or a repeated
        // command does nothing.
        if (peer.CurrentState() != Wallet::WalletPeer::State::Requested) return;
        peer.Approve(address);
        Say("approved " + address);
        if (window) window->ShowApproved(peerName);
    };
    auto doReject = [&] {
        if (peer.CurrentState() != Wallet::WalletPeer::State::Requested) return;
        peer.Reject();
        Say("rejected");
        if (window) window->ShowEnded("you rejected the connection");
        if (headless) finishSoon();
    };
    auto doSign = [&] {
        if (!openSign) return;
        // Signs the message bytes as received, not the readable form that was shown, which may be
        // hex.
        const std::string signature = Torvan::Eth::PersonalSign(openSign->message, signKey);
        peer.AnswerSign(openSign->id, signature);
        openSign.reset();
        Say("signed");
        if (window) window->ShowApproved(peerName);
    };
    auto doRefuse = [&] {
        if (!openSign) return;
        peer.RefuseSign(openSign->id, "User rejected the signature");
        openSign.reset();
        Say("refused to sign");
        if (window) window->ShowApproved(peerName);
    };
    auto doDisconnect = [&] { peer.EndSession(); };

    peer.onSessionRequest = [&](const Wallet::WalletPeer::SessionRequest& request) {
        // An empty name keeps the earlier value, at first "The game", so the texts below have
        // something to show.
        if (!request.peerMeta.name.empty()) peerName = request.peerMeta.name;
        Say("request from " + peerName + " at " + request.peerMeta.url);
        if (window) window->ShowSessionRequest(peerName, request.peerMeta.url);
        // With neither switch the request stays pending until a button or a command answers it.
        if (!approve.empty()) doApprove();
        if (reject) doReject();
    };
    peer.onSignRequest = [&](const Wallet::WalletPeer::SignRequest& request) {
        // The older request is refused before it is overwritten, since its id would be lost with
        // it. If A is open when B comes, A gets a refusal and a later "sign" answers B.
        if (openSign) peer.RefuseSign(openSign->id, "another signature request came");
        openSign = request;
        const std::string shown = Wallet::ReadableMessage(request.message);
        Say("sign request: " + shown);
        if (window) window->ShowSignRequest(peerName, shown);
        // Runs after the request is printed, so "sign request" precedes "signed" in the output.
        // With a window, --approve accepts the connection but signing still waits for the button.
        if (headless && (!approve.empty() || !signAsHex.empty())) doSign();
    };
    peer.onEnded = [&](const std::string& why) {
        Say("ended: " + why);
        if (window) window->ShowEnded(why);
        if (headless) finishSoon();
    };
    if (window) {
        window->onApprove = doApprove;
        window->onReject = doReject;
        window->onSign = doSign;
        window->onRefuse = doRefuse;
        window->onDisconnect = doDisconnect;
        window->show();
    }

    // Headless: commands on standard input, one a line, for what a person would click.
    std::unique_ptr<QSocketNotifier> commands;
    // Holds an unfinished line between reads: "app" followed by "rove\nsign\n" runs approve, then
    // sign.
    std::string pendingInput;
    if (headless) {
        commands = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(commands.get(), &QSocketNotifier::activated, [&] {
            char buffer[512];
            // One read per activation, as a second could block the event loop. Input left over
            // triggers the notifier again.
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                // At end of input the descriptor stays readable, so an enabled notifier would fire
                // without pause.
                commands->setEnabled(false);  // no more input: the switches decide alone
                return;
            }
            pendingInput.append(buffer, static_cast<size_t>(got));
            // Whole lines are removed below, so what carries over is one unfinished line. With at
            // most 512 bytes added per read, it must already hold 3585 or more to pass the limit.
            if (pendingInput.size() > 4096) pendingInput.clear();
            size_t newline = 0;
            while ((newline = pendingInput.find('\n')) != std::string::npos) {
                const std::string command = pendingInput.substr(0, newline);
                // The line leaves the buffer before its command runs, and the loop goes on until
                // no newline remains.
                pendingInput.erase(0, newline + 1);
                if (command == "approve")
                    doApprove();
                else if (command == "reject")
                    doReject();
                else if (command == "sign")
                    doSign();
                else if (command == "refuse")
                    doRefuse();
                else if (command == "disconnect")
                    doDisconnect();
                else if (command == "quit")
                    finishSoon();
                else
                    std::cerr << "[wallet] unknown command \"" << command.substr(0, 64) << "\"\n";
            }
        });
    }

    // A headless wallet is a test's: it ends once its bridge has been gone for a while (the game
    // that ran the bridge ended), so none is left behind.
    QTimer bridgeWatch;
    int secondsWithoutBridge = 0;
    if (headless) {
        QObject::connect(&bridgeWatch, &QTimer::timeout, [&] {
            // Counts ticks in a row: 29 without the bridge and then one with it start again from
            // 0. A bridge that was never reached counts as well.
            secondsWithoutBridge = peer.BridgeOpen() ? 0 : secondsWithoutBridge + 1;
            if (secondsWithoutBridge >= 30) {
                std::cerr << "[wallet] the bridge has been unreachable for 30 s; ending\n";
                QCoreApplication::quit();
            }
        });
        bridgeWatch.start(1000);
    }

    // Comes after the handlers and buttons are set, so that no request can arrive before something
    // is there to receive it.
    peer.Start();
    return QCoreApplication::exec();
}
