// One game per data folder: two processes started at once with links make one game that
// processes both links; the second hands its link over and ends, over a socket in the user's
// private runtime folder. Only chesspuzzle:// links of a bounded size are handed over, and only
// between processes of one user (another user is a forked child that takes another uid; those
// tests run as root, as CI does).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/SingleInstance.h"
#include "platform/QtTestApp.h"
#include "platform/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

// The scheme is matched without regard to case but needs its two slashes. A line break is refused
// because a link travels over the socket as one line ended by a newline, so a break would split it
// in two. The last link is over the size bound: 14 characters of scheme plus 5000 make 5014.
TEST(SingleInstance, OnlyBoundedChesspuzzleLinksAreTaken) {
    EXPECT_TRUE(App::SingleInstance::AcceptableLink("chesspuzzle://open?utm_source=a&utm_content=B"));
    EXPECT_TRUE(App::SingleInstance::AcceptableLink("ChessPuzzle://open"));
    EXPECT_FALSE(App::SingleInstance::AcceptableLink("https://example.org/?utm_content=B"));
    EXPECT_FALSE(App::SingleInstance::AcceptableLink("chesspuzzle:/open"));
    EXPECT_FALSE(App::SingleInstance::AcceptableLink("chesspuzzle://open\nsecond line"));
    EXPECT_FALSE(App::SingleInstance::AcceptableLink("chesspuzzle://" + std::string(5000, 'a')));
}

// Starts the real game as a child that is still running when the test looks at it: the frame count
// is far more than the test waits for. XDG_RUNTIME_DIR moves the socket into the test's own
// folder, apart from any game the user has open.
std::unique_ptr<TestSupport::ChildProcess> StartGame(const fs::path& dataDir, const std::string& link,
                                                     const fs::path& runtimeDir) {
    const std::string exe = std::string(CHESSPUZZLE_BUILD_DIR) + "/src/app/chesspuzzle";
    return std::make_unique<TestSupport::ChildProcess>(
        exe,
        std::vector<std::string>{"--headless", "--frames", "10000000", "--data-dir", dataDir.string(),
                                 "--link", link},
        std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtimeDir.string()});
}

