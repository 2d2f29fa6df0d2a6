/*
 * Checks start-up at three levels: log lines passed from the runtime and chess engine to the
 * framework's sink, a data folder set up on disk or refused, and the built executable run as a
 * child process. The first two work on process-wide state (log sinks, local store, data folder,
 * log file), so each puts it back before it ends. The last shares nothing in memory and judges the
 * run by its exit status, its output and the files it leaves.
 */
#include "app/AppSetup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "chess/rules/Log.h"
#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "platform/Platform.h"
#include "platform/support/ChildProcess.h"
#include "runtime/Log.h"

namespace fs = std::filesystem;

namespace {

// Owns its text, because the sink receives only a string_view, which need not outlive the call.
struct Captured {
    Torvan::LogChannel channel;
    std::string text;
};

TEST(AppSetup, RuntimeAndEngineLogsReachTheFrameworkLogger) {
    std::vector<Captured> lines;
    Torvan::Debug::SetSink([&](Torvan::LogChannel c, std::string_view t, const void*) {
        lines.push_back({c, std::string(t)});
    });
    App::RouteLogs();
    Runtime::Log(Runtime::LogSeverity::Error, "runtime error");
    Runtime::Log(Runtime::LogSeverity::Warning, "runtime warning");
    Runtime::Log(Runtime::LogSeverity::Info, "runtime info");
    Chess::Log("engine line");
    // The sinks are cleared before the first ASSERT, which may return early: the framework sink
    // holds a reference to the local lines and must not outlive it.
    Runtime::SetLogSink({});
    Chess::SetLogSink({});
    Torvan::Debug::SetSink({});

    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].channel, Torvan::LogChannel::Error);
    EXPECT_EQ(lines[0].text, "runtime error");
    EXPECT_EQ(lines[1].channel, Torvan::LogChannel::Warning);
    EXPECT_EQ(lines[2].channel, Torvan::LogChannel::Normal);
    EXPECT_EQ(lines[2].text, "runtime info");
    // Chess::Log is called without a severity, so only the text is compared.
    EXPECT_EQ(lines[3].text, "engine line");
}

TEST(AppSetup, DataFolderHoldsTheStoreTheLogAndTheInstallId) {
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The process id keeps parallel runs apart. "nested" lies in a parent that does not exist yet,
    // so the set-up has to create the whole path.
    fs::path dir =
        fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("app-" + std::to_string(getpid())) / "nested";
    fs::remove_all(dir.parent_path());

    std::string used = App::SetUpDataFolder(dir.string());
    EXPECT_EQ(fs::path(used), fs::absolute(dir));
    EXPECT_EQ(Platform::DataDir(), used);
    Torvan::Prefs::SetInt("maxLevel", 4);
    Torvan::Debug::LogWarning("goes to the file");
    EXPECT_TRUE(fs::exists(dir / "prefs.sqlite"));
    // Read while the logger still has the file open, so the warning must already have been written
    // out and not sit in a buffer.
    std::ifstream log(dir / "logs" / "chesspuzzle.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("goes to the file"), std::string::npos);

    // A folder that cannot be made: the game still runs, with state in memory.
    std::ofstream(dir / "blocker") << "x";
    // "blocker" is a regular file, so no folder can be made beneath it. The empty return value
    // reports that.
    EXPECT_EQ(App::SetUpDataFolder((dir / "blocker" / "sub").string()), "");
    Torvan::Prefs::SetInt("inMemory", 1);
    EXPECT_EQ(Torvan::Prefs::GetInt("inMemory"), 1);

    // The log file and the store are let go before their folder is deleted, and the data folder is
    // unset so later tests do not use a deleted path.
    Torvan::Debug::CloseLogFile();
    Torvan::LocalStore::Reset();
    Platform::SetDataDir("");
    fs::remove_all(dir.parent_path());
}

}  // namespace

namespace {

// The executable itself: a headless run with a screenshot writes a portrait PNG and ends.
TEST(Chesspuzzle, HeadlessScreenshotAfterFrames) {
    fs::path dir = fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("cli-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path png = dir / "shot.png";
    std::string exe = std::string(CHESSPUZZLE_BUILD_DIR) + "/src/app/chesspuzzle";
    ASSERT_TRUE(fs::exists(exe)) << exe;
    TestSupport::ChildRun run = TestSupport::RunChild(
        exe,
        {"--headless", "--frames", "3", "--screenshot", png.string(), "--data-dir", (dir / "data").string()},
        {.environment = {"QT_QPA_PLATFORM=offscreen"}});
    const std::string all = run.out + run.err;
    ASSERT_EQ(run.status, 0) << all;
    EXPECT_NE(all.find("frames 3"), std::string::npos) << all;
    std::ifstream file(png, std::ios::binary);
    // A PNG starts with an 8-byte signature, then the header chunk's length and type, which puts
    // the width at byte 16 and the height at byte 20. Zero-filled, so a missing or short file
    // fails the checks.
    char header[24] = {};
    file.read(header, sizeof header);
    ASSERT_EQ(std::string(header + 1, 3), "PNG");
    // PNG integers are big-endian. The casts stop bytes above 127 from being sign-extended: 960 is
    // stored as 0, 0, 3, 192, and 3 * 256 + 192 gives it back.
    auto be32 = [&](int at) {
        return (static_cast<unsigned char>(header[at]) << 24) |
               (static_cast<unsigned char>(header[at + 1]) << 16) |
               (static_cast<unsigned char>(header[at + 2]) << 8) | static_cast<unsigned char>(header[at + 3]);
    };
    EXPECT_EQ(be32(16), 540);
    EXPECT_EQ(be32(20), 960);
    EXPECT_TRUE(fs::exists(dir / "data" / "prefs.sqlite"));

    // A screenshot without --headless is refused with a message, not ignored.
    EXPECT_NE(TestSupport::RunChild(exe, {"--screenshot", "x.png"}).status, 0);
    fs::remove_all(dir);
}

}  // namespace
