#include "framework/Debug.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "framework/LogFile.h"

using Torvan::Debug;
using Torvan::LogChannel;
using Torvan::LogLevel;

namespace {

struct Line {
    LogChannel channel;
    std::string text;
};

// Captures the platform log and restores every switch afterwards.
class DebugTest : public ::testing::Test {
protected:
    void SetUp() override {
        _savedPhone = Debug::IsPhonePlatform;
        Debug::SetSink([this](LogChannel c, std::string_view t, const void*) {
            _lines.push_back({c, std::string(t)});
        });
    }
    void TearDown() override {
        Debug::SetSink({});
        Debug::IsPhonePlatform = _savedPhone;
        Debug::DisableAllLogs = false;
        Debug::EnableAllLogs = false;
        Debug::MutedPrefixes().clear();
    }

    bool _savedPhone = false;
    std::vector<Line> _lines;
};

struct FilterCase {
    const char* name;
    bool phone;
    bool enableAll;
    bool disableAll;
    LogLevel level;
    bool written;
    LogChannel channel;
    const char* text;
};

TEST_F(DebugTest, LevelsReachTheRightChannelPerPlatform) {
    const FilterCase cases[] = {
        {"phone message silent", true, false, false, LogLevel::Message, false, LogChannel::Normal, ""},
        {"phone info silent", true, false, false, LogLevel::Info, false, LogChannel::Normal, ""},
        {"phone editor-only is a warning", true, false, false, LogLevel::ErrorEditorOnly, true,
         LogChannel::Warning, "x"},
        {"phone warning", true, false, false, LogLevel::Warning, true, LogChannel::Warning, "x"},
        {"phone error", true, false, false, LogLevel::Error, true, LogChannel::Error, "x"},
        {"phone message with all logs", true, true, false, LogLevel::Message, true, LogChannel::Normal, "x"},
        {"phone info with all logs", true, true, false, LogLevel::Info, true, LogChannel::Normal,
         "<color=cyan>x</color>"},
        {"desktop message", false, false, false, LogLevel::Message, true, LogChannel::Normal, "x"},
        {"desktop info is wrapped in colour", false, false, false, LogLevel::Info, true, LogChannel::Normal,
         "<color=cyan>x</color>"},
        {"desktop editor-only is an error", false, false, false, LogLevel::ErrorEditorOnly, true,
         LogChannel::Error, "x"},
        {"disabled drops errors", false, false, true, LogLevel::Error, false, LogChannel::Normal, ""},
        {"disabled wins over enabled", true, true, true, LogLevel::Warning, false, LogChannel::Normal, ""},
        {"unknown level dropped", false, true, false, static_cast<LogLevel>(9), false, LogChannel::Normal,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _lines.clear();
        Debug::IsPhonePlatform = c.phone;
        Debug::EnableAllLogs = c.enableAll;
        Debug::DisableAllLogs = c.disableAll;
        Debug::Log("x", c.level);
        if (!c.written) {
            EXPECT_TRUE(_lines.empty());
            continue;
        }
        ASSERT_EQ(_lines.size(), 1u);
        EXPECT_EQ(_lines[0].channel, c.channel);
        EXPECT_EQ(_lines[0].text, c.text);
    }
}

TEST_F(DebugTest, MutedPrefixesDropLinesAndDirectWritesAreUnfiltered) {
    Debug::MutedPrefixes().push_back("[Ads]");
    EXPECT_TRUE(Debug::IsMuted("[Ads] loaded"));
    EXPECT_FALSE(Debug::IsMuted("[Wallet] [Ads]"));
    Debug::Log("[Ads] loaded", LogLevel::Error);
    EXPECT_TRUE(_lines.empty());

    Debug::DisableAllLogs = true;
    Debug::LogWarning("direct");
    ASSERT_EQ(_lines.size(), 1u);
    EXPECT_EQ(_lines[0].channel, LogChannel::Warning);
}

TEST_F(DebugTest, AnyValueIsLoggedByItsText) {
    Debug::Log(42, LogLevel::Warning);
    Debug::Log(std::string("text"), LogLevel::Warning);
    Debug::Log(true, LogLevel::Warning);
    ASSERT_EQ(_lines.size(), 3u);
    EXPECT_EQ(_lines[0].text, "42");
    EXPECT_EQ(_lines[1].text, "text");
    EXPECT_EQ(_lines[2].text, "True");
}

TEST(LogFile, RotatesPastTheSizeLimitAndKeepsTheNewestFiles) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("logfile-" + std::to_string(getpid()));
    fs::remove_all(dir);
    std::string path = (dir / "chesspuzzle.log").string();
    {
        Torvan::LogFile file(path, 100, 2);
        ASSERT_TRUE(file.IsOpen());
        for (int i = 0; i < 10; ++i) file.WriteLine("line " + std::to_string(i) + std::string(30, '.'));
    }
    // Each line is 38 bytes, two fit under 100: lines 8-9 current, 6-7 in .1, 4-5 in .2, no .3.
    auto firstLine = [](const std::string& p) {
        std::ifstream in(p);
        std::string l;
        std::getline(in, l);
        return l.substr(0, 6);
    };
    EXPECT_EQ(firstLine(path), "line 8");
    EXPECT_EQ(firstLine(path + ".1"), "line 6");
    EXPECT_EQ(firstLine(path + ".2"), "line 4");
    EXPECT_FALSE(fs::exists(path + ".3"));
    EXPECT_LE(fs::file_size(path), 100u);

    // The default platform log writes every channel into the file.
    ASSERT_TRUE(Debug::OpenLogFile(dir.string(), 1 << 20, 1));
    Debug::LogError("file error line");
    Debug::CloseLogFile();
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find(" E file error line"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
