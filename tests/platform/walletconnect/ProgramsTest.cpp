// The game's client with the real desktop ends: the chesspuzzle-bridge program relays, the
// chesspuzzle-wallet program (headless, driven by its switches and standard input, where its
// link comes first) answers.
// Link and approve, sign, resume the saved session in a new client, the wallet ends the
// session, a rejected request, a wallet that never answers, a bridge that comes up late.
#include <QTcpServer>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeyValueStore.h"
#include "platform/eth/Eth.h"
#include "platform/support/ChildProcess.h"
#include "platform/walletconnect/Client.h"
#include "platform/walletconnect/support/QtWait.h"

namespace WC = Platform::WalletConnect;
using TestSupport::ChildProcess;
using TestSupport::WaitUntil;

namespace {

// Programs are taken from the build tree that CHESSPUZZLE_BUILD_DIR names at compile time, so the
// bridge and the wallet must be built before these tests run. The closing slash lets a program
// name be appended directly.
const std::string kProgramDir = std::string(CHESSPUZZLE_BUILD_DIR) + "/src/app/";
const std::string kKeyHex = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
const std::string kOtherKeyHex = "8da4ef21b864d2cc526dbdb2a120bd2874c36c9d0a1fb7f8c63d7f7a8b41de8f";

// Works out the expected account from the key itself, so the tests compare the wallet's claims
// with a value the wallet had no part in. The FromHex result is dereferenced unchecked, so keyHex
// must be valid hex.
std::string Address(const std::string& keyHex) {
    return Torvan::Eth::AddressFromPrivateKey(*WC::FromHex(keyHex));
}

// Starts a bridge on `port` (0: any) and returns its ws:// address, empty when it did not start.
std::string StartBridge(std::unique_ptr<ChildProcess>& bridge, int port = 0) {
    // Assigning here destroys the process `bridge` held before, if there was one. The caller's
    // pointer owns the new bridge, which has to stay in scope as long as clients need it.
    bridge = std::make_unique<ChildProcess>(kProgramDir + "chesspuzzle-bridge",
                                            std::vector<std::string>{"--port", std::to_string(port)});
    // The printed line serves as the ready signal and also carries the port that was really bound,
    // which the caller can't know when it passed 0. A line that doesn't start with the prefix
    // counts as a failed start, just like no line within 20 seconds.
    std::optional<std::string> line = bridge->ReadLine(std::chrono::seconds(20));
    const std::string prefix = "chesspuzzle-bridge listening on ";
    if (!line || line->rfind(prefix, 0) != 0) return {};
    return line->substr(prefix.size());
}

// Counts the places where `part` starts, overlaps included, because the search goes on one
// character after the last hit: "aa" is found twice in "aaa". An empty `part` gives the text's
// length plus one.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Port 0 lets the system pick an unused port. The probe stops listening when it goes out of scope
// at the return, which leaves a number that a test can use as a bridge that is down, or hand to
// StartBridge later.
int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Gives each test its own running bridge, an empty in-memory store and lists that the client
// callbacks fill. Tests wait on those lists with WaitUntil rather than on the calls, since the
// answers come from other processes.
class WalletPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a value that is already set, so a developer can still choose a
        // real display from the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the wallet's window, where one is made
        TestSupport::CoreApp();
        bridgeUrl = StartBridge(bridge);
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on an
        // empty bridge address.
        ASSERT_FALSE(bridgeUrl.empty()) << bridge->Err();
    }

    // A client whose wallet app is the wallet program with `walletArgs`, its link on standard input.
    std::unique_ptr<WC::Client> MakeClient(std::vector<std::string> walletArgs, int handshakeMs = 20000,
                                           int requestMs = 20000) {
        // The bridge address is copied at this point, so a test that wants another one must change
        // bridgeUrl before it calls MakeClient.
        WC::Client::Options options;
        options.bridge = bridgeUrl;
        options.clientMeta = {"Chess Puzzle", "https://chesspuzzle.example", "test", {}};
        // Hands out the fixture's own store by reference, so a second client made in the same test
        // finds the session the first one saved. The store is a fixture member and outlives the
        // clients, which are locals of the test body.
        options.store = [this]() -> Platform::KeyValueStore& { return store; };
        options.handshakeTimeoutMs = handshakeMs;
        options.requestTimeoutMs = requestMs;
        // Short retry delays let a client find a late bridge within a fraction of a second of its
        // start.
        options.link.firstRetryMs = 100;
        options.link.maxRetryMs = 400;
        // The arguments are captured by value because the client calls this after MakeClient has
        // returned. Each opening adds a process to `wallets`, so an empty list proves that no
        // wallet was opened. The empty string returned lets the linking go on.
        options.openWallet = [this, walletArgs](const Platform::WalletAppEntry&, const std::string& uri) {
            wallets.push_back(std::make_unique<ChildProcess>(kProgramDir + "chesspuzzle-wallet", walletArgs));
            wallets.back()->Write(uri + "\n");  // the link first, then any commands
            return std::string();
        };
        auto client = std::make_unique<WC::Client>(std::move(options));
        // The callbacks are set before the caller can open or resume anything, so no event is
        // lost. They capture the fixture, not the client, and their lists are shared by all
        // clients of one test.
        client->onConnected = [this](const Platform::WalletSession& session) {
            connected.push_back(session);
        };
        client->onDisconnected = [this](const Platform::WalletSession& session) {
            disconnected.push_back(session);
        };
        client->onConnectFailed = [this](const std::string& why) { failures.push_back(why); };
        return client;
    }

    // Signs through the client and waits for the answer.
    std::optional<std::pair<bool, std::string>> Sign(WC::Client& client, const std::string& message,
                                                     const std::string& address) {
        // Stays empty when the callback never came, which is different from an answer whose flag
        // is false. With true the text is the signature, with false it is the reason.
        std::optional<std::pair<bool, std::string>> answer;
        client.PersonalSign(message, address,
                            [&](bool ok, const std::string& text) { answer.emplace(ok, text); });
        // Waits longer than the 20 second request timeout MakeClient sets by default, so a silent
        // wallet shows up as the client's own timeout answer and not as a missing one.
        WaitUntil([&] { return answer.has_value(); }, std::chrono::seconds(30));
        return answer;
    }

    std::unique_ptr<ChildProcess> bridge;
    std::string bridgeUrl;
    Platform::MemoryKeyValueStore store;
    std::vector<std::unique_ptr<ChildProcess>> wallets;
    std::vector<Platform::WalletSession> connected, disconnected;
    std::vector<std::string> failures;
    const Platform::WalletAppEntry metamask{"c57ca95b", "MetaMask", ""};
};

