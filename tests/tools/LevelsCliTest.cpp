// chesstool levels verify as a user runs it: exit status and failure lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/support/ChildProcess.h"

namespace {

struct ToolRun {
    int status = -1;
    std::string output;  // standard output, then standard error
};

// Joins both output streams, so a test can look for a message without knowing which stream carried
// it.
ToolRun Verify(const std::string& file) {
    TestSupport::ChildRun run = TestSupport::RunChild(CHESSTOOL_PATH, {"levels", "verify", "--quiet", file});
    return {run.status, run.out + run.err};
}

std::string Write(const std::string& name, const std::string& text) {
    auto path = std::filesystem::path(CHESSPUZZLE_BUILD_DIR) / name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(path) << text;
    return path.string();
}

// The exit status separates three outcomes: 0 for a sound pack, 1 for a pack with failing levels,
// 2 for a file that cannot be read.
TEST(LevelsCliTest, VerifyExitStatusAndReport) {
    std::string good = Write("tools_cli_good.json", R"({"levels": [
        {"Fen": "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "MoveLimit": 1}]})");
    ToolRun ok = Verify(good);
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_NE(ok.output.find("1 levels (mate in 1: 1), 0 failing"), std::string::npos) << ok.output;

    // The second entry repeats the first position with a limit of 2. The check pins the level
    // number and FEN in the failure line and leaves the reason open.
    std::string bad = Write("tools_cli_bad.json", R"({"levels": [
        {"Fen": "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "MoveLimit": 1},
        {"Fen": "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "MoveLimit": 2}]})");
    ToolRun failed = Verify(bad);
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_NE(failed.output.find("level 2 (6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1)"), std::string::npos)
        << failed.output;

    ToolRun missing = Verify((std::filesystem::path(CHESSPUZZLE_BUILD_DIR) / "tools_cli_missing.json").string());
    EXPECT_EQ(missing.status, 2) << missing.output;
    EXPECT_NE(missing.output.find("cannot read"), std::string::npos);
    std::filesystem::remove(good);
    std::filesystem::remove(bad);
}

}  // namespace
