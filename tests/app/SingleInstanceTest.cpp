// One game per data folder: two processes started at once with links make one game that
// processes both links; the second hands its link over and ends. Only chesspuzzle:// links of a
// bounded size are handed over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/SingleInstance.h"
#include "platform/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

TEST(SingleInstance, OnlyBoundedChesspuzzleLinksAreTaken) {
    EXPECT_TRUE(App::SingleInstance::AcceptableLink("chesspuzzle://open?utm_source=a&utm_content=B"));
    // The scheme is matched without regard to case.
    EXPECT_TRUE(App::SingleInstance::AcceptableLink("ChessPuzzle://open"));
    EXPECT_FALSE(App::SingleInstance::AcceptableLink("https://example.org/?utm_content=B"));
    EXPECT_FALSE(App::SingleInstance::AcceptableLink("chesspuzzle:/open"));
    // A line break rules a link out even when its scheme and beginning are right.
    EXPECT_FALSE(App::SingleInstance::AcceptableLink("chesspuzzle://open\nsecond line"));
    // The scheme with its slashes is 14 characters, so this link has 5014. The size limit lies
    // below that; its exact value is not pinned here.
    EXPECT_FALSE(App::SingleInstance::AcceptableLink("chesspuzzle://" + std::string(5000, 'a')));
}

// The huge frame count keeps the process running until it ends by itself or gets a signal. Starts
// compete with each other only when they are given the same data folder.
std::unique_ptr<TestSupport::ChildProcess> StartGame(const fs::path& dataDir, const std::string& link) {
    const std::string exe = std::string(CHESSPUZZLE_BUILD_DIR) + "/src/app/chesspuzzle";
    return std::make_unique<TestSupport::ChildProcess>(
        exe,
        std::vector<std::string>{"--headless", "--frames", "10000000", "--data-dir", dataDir.string(),
                                 "--link", link},
        std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"});
}

// Searches both output streams joined, so a caller need not know which one carries the text. A
// timeout returns false instead of failing the test, which lets the caller add the output to its
// message.
bool WaitFor(const TestSupport::ChildProcess& child, const std::string& text, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if ((child.Out() + child.Err()).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(SingleInstance, TwoStartsAtOnceMakeOneGameThatTakesBothLinks) {
    // The process id in the name keeps test runs that overlap out of each other's folder.
    const fs::path dir =
        fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("single-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string first = "chesspuzzle://open?utm_source=a&utm_content=FIRST";
    const std::string second = "chesspuzzle://open?utm_source=a&utm_content=SECOND";
    auto a = StartGame(dir, first);
    // Started without waiting for the first, so either process may become the game.
    auto b = StartGame(dir, second);

    // One of them hands its link over and ends; the other is the game.
    TestSupport::ChildProcess* game = nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!game && std::chrono::steady_clock::now() < end) {
        // The roles cross over: the process that reports the handover is the one about to end, so
        // the other one is the game.
        if (a->Out().find("Handed the link to the running game") != std::string::npos) game = b.get();
        if (b->Out().find("Handed the link to the running game") != std::string::npos) game = a.get();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(game, nullptr) << a->Out() << a->Err() << "\n----\n" << b->Out() << b->Err();
    TestSupport::ChildProcess* handedOver = game == a.get() ? b.get() : a.get();
    EXPECT_EQ(handedOver->Wait(std::chrono::seconds(10)), 0);
    // Which link was handed over depends on who won the start, so both are expected from the
    // surviving game.
    EXPECT_TRUE(WaitFor(*game, "Deeplink received: " + first, std::chrono::seconds(20)))
        << game->Out() << game->Err();
    EXPECT_TRUE(WaitFor(*game, "Deeplink received: " + second, std::chrono::seconds(20)))
        << game->Out() << game->Err();

    // A link of another scheme is refused before it is handed over.
    auto stranger = StartGame(dir, "https://example.org/?utm_source=a&utm_content=X");
    // The game still runs on this folder, yet the exit code is 1, not the 0 of a successful
    // handover.
    EXPECT_EQ(stranger->Wait(std::chrono::seconds(20)), 1);
    EXPECT_NE(stranger->Err().find("takes only chesspuzzle:// links"), std::string::npos) << stranger->Err();

    game->Kill(SIGTERM);
    // Waits for the process to end before its data folder is removed.
    game->Wait(std::chrono::seconds(10));
    fs::remove_all(dir);
}

}  // namespace