TEST_F(WalletPrograms, LinksSignsResumesAndTheWalletEndsTheSession) {
    const std::string address = Address(kKeyHex);
    auto client = MakeClient({"--headless", "--key", kKeyHex, "--approve", address});
    client->OpenDeepLink(metamask);
    ASSERT_TRUE(WaitUntil([&] { return !connected.empty(); })) << (wallets.empty() ? "" : wallets[0]->Err());
    EXPECT_EQ(connected[0].accounts, std::vector<std::string>{address});
    EXPECT_EQ(connected[0].peerName, "Chess Puzzle Wallet");
    EXPECT_TRUE(client->Connected());
    EXPECT_TRUE(client->HasSavedSession());

    auto signature = Sign(*client, "Chess Puzzle proof 1234", address);
    ASSERT_TRUE(signature);
    ASSERT_TRUE(signature->first) << signature->second;
    // Recovers the signer from the message and the signature alone, so this holds only if the
    // wallet signed this very text with the key of the approved account.
    EXPECT_EQ(Torvan::Eth::RecoverPersonalSigner("Chess Puzzle proof 1234", signature->second).address,
              address);

    // The next start: a new client over the same local storage resumes the session and reaches
    // the same wallet through it.
    client.reset();
    // Without this the wait below would pass at once on the first client's entry, whether or not
    // the new client resumed anything.
    connected.clear();
    // Needs no wallet arguments, since resuming opens no wallet: the process started for the first
    // client is still running as wallets[0] and answers the second one too.
    auto resumed = MakeClient({});
    // Checked before ResumeSavedSession, so the answer can come only from what the first client
    // left in the store.
    ASSERT_TRUE(resumed->HasSavedSession());
    resumed->ResumeSavedSession();
    ASSERT_TRUE(WaitUntil([&] { return !connected.empty(); }));
    EXPECT_EQ(resumed->Accounts(), std::vector<std::string>{address});
    auto again = Sign(*resumed, "second proof", address);
    ASSERT_TRUE(again && again->first) << (again ? again->second : "no answer");

    wallets[0]->Write("disconnect\n");
    ASSERT_TRUE(WaitUntil([&] { return !disconnected.empty(); }));
    EXPECT_FALSE(resumed->Connected());
    EXPECT_FALSE(resumed->HasSavedSession());
    // The callback is given the session that ended, so its accounts can still be read although the
    // saved copy is gone by now.
    EXPECT_EQ(disconnected[0].accounts, std::vector<std::string>{address});
    EXPECT_EQ(wallets[0]->Wait(std::chrono::seconds(10)), 0);
}

