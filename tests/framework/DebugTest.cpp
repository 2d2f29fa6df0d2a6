/*
 * Checks the log from the call down to the file. The first tests replace the platform sink and
 * look at which lines get through the switches, on which channel and with what text. The next ones
 * cover the pure text steps, which take tags and line breaks out and shorten huge lines for the
 * console. The last ones write real files in a directory per process and read them back for
 * rotation and repeated long texts. The switches, the sink and the muted prefixes are static and
 * shared, so the fixture puts them back after each of its tests.
 */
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
        // The sink receives a view, which need not outlive the call, so the text is copied into a
        // string.
        Debug::SetSink([this](LogChannel c, std::string_view t, const void*) {
            _lines.push_back({c, std::string(t)});
        });
    }
    void TearDown() override {
        // The sink captures this fixture, so it has to go before the fixture is destroyed.
        Debug::SetSink({});
        Debug::IsPhonePlatform = _savedPhone;
        Debug::DisableAllLogs = false;
        Debug::EnableAllLogs = false;
        // Emptied rather than restored: a prefix muted before the test would be lost as well.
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
    // When this is false, channel and text are placeholders that the loop does not read.
    bool written;
    LogChannel channel;
    const char* text;
};

TEST_F(DebugTest, LevelsReachTheRightChannelPerPlatform) {
    // On the phone, Message and Info are silent unless EnableAllLogs is set, and ErrorEditorOnly
    // falls to a warning; on the desktop it is an error. DisableAllLogs beats EnableAllLogs. The
    // level 9 has no name and is dropped even with all logs on.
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
        // The fixture lives through the whole table, so the lines of the previous case must go
        // first.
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
    // A prefix counts only at the very start of the line; the same tag further in does not mute
    // it.
    EXPECT_FALSE(Debug::IsMuted("[Wallet] [Ads]"));
    Debug::Log("[Ads] loaded", LogLevel::Error);
    EXPECT_TRUE(_lines.empty());

    // Log obeys this switch, as the table above shows, while LogWarning writes straight to the
    // sink.
    Debug::DisableAllLogs = true;
    Debug::LogWarning("direct");
    ASSERT_EQ(_lines.size(), 1u);
    EXPECT_EQ(_lines[0].channel, LogChannel::Warning);
}

TEST_F(DebugTest, AnyValueIsLoggedByItsText) {
    // Warning is used because a Message would be dropped on a phone with EnableAllLogs off.
    Debug::Log(42, LogLevel::Warning);
    Debug::Log(std::string("text"), LogLevel::Warning);
    Debug::Log(true, LogLevel::Warning);
    ASSERT_EQ(_lines.size(), 3u);
    EXPECT_EQ(_lines[0].text, "42");
    EXPECT_EQ(_lines[1].text, "text");
    // A bool is written as a capitalised word, not as 1.
    EXPECT_EQ(_lines[2].text, "True");
}

