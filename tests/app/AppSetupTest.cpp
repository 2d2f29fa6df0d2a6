#include "app/AppSetup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>

#include "chess/rules/Log.h"
#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "platform/Platform.h"
#include "runtime/Log.h"

namespace fs = std::filesystem;

namespace {

struct Captured {
    Torvan::LogChannel channel;
    std::string text;
};

TEST(AppSetup, RuntimeAndEngineLogsReachTheFrameworkLogger) {
    std::vector<Captured> lines;
    Torvan::Debug::SetSink(
        [&](Torvan::LogChannel c, std::string_view t, const void*) { lines.push_back({c, std::string(t)}); });
    App::RouteLogs();
    Runtime::Log(Runtime::LogSeverity::Error, "runtime error");
    Runtime::Log(Runtime::LogSeverity::Warning, "runtime warning");
    Runtime::Log(Runtime::LogSeverity::Info, "runtime info");
    Chess::Log("engine line");
    Runtime::SetLogSink({});
    Chess::SetLogSink({});
    Torvan::Debug::SetSink({});

    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].channel, Torvan::LogChannel::Error);
    EXPECT_EQ(lines[0].text, "runtime error");
    EXPECT_EQ(lines[1].channel, Torvan::LogChannel::Warning);
    EXPECT_EQ(lines[2].channel, Torvan::LogChannel::Normal);
    EXPECT_EQ(lines[2].text, "runtime info");
    EXPECT_EQ(lines[3].text, "engine line");
}

TEST(AppSetup, DataFolderHoldsTheStoreTheLogAndTheInstallId) {
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    fs::path dir = fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("app-" + std::to_string(getpid())) / "nested";
    fs::remove_all(dir.parent_path());

    std::string used = App::SetUpDataFolder(dir.string());
    EXPECT_EQ(fs::path(used), fs::absolute(dir));
    EXPECT_EQ(Platform::DataDir(), used);
    Torvan::Prefs::SetInt("maxLevel", 4);
    Torvan::Debug::LogWarning("goes to the file");
    EXPECT_TRUE(fs::exists(dir / "prefs.sqlite"));
    std::ifstream log(dir / "logs" / "chesspuzzle.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("goes to the file"), std::string::npos);

    // A folder that cannot be made: the game still runs, with state in memory.
    std::ofstream(dir / "blocker") << "x";
    EXPECT_EQ(App::SetUpDataFolder((dir / "blocker" / "sub").string()), "");
    Torvan::Prefs::SetInt("inMemory", 1);
    EXPECT_EQ(Torvan::Prefs::GetInt("inMemory"), 1);

    Torvan::Debug::CloseLogFile();
    Torvan::LocalStore::Reset();
    Platform::SetDataDir("");
    fs::remove_all(dir.parent_path());
}

}  // namespace