// The wallet approves the account of one key and signs with another. The client still reports
// success, because a signature did come back; it is the recovered address that gives the forgery
// away, so a caller must compare it with the account it asked for.
TEST_F(WalletPrograms, AForgedSignatureNamesAnotherSigner) {
    const std::string address = Address(kKeyHex);
    auto client =
        MakeClient({"--headless", "--key", kKeyHex, "--approve", address, "--sign-as", kOtherKeyHex});
    client->OpenDeepLink(metamask);
    ASSERT_TRUE(WaitUntil([&] { return !connected.empty(); }));
    auto signature = Sign(*client, "proof", address);
    ASSERT_TRUE(signature && signature->first);
    EXPECT_EQ(Torvan::Eth::RecoverPersonalSigner("proof", signature->second).address, Address(kOtherKeyHex));
}

TEST_F(WalletPrograms, TheGameEndsTheSessionAndTheWalletHearsIt) {
    const std::string address = Address(kKeyHex);
    auto client = MakeClient({"--headless", "--key", kKeyHex, "--approve", address});
    client->OpenDeepLink(metamask);
    ASSERT_TRUE(WaitUntil([&] { return !connected.empty(); }));
    client->Disconnect();
    // Read straight after Disconnect with no event loop run in between: the client's own state and
    // the saved session are dropped at once, whatever the wallet does next.
    EXPECT_FALSE(client->Connected());
    EXPECT_FALSE(client->HasSavedSession());
    ASSERT_TRUE(WaitUntil([&] { return !disconnected.empty(); }));
    // The headless wallet ends when its session does.
    EXPECT_EQ(wallets[0]->Wait(std::chrono::seconds(10)), 0);
    EXPECT_NE(wallets[0]->Out().find("ended: the game ended the session"), std::string::npos)
        << wallets[0]->Out();
    // A request made after the session ended must still be answered, with a failure, so that its
    // caller isn't left waiting.
    auto late = Sign(*client, "proof", address);
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->first);
}

TEST_F(WalletPrograms, ARejectedRequestLinksNothing) {
    // Opened the desktop way: the wallet program started detached, beside the game.
    WC::Client::Options options;
    // Built by hand instead of with MakeClient because this opener starts the wallet itself. The
    // fixture holds no process for it, so the outcome is judged by the client's callbacks and
    // state alone.
    options.bridge = bridgeUrl;
    options.clientMeta = {"Chess Puzzle", "https://chesspuzzle.example", "", {}};
    options.store = [this]() -> Platform::KeyValueStore& { return store; };
    options.openWallet = WC::DesktopWalletOpener(kProgramDir + "chesspuzzle-wallet",
                                                 {"--headless", "--key", kKeyHex, "--reject"});
    WC::Client client(options);
    client.onConnected = [this](const Platform::WalletSession& session) { connected.push_back(session); };
    client.onConnectFailed = [this](const std::string& why) { failures.push_back(why); };
    client.OpenDeepLink(metamask);
    // The link is there as soon as OpenDeepLink returns and is cleared once the request has
    // failed, as checked further down. It stands for a request that is still open.
    ASSERT_FALSE(client.PendingUri().empty());
    ASSERT_TRUE(WaitUntil([&] { return !failures.empty(); }));
    EXPECT_NE(failures[0].find("MetaMask rejected the connection"), std::string::npos) << failures[0];
    EXPECT_TRUE(client.PendingUri().empty());
    // Runs the event loop a little longer, so that a wrongly sent onConnected would have time to
    // arrive before the list is checked.
    TestSupport::Pump(std::chrono::milliseconds(200));
    EXPECT_TRUE(connected.empty());
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.HasSavedSession());
}