TEST(ReadableLog, TagsAndSpreadJsonLeaveTheTextPeopleRead) {
    struct Case {
        const char* name;
        const char* logged;
        const char* written;
    };
    // Known tags are removed by their form and not by their meaning: the <b> in the comparison
    // case goes too and leaves two spaces behind, while the lone < stays. JSON is folded only when
    // it spreads over lines, so the one-line object keeps the space after its colon.
    const Case cases[] = {
        {"colour wrap", "<color=cyan>Initialized</color>", "Initialized"},
        {"bold, italic and size", "<b>big</b> <i>news</i> <size=120%>now</size>", "big news now"},
        {"comparison is not a tag", "a <b> 3 and 2 < b", "a  3 and 2 < b"},
        {"unknown tags stay", "<div>x</div> <br>", "<div>x</div> <br>"},
        {"unclosed tag stays", "<color=red never closed", "<color=red never closed"},
        {"json over lines", "Received: {\n  \"a\": 1,\n  \"b\": [\n    2\n  ]\n}\n",
         "Received: {\"a\":1,\"b\":[2]}"},
        {"newline before json", "Got new data:\n{\"x\":\"y\"}", "Got new data: {\"x\":\"y\"}"},
        {"one-line json kept as is", "{\"a\": 1}", "{\"a\": 1}"},
        {"lines that are not json stay", "first\nsecond {not json", "first\nsecond {not json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Debug::ReadableText(c.logged), c.written);
    }
}

TEST(ReadableLog, TheConsoleShortensHugeLinesThatTheFileKeeps) {
    const std::string huge = "Response " + std::string(5000, 'x');
    EXPECT_EQ(Debug::ConsoleText(huge, 2000, ""), huge) << "without a file the console is the only copy";
    const std::string shown = Debug::ConsoleText(huge, 2000, "/data/logs/chesspuzzle.log");
    EXPECT_LT(shown.size(), 400u);
    EXPECT_EQ(shown.rfind("Response xxx", 0), 0u);
    // The text is 9 + 5000 = 5009 characters long, so 4709 left out means that the first 300 are
    // shown.
    EXPECT_NE(shown.find("4709 more characters in /data/logs/chesspuzzle.log"), std::string::npos) << shown;
    EXPECT_EQ(Debug::ConsoleText("short", 2000, "/f"), "short");
    // A cut never splits a multi-byte character.
    std::string accents;
    // 1500 characters of two bytes each make 3000 bytes, which is past the limit of 2000.
    for (int i = 0; i < 1500; ++i) accents += "\xC3\xA9";
    const std::string cut = Debug::ConsoleText(accents, 2000, "/f");
    const size_t kept = cut.find(" ... (");
    ASSERT_NE(kept, std::string::npos);
    // The marker begins where the kept text ends. An even offset means that both bytes of the last
    // character are there.
    EXPECT_EQ(kept % 2, 0u);
}

TEST(LogFile, RotatesPastTheSizeLimitAndKeepsTheNewestFiles) {
    namespace fs = std::filesystem;
    // The process number keeps test runs going on side by side out of each other's files.
    fs::path dir = fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("logfile-" + std::to_string(getpid()));
    fs::remove_all(dir);
    std::string path = (dir / "chesspuzzle.log").string();
    {
        // The inner block closes the file before it is read back. The limit is 100 bytes, with two
        // older files kept.
        Torvan::LogFile file(path, 100, 2);
        ASSERT_TRUE(file.IsOpen());
        for (int i = 0; i < 10; ++i) file.WriteLine("line " + std::to_string(i) + std::string(30, '.'));
    }
    // Each line is 38 bytes, two fit under 100: lines 8-9 current, 6-7 in .1, 4-5 in .2, no .3.
    auto firstLine = [](const std::string& p) {
        // A missing file leaves the string empty, so the comparison fails with "" instead of an
        // exception.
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
    Debug::LogInfo("tagged line");
    Debug::CloseLogFile();
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find(" E file error line"), std::string::npos);
    // The newline right after the text shows that no closing tag follows it in the file.
    EXPECT_NE(all.find(" I tagged line\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("color"), std::string::npos) << all;
    fs::remove_all(dir);
}

// A long text (a level pack) is written whole once, at this start or an earlier one; its next
// writings are its beginning and its digest. After a rotation the new file gets it whole again.
TEST(LogFile, ALongTextIsWrittenWholeOnceAndByItsDigestAfterwards) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("logfile-long-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const std::string path = (dir / "chesspuzzle.log").string();
    const std::string pack = "{\"levels\":[" + std::string(20000, 'x') + "]}";
    // One more space at the end is enough to make it a different text with a digest of its own.
    const std::string other = pack + " ";
    auto read = [&path] {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Counts the places where part occurs. Callers append a newline to tell the texts apart: pack
    // is also the beginning of other, but there a space follows it and not the line end.
    auto count = [](const std::string& all, const std::string& part) {
        size_t n = 0;
        for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++n;
        return n;
    };
    const std::string digest = Torvan::LogFile::Digest(pack);
    {
        Torvan::LogFile file(path, 1 << 20, 1);
        // The 5 is the length of "T1 I ", the part left out when texts are compared. Without it
        // the changing time would make each repetition look new.
        file.WriteLine("T1 I " + pack, 5);
        file.WriteLine("T2 I " + pack, 5);
        file.WriteLine("T3 I " + other, 5);
        file.WriteLine("T4 I short", 5);
    }
    {
        // The object that wrote the first copy is gone by now, yet the text must still be
        // recognised in the same file.
        Torvan::LogFile nextStart(path, 1 << 20, 1);
        nextStart.WriteLine("T5 I " + pack, 5);
    }
    std::string all = read();
    EXPECT_EQ(count(all, pack + "\n"), 1u) << "whole once";
    EXPECT_EQ(count(all, other + "\n"), 1u) << "another text is another text";
    // These are the lines T2 and T5, one from the same start and one from the next.
    EXPECT_EQ(count(all, "the same text as the line with digest " + digest), 2u);
    EXPECT_EQ(count(all, "(the line above has digest " + digest + ")"), 1u);
    EXPECT_NE(all.find("T5 I {\"levels\":[xxx"), std::string::npos) << "its beginning, after the time";
    EXPECT_NE(all.find("T4 I short\n"), std::string::npos);
    // Two long texts stand there whole, pack and other. A third copy of 20013 bytes would break
    // this limit.
    EXPECT_LT(fs::file_size(path), 3 * pack.size());

    // A small file rotates at every long line: each new file holds the text whole.
    {
        Torvan::LogFile small(path, 30000, 1);
        small.WriteLine("T6 I " + pack, 5);
        small.WriteLine("T7 I " + pack, 5);
    }
    // The file was already past 30000 bytes before T6, and T6 with T7 would pass it again, so each
    // goes to a new file. A digest remembered from the rotated file would leave no whole copy here
    // and give 0.
    EXPECT_EQ(count(read(), pack + "\n"), 1u) << "the current file holds it whole";
    fs::remove_all(dir);
}

}  // namespace