// Searches everything the child has printed so far on both streams, so a text printed before the
// call is found too, and several waits can be made in any order. Returns false once the timeout
// has passed.
bool WaitFor(const TestSupport::ChildProcess& child, const std::string& text, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if ((child.Out() + child.Err()).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Either process may win the race for the data folder, so the test first learns from the output
// which one became the game.
TEST(SingleInstance, TwoStartsAtOnceMakeOneGameThatTakesBothLinks) {
    const fs::path dir =
        fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("single-" + std::to_string(getpid()));
    fs::remove_all(dir);
    // The mode of a new folder depends on the umask, so it is set explicitly afterwards to
    // owner-only, as a user's runtime folder has to be.
    fs::create_directories(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);
    const std::string first = "chesspuzzle://open?utm_source=a&utm_content=FIRST";
    const std::string second = "chesspuzzle://open?utm_source=a&utm_content=SECOND";
    auto a = StartGame(dir / "data", first, dir / "run");
    auto b = StartGame(dir / "data", second, dir / "run");

    // One of them hands its link over and ends; the other is the game.
    TestSupport::ChildProcess* game = nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The process that reports the handover is the one that ends, so the game is the other: a
    // message from a makes b the game.
    while (!game && std::chrono::steady_clock::now() < end) {
        if (a->Out().find("Handed the link to the running game") != std::string::npos) game = b.get();
        if (b->Out().find("Handed the link to the running game") != std::string::npos) game = a.get();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(game, nullptr) << a->Out() << a->Err() << "\n----\n" << b->Out() << b->Err();
    TestSupport::ChildProcess* handedOver = game == a.get() ? b.get() : a.get();
    EXPECT_EQ(handedOver->Wait(std::chrono::seconds(10)), 0);
    // The game's own link and the one handed to it are logged in the same form, so both checks
    // hold whichever process won.
    EXPECT_TRUE(WaitFor(*game, "Deeplink received: " + first, std::chrono::seconds(20)))
        << game->Out() << game->Err();
    EXPECT_TRUE(WaitFor(*game, "Deeplink received: " + second, std::chrono::seconds(20)))
        << game->Out() << game->Err();

    // The socket is the user's own, in the runtime folder, not in the shared temporary folder.
    const App::SingleInstance probe((dir / "data").string(), (dir / "run").string());
    // The probe neither listens nor claims the folder. Built from the same two folders as the
    // game, it yields the same socket path.
    EXPECT_EQ(fs::path(probe.SocketPath()).parent_path(), dir / "run");
    EXPECT_TRUE(fs::is_socket(probe.SocketPath())) << probe.SocketPath();
    size_t inTemp = 0;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        inTemp +=
            fs::is_socket(entry.path()) && entry.path().filename() == fs::path(probe.SocketPath()).filename();
    EXPECT_EQ(inTemp, 0u);

    // A link of another scheme is refused before it is handed over.
    auto stranger = StartGame(dir / "data", "https://example.org/?utm_source=a&utm_content=X", dir / "run");
    // A refused link ends the process with 1, where a successful handover ends it with 0.
    EXPECT_EQ(stranger->Wait(std::chrono::seconds(20)), 1);
    EXPECT_NE(stranger->Err().find("takes only chesspuzzle:// links"), std::string::npos) << stranger->Err();

    game->Kill(SIGTERM);
    game->Wait(std::chrono::seconds(10));
    fs::remove_all(dir);
}

// Used as user and group id alike; the kernel takes bare numbers, so no such account has to exist.
constexpr uid_t kStranger = 4242;

// A folder both users can reach (the private folder would keep the stranger out before any
// check of ours): what is left to stop them is the peer check on the socket.
fs::path SharedFolder(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    ::chmod(dir.c_str(), 0777);
    return dir;
}

// Returns a listening or a connected socket, or -1 after closing it on failure. The ten-second
// receive timeout also bounds accept on Linux, so a child whose peer stays silent still ends.
int LocalSocket(const std::string& path, bool listen) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    const bool ok = listen ? ::bind(fd, raw, sizeof address) == 0 && ::listen(fd, 4) == 0
                           : ::connect(fd, raw, sizeof address) == 0;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

// The group has to change first: once the user id is no longer root's, setgid would be refused.
// There is no way back, so call this only in a forked child.
bool BecomeStranger() {
    return ::setgid(kStranger) == 0 && ::setuid(kStranger) == 0;
}

TEST(SingleInstance, ARunningGameTakesLinksOnlyFromItsOwnUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TestApp();
    const fs::path dir = SharedFolder("single-peer");
    auto game = std::make_unique<App::SingleInstance>((dir / "data").string(), dir.string());
    std::vector<std::string> links;
    std::string error;
    ASSERT_TRUE(game->Listen([&](const std::string& link) { links.push_back(link); }, error)) << error;
    ::chmod(game->SocketPath().c_str(), 0777);

    const std::string link = "chesspuzzle://open?utm_source=a&utm_content=X";
    // The stranger goes first because links is never cleared: it must still be empty after that
    // round and hold exactly one link after the second.
    for (const bool stranger : {true, false}) {
        TestSupport::ChildProcess sender([&] {
            if (stranger && !BecomeStranger()) return 3;
            const int fd = LocalSocket(game->SocketPath(), false);
            if (fd < 0) return 4;
            const std::string line = link + "\n";
            // The game may already have closed a stranger's connection; without MSG_NOSIGNAL the
            // write could kill the child with SIGPIPE. The reply, not the send result, decides the
            // outcome.
            [[maybe_unused]] ssize_t sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
            char reply[3] = {};
            // Waits for both bytes of "ok", which a stream may deliver separately. A closed
            // connection gives 0 and prints "none".
            const ssize_t got = ::recv(fd, reply, 2, MSG_WAITALL);
            std::printf("reply:%s\n", got > 0 ? reply : "none");
            return 0;
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The listening game lives in this process and is served by the Qt event loop, so events
        // are pumped until the child has printed its line. Blocking in Wait at once would leave
        // the sender without an answer.
        while (sender.Out().find('\n') == std::string::npos && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(sender.Wait(std::chrono::seconds(10)), 0) << sender.Err();
        EXPECT_EQ(sender.Out(), stranger ? "reply:none\n" : "reply:ok\n") << "stranger " << stranger;
        EXPECT_EQ(links, stranger ? std::vector<std::string>{} : std::vector<std::string>{link});
    }
    game.reset();
    fs::remove_all(dir);
}

TEST(SingleInstance, ALinkIsNotHandedToASocketOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const fs::path dir = SharedFolder("single-planted");
    // The first instance claims the data folder but never listens, which leaves the socket path
    // free for the other user's program to bind.
    auto first = std::make_unique<App::SingleInstance>((dir / "data").string(), dir.string());
    ASSERT_FALSE(first->AnotherIsRunning());  // it holds the data folder
    // Another user's program waits at the game's socket and takes whatever comes.
    TestSupport::ChildProcess planted([&] {
        if (!BecomeStranger()) return 3;
        const int server = LocalSocket(first->SocketPath(), true);
        if (server < 0) return 4;
        std::printf("listening\n");
        // Output to a pipe is buffered; without the flush the parent would not see this line while
        // the child sits in accept.
        std::fflush(stdout);
        const int fd = ::accept(server, nullptr, nullptr);
        char text[256] = {};
        const ssize_t got = fd < 0 ? 0 : ::recv(fd, text, sizeof text - 1, 0);
        if (got > 0) ::send(fd, "ok\n", 3, MSG_NOSIGNAL);
        std::printf("took:%s\n", got > 0 ? text : "nothing");
        return 0;
    });
    // The handover may start only once the planted socket is listening, or it would fail for want
    // of a peer instead of for the peer's user.
    ASSERT_EQ(planted.ReadLine(), "listening") << planted.Err();

    App::SingleInstance second((dir / "data").string(), dir.string());
    ASSERT_TRUE(second.AnotherIsRunning());
    std::string error;
    // The link carries a marker word, so a leak would show in what the planted program prints.
    EXPECT_FALSE(second.HandOver("chesspuzzle://open?utm_source=a&utm_content=SECRET", error));
    EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
    planted.Kill(SIGTERM);
    planted.Wait(std::chrono::seconds(10));
    EXPECT_EQ(planted.Out().find("SECRET"), std::string::npos) << planted.Out();
    first.reset();
    fs::remove_all(dir);
}

}  // namespace