TEST_F(WalletPrograms, AWalletThatNeverAnswersTimesOut) {
    auto client = MakeClient({"--headless", "--key", kKeyHex, "--no-answer"}, /*handshakeMs=*/1500);
    client->OpenDeepLink(metamask);
    // Seeing the request in the wallet's output first shows that it was delivered, so the failure
    // that follows is due to the missing answer and not to a broken path.
    ASSERT_TRUE(WaitUntil(
        [&] { return !wallets.empty() && wallets[0]->Out().find("request from") != std::string::npos; }));
    ASSERT_TRUE(WaitUntil([&] { return !failures.empty(); }));
    EXPECT_NE(failures[0].find("did not answer the connection request"), std::string::npos) << failures[0];
    EXPECT_TRUE(client->PendingUri().empty());
    EXPECT_FALSE(client->Connected());
    EXPECT_TRUE(connected.empty());

    // Approved by a person who then never signs: the signature request times out with a reason.
    wallets.clear();
    // With neither --approve nor --no-answer the wallet waits for commands on its input. The long
    // handshake time leaves room for the "approve" line below, while the one second request time
    // makes the unanswered signature fail fast.
    auto patient = MakeClient({"--headless", "--key", kKeyHex}, 20000, /*requestMs=*/1000);
    patient->OpenDeepLink(metamask);
    ASSERT_TRUE(WaitUntil(
        [&] { return !wallets.empty() && wallets[0]->Out().find("request from") != std::string::npos; }));
    wallets[0]->Write("approve\n");
    ASSERT_TRUE(WaitUntil([&] { return !connected.empty(); }));
    auto answer = Sign(*patient, "proof", Address(kKeyHex));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    EXPECT_NE(answer->second.find("did not answer"), std::string::npos) << answer->second;
    // A refusal comes back as one.
    std::optional<std::pair<bool, std::string>> refused;
    patient->PersonalSign("proof", Address(kKeyHex),
                          [&](bool ok, const std::string& text) { refused.emplace(ok, text); });
    // Both requests carry the same text, and the one that timed out has already printed its line.
    // Waiting for the second line makes sure "refuse" is written after the new request has reached
    // the wallet.
    ASSERT_TRUE(WaitUntil([&] { return Count(wallets[0]->Out(), "sign request: proof") == 2; }));
    wallets[0]->Write("refuse\n");
    ASSERT_TRUE(WaitUntil([&] { return refused.has_value(); }));
    EXPECT_FALSE(refused->first);
    EXPECT_NE(refused->second.find("rejected"), std::string::npos) << refused->second;
}

TEST_F(WalletPrograms, ABridgeThatStaysDownOrAWalletThatCannotStartFailsTheRequest) {
    // Points at a port where nothing listens. The fixture's own bridge still runs but isn't used
    // in this test.
    bridgeUrl = "ws://127.0.0.1:" + std::to_string(FreePort());
    WC::Client::Options options;
    options.bridge = bridgeUrl;
    options.store = [this]() -> Platform::KeyValueStore& { return store; };
    // Gives up after half a second, which with a first retry at 100 ms still leaves time for more
    // than one attempt.
    options.bridgeTimeoutMs = 500;
    options.link.firstRetryMs = 100;
    bool opened = false;
    options.openWallet = [&](const Platform::WalletAppEntry&, const std::string&) {
        opened = true;
        return std::string();
    };
    WC::Client client(options);
    client.onConnectFailed = [this](const std::string& why) { failures.push_back(why); };
    client.OpenDeepLink(metamask);
    ASSERT_TRUE(WaitUntil([&] { return !failures.empty(); }));
    EXPECT_NE(failures[0].find("cannot be reached"), std::string::npos) << failures[0];
    // The wallet must not be opened for a request that never got onto the bridge, since it would
    // find nothing to answer.
    EXPECT_FALSE(opened);

    // This half needs a bridge that works, so that the missing program is the one thing left that
    // can fail.
    std::unique_ptr<ChildProcess> up;
    WC::Client::Options missing;
    missing.bridge = StartBridge(up);
    missing.store = options.store;
    missing.openWallet = WC::DesktopWalletOpener(kProgramDir + "no-such-wallet");
    WC::Client noWallet(missing);
    noWallet.onConnectFailed = [this](const std::string& why) { failures.push_back(why); };
    noWallet.OpenDeepLink(metamask);
    // Both clients report into the same list, so the first failure is entry 0 and this one entry
    // 1. Waiting for exactly two also means the first client hasn't reported its failure again.
    ASSERT_TRUE(WaitUntil([&] { return failures.size() == 2; }));
    EXPECT_NE(failures[1].find("is not there"), std::string::npos) << failures[1];
}

