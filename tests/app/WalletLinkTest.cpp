// The game's wallet link wiring: which bridges are this machine's, the client installed at
// start with the bridge program run beside it (and stopped with the game), and a saved session
// resumed once loading has completed.
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "app/WalletLink.h"
#include "framework/Prefs.h"
#include "framework/TorvanCommon.h"
#include "framework/support/FrameworkReset.h"
#include "platform/WalletConnect.h"
#include "platform/support/ChildProcess.h"
#include "platform/walletconnect/Protocol.h"
#include "platform/walletconnect/support/QtWait.h"

namespace {

// Checks the wallet link from outside: the bridge address test is called directly, while a link is
// built and then judged by the global client pointer and by real TCP connects to the bridge's
// port. Tests that name a port for a bridge to use mostly ask the system for a free one first. The
// lifetime of the link object stands for the lifetime of the game, except in one test that starts
// the real executable and kills it. The resume test fills the preferences before it builds the
// link, then holds back the loading flag to see that the client waits for it.
const std::string kProgramDir = std::string(CHESSPUZZLE_BUILD_DIR) + "/src/app";

// Listening on port 0 lets the system choose a free port. The probe closes when it goes out of
// scope, which leaves the number for a bridge to bind.
int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A completed TCP connect is the proof; a refusal, or 500 ms without an answer, gives false. The
// socket is local, so each poll makes a fresh connection.
bool Listening(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(500);
}

TEST(WalletLink, OnlyLoopbackBridgesWithAPortAreLocal) {
    struct Case {
        const char* bridge;
        bool local;
        const char* host;
    };
    for (const Case& c :
         {Case{"ws://127.0.0.1:5001", true, "127.0.0.1"}, Case{"http://localhost:7000", true, "127.0.0.1"},
          Case{"ws://[::1]:5001", true, "::1"}, Case{"ws://127.0.0.1", false, ""},
          Case{"wss://bridge.walletconnect.org:443", false, ""}, Case{"ws://10.0.0.2:5001", false, ""},
          Case{"not a url", false, ""}}) {
        std::string host;
        int port = 0;
        EXPECT_EQ(App::IsLocalBridge(c.bridge, host, port), c.local) << c.bridge;
        if (c.local) {
            EXPECT_EQ(host, c.host) << c.bridge;
        }
    }
}

TEST(WalletLink, RunsTheLocalBridgeWhileTheGameRunsAndInstallsTheClient) {
    TestSupport::CoreApp();
    TestSupport::FrameworkState state;
    const int port = FreePort();
    {
        App::WalletLink link({"ws://127.0.0.1:" + std::to_string(port), {}, true, kProgramDir});
        ASSERT_NE(Platform::GetWalletConnect(), nullptr);
        EXPECT_TRUE(link.RunsBridge());
        EXPECT_TRUE(TestSupport::WaitUntil([&] { return Listening(port); }));
    }
    EXPECT_EQ(Platform::GetWalletConnect(), nullptr);
    // Asked once, without polling: the port must already refuse connections when the link's
    // destructor has returned.
    EXPECT_FALSE(Listening(port));

    // Against a backend elsewhere the game leaves bridges alone.
    App::WalletLink remote({"ws://127.0.0.1:" + std::to_string(port), {}, false, kProgramDir});
    // The address is the same loopback one as above, so the third option alone makes the
    // difference.
    EXPECT_FALSE(remote.RunsBridge());
}

TEST(WalletLink, APrivateBridgeTakesAFreePortAndLinksThroughIt) {
    TestSupport::CoreApp();
    TestSupport::FrameworkState state;
    App::WalletLinkOptions options{"ws://127.0.0.1:5001", {}, true, kProgramDir};
    options.privateBridge = true;
    App::WalletLink link(options);
    ASSERT_TRUE(link.RunsBridge());
    std::string host;
    int port = 0;
    ASSERT_TRUE(App::IsLocalBridge(link.Bridge(), host, port)) << link.Bridge();
    // The port in the options is not the one used; Bridge() reports the address that the link
    // settled on.
    EXPECT_NE(port, 5001);
    EXPECT_TRUE(Listening(port));
}

TEST(WalletLink, AKilledGameTakesItsBridgeAlong) {
    TestSupport::CoreApp();
    char folder[] = "/tmp/walletlink-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const int port = FreePort();
    TestSupport::ChildProcess game(kProgramDir + "/chesspuzzle",
                                   {"--headless", "--frames", "10000000", "--data-dir", folder, "--no-ads",
                                    "--bridge", "ws://127.0.0.1:" + std::to_string(port)},
                                   {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return Listening(port); }, std::chrono::seconds(30)))
        << game.Err();
    // SIGKILL cannot be caught, so no destructor or handler of the game runs and the bridge has to
    // end without its help.
    game.Kill(SIGKILL);
    game.Wait(std::chrono::seconds(20));  // returns once nothing holds the game's streams open
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return !Listening(port); }, std::chrono::seconds(10)));
    std::filesystem::remove_all(folder);
}

TEST(WalletLink, ResumesTheSavedSessionOnceLoadingHasCompleted) {
    TestSupport::CoreApp();
    TestSupport::FrameworkState state;
    Platform::WalletConnect::SavedSession session;
    session.connected = true;
    session.accounts = {"0x00000000000000000000000000000000000000aa"};
    session.bridge = "ws://127.0.0.1:" + std::to_string(FreePort());
    session.key = std::string(32, 'k');
    session.clientId = "client";
    session.peerId = "peer";
    Torvan::LocalStore::Get().SetString(Platform::kWalletConnectSessionKey,
                                        Platform::WalletConnect::SerializeSession(session));
    // The link is told not to run a bridge and the test starts none on that port, so the accounts
    // must come from the stored session, not from a peer's answer.
    App::WalletLink link({session.bridge, {}, false, kProgramDir});
    Platform::WalletConnectClient* client = Platform::GetWalletConnect();
    ASSERT_NE(client, nullptr);
    std::vector<std::string> accounts;
    client->onConnected = [&](const Platform::WalletSession& s) { accounts = s.accounts; };
    // Gives a resume that starts too early the chance to show itself before the check below.
    TestSupport::HandlePendingEvents();
    EXPECT_FALSE(client->Connected());  // not before every controller listens
    Torvan::TorvanCommon::SetLoadingComplete(true);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return !accounts.empty(); }));
    EXPECT_TRUE(client->Connected());
    EXPECT_EQ(accounts, session.accounts);
}

}  // namespace