TEST_F(WalletPrograms, ABridgeThatComesUpLateIsReachedByRetrying) {
    const int port = FreePort();
    bridgeUrl = "ws://127.0.0.1:" + std::to_string(port);
    const std::string address = Address(kKeyHex);
    auto client = MakeClient({"--headless", "--key", kKeyHex, "--approve", address});
    client->OpenDeepLink(metamask);
    // Runs the event loop while the port is still closed, so the client goes through failed
    // attempts before the bridge starts. A plain sleep would stop its timers and sockets from
    // working.
    TestSupport::Pump(std::chrono::milliseconds(600));
    EXPECT_TRUE(wallets.empty());  // the wallet opens once the request is on the bridge
    std::unique_ptr<ChildProcess> late;
    ASSERT_FALSE(StartBridge(late, port).empty());
    ASSERT_TRUE(WaitUntil([&] { return !connected.empty(); }));
    EXPECT_EQ(client->Accounts(), std::vector<std::string>{address});
}

TEST_F(WalletPrograms, TheWindowedWalletApprovesAtOnceWithItsSwitch) {
    const std::string address = Address(kKeyHex);
    // Leaves out --headless, so this is the run that relies on the offscreen platform set in
    // SetUp.
    auto client = MakeClient({"--key", kKeyHex, "--approve", address});
    client->OpenDeepLink(metamask);
    ASSERT_TRUE(WaitUntil([&] { return !connected.empty(); })) << (wallets.empty() ? "" : wallets[0]->Err());
    EXPECT_EQ(client->Accounts(), std::vector<std::string>{address});
}

TEST_F(WalletPrograms, TheWalletKeepsItsKeyInAnOwnerOnlyFileAndNeverUsesOneItCannotTrust) {
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // picked. The folder it makes is open to its owner alone.
    char folder[] = "/tmp/wallet-key-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // No client listens on this topic. The wallet takes its link from the first input line, so a
    // well-formed one is enough to get it started; its key is 32 raw bytes, the length the
    // protocol needs.
    const std::string link = WC::BuildUri({"topic-1", 1, bridgeUrl, std::string(32, 'k')});
    auto start = [&] {
        // Without --key the wallet has to use the key file in its data folder, and makes one on
        // the first start.
        auto wallet = std::make_unique<ChildProcess>(
            kProgramDir + "chesspuzzle-wallet", std::vector<std::string>{"--headless", "--data-dir", folder});
        wallet->Write(link + "\n");
        return wallet;
    };
    auto firstLine = [&] {
        auto wallet = start();
        std::optional<std::string> line = wallet->ReadLine(std::chrono::seconds(20));
        // The process is ended and waited for before the line is returned, so two wallets never
        // work on the same key file at once.
        wallet->Kill(SIGTERM);
        wallet->Wait();
        return line.value_or("");
    };
    const std::string first = firstLine();
    // Also rules out the empty string that firstLine gives when nothing was printed; two such
    // starts would compare equal below.
    ASSERT_EQ(first.rfind("address 0x", 0), 0u) << first;
    EXPECT_EQ(firstLine(), first);  // the same key on the next start
    const std::string keyFile = std::string(folder) + "/wallet-key";
    struct stat info {};
    ASSERT_EQ(stat(keyFile.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Each is reported and left as it is: a broken file, a key file of another user (one planted
    // in a shared folder, a stranger's key to sign with), one that others may write.
    const std::string otherKey = kOtherKeyHex + "\n";
    struct Case {
        const char* what;
        std::string text;
        mode_t mode;
        uid_t owner;
        const char* reason;
    };
    const Case cases[] = {
        {"not a key", "not a key\n", 0600, geteuid(), "left as it is"},
        {"another user's", otherKey, 0600, 4242, "belongs to another user"},
        {"writable by others", otherKey, 0622, geteuid(), "can be changed by other users"},
    };
    for (const Case& c : cases) {
        if (c.owner != geteuid() && geteuid() != 0) continue;  // handing a file to another user needs root
        // Starts from a new file each time, so the owner and mode set for the previous case don't
        // carry over.
        std::filesystem::remove(keyFile);
        FILE* file = fopen(keyFile.c_str(), "w");
        fputs(c.text.c_str(), file);
        fclose(file);
        // Set explicitly, since the mode of a file made by fopen depends on the umask of the test
        // run.
        ASSERT_EQ(chmod(keyFile.c_str(), c.mode), 0);
        ASSERT_EQ(chown(keyFile.c_str(), c.owner, c.owner), 0);
        auto wallet = start();
        EXPECT_EQ(wallet->Wait(std::chrono::seconds(20)), 1) << c.what;
        EXPECT_NE(wallet->Err().find(c.reason), std::string::npos) << c.what << ": " << wallet->Err();
        // No address may be printed, as that would mean the wallet had taken the key into use
        // despite the complaint.
        EXPECT_EQ(wallet->Out().find("address"), std::string::npos) << c.what << ": " << wallet->Out();
        // fgets keeps the newline, so the text can be compared whole. Each case is a single line,
        // at most 64 hex digits and a newline, and fits the buffer.
        char text[128] = {};
        file = fopen(keyFile.c_str(), "r");
        ASSERT_NE(fgets(text, sizeof text, file), nullptr);
        fclose(file);
        EXPECT_EQ(text, c.text) << c.what;
        ASSERT_EQ(stat(keyFile.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, c.owner) << c.what;
    }
    std::filesystem::remove_all(folder);
}

// The processes whose command line holds `part`, with their command lines (arguments joined by
// blanks).
std::vector<std::pair<int, std::string>> ProcessesWith(const std::string& part) {
    std::vector<std::pair<int, std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Process folders have purely numeric names; the rest of /proc is passed over, which also
        // makes the stoi below valid.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may end between the listing and this read. The file then yields an empty text,
        // which matches no non-empty `part`.
        std::ifstream file(entry.path() / "cmdline");
        std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The kernel separates the arguments with zero bytes. As blanks they can be searched and
        // printed as one line.
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(part) != std::string::npos) found.emplace_back(std::stoi(name), line);
    }
    return found;
}

TEST_F(WalletPrograms, TheLinkAndItsKeyNeverShowOnTheWalletsCommandLine) {
    // A link given on the command line is refused before anything is done with it.
    const std::string link = WC::BuildUri({"topic-2", 1, bridgeUrl, std::string(32, 'k')});
    ChildProcess byHand(kProgramDir + "chesspuzzle-wallet", {"--headless", "--key", kKeyHex, link});
    EXPECT_EQ(byHand.Wait(std::chrono::seconds(20)), 2);
    EXPECT_NE(byHand.Err().find("give it as the first line on standard input"), std::string::npos)
        << byHand.Err();
    EXPECT_EQ(byHand.Out(), "");

    // The game's opener: the wallet it starts holds the link on its standard input, from a file
    // already gone; its command line has only the switches.
    char folder[] = "/tmp/wallet-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_RUNTIME_DIR", folder, 1);
    // The folder's unique name becomes part of the wallet's command line, which is how the
    // detached process, for which there is no handle, is found in /proc.
    const std::string marker = std::string(folder) + "/wallet-data";
    WC::Client::Options options;
    options.bridge = bridgeUrl;
    options.store = [this]() -> Platform::KeyValueStore& { return store; };
    options.openWallet =
        WC::DesktopWalletOpener(kProgramDir + "chesspuzzle-wallet",
                                {"--headless", "--key", kKeyHex, "--no-answer", "--data-dir", marker});
    WC::Client client(options);
    client.OpenDeepLink(metamask);
    std::vector<std::pair<int, std::string>> wallet;
    // The assignment inside the condition keeps the list of the last poll, so `wallet` holds the
    // match when the wait ends.
    ASSERT_TRUE(WaitUntil([&] { return !(wallet = ProcessesWith(marker)).empty(); }));
    const std::string uri = client.PendingUri();
    ASSERT_FALSE(uri.empty());
    // The key is the last part of the link, so all that follows "key=" belongs to it.
    const std::string sessionKey = uri.substr(uri.find("key=") + 4);
    EXPECT_EQ(wallet[0].second.find("wc:"), std::string::npos) << wallet[0].second;
    EXPECT_EQ(wallet[0].second.find(sessionKey), std::string::npos) << wallet[0].second;
    // Searches all processes, not just the wallet, so a helper that was passed the key while
    // starting it would be found too if it still ran.
    EXPECT_TRUE(ProcessesWith(sessionKey).empty());
    // Descriptor 0 is the wallet's standard input. Linux shows the path it was opened from and
    // adds "(deleted)" once that name has been removed.
    const std::string input =
        std::filesystem::read_symlink("/proc/" + std::to_string(wallet[0].first) + "/fd/0").string();
    EXPECT_NE(input.find("(deleted)"), std::string::npos) << input;
    // Nothing holding the link is left behind, and the data folder, which would lie in here too,
    // was not made for a key given by switch.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // The wallet was started detached and was told not to answer, so no fixture member would end
    // it.
    kill(wallet[0].first, SIGTERM);
    unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(folder);
}

}  // namespace
