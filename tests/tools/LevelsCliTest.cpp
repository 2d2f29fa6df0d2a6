// chesstool levels verify and show as a user runs them: exit status and report lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/support/ChildProcess.h"

namespace {

// The status starts at -1, which differs from the 0, 1 and 2 these tests expect from the tool.
struct ToolRun {
    int status = -1;
    std::string output;  // standard output, then standard error
};

// Joining both streams lets a test search for a message without knowing where it was printed. The
// order between the two streams is not kept.
ToolRun RunTool(const std::vector<std::string>& args) {
    TestSupport::ChildRun run = TestSupport::RunChild(CHESSTOOL_PATH, args);
    return {run.status, run.out + run.err};
}

ToolRun Verify(const std::string& file) { return RunTool({"levels", "verify", "--quiet", file}); }

std::string Write(const std::string& name, const std::string& text) {
    auto path = std::filesystem::path(CHESSPUZZLE_BUILD_DIR) / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the tool is started on the file.
    std::ofstream(path) << text;
    return path.string();
}

// Three exit codes are told apart: 0 when every level passes, 1 when a level fails, and 2 when the
// pack cannot be read at all.
TEST(LevelsCliTest, VerifyExitStatusAndReport) {
    std::string good = Write("tools_cli_good.json", R"({"levels": [
        {"Fen": "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "MoveLimit": 1}]})");
    ToolRun ok = Verify(good);
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_NE(ok.output.find("1 levels (mate in 1: 1), 0 failing"), std::string::npos) << ok.output;

    // The second level repeats the first and also allows 2 moves where a mate in 1 exists. The
    // test looks only for the level's number and position, not for which fault is named.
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

// The cross-check asks an outside UCI engine; here our own (`chesstool uci`) stands in for it.
TEST(LevelsCliTest, CrossCheckAgainstAUciEngine) {
    // Program and argument travel as one string, so the tool itself has to separate "uci" from the
    // path.
    const std::string engine = std::string(CHESSTOOL_PATH) + " uci";
    std::string good = Write("tools_cli_cross_good.json", R"({"levels": [
        {"Fen": "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "MoveLimit": 1, "Keys": ["a1a8"]},
        {"Fen": "2r2r1k/pp5p/6p1/8/2Bp1P2/2B5/P5PP/2K4R w - - 0 1", "MoveLimit": 2, "Keys": ["c3d4"]}]})");
    ToolRun ok = RunTool({"levels", "verify", "--quiet", "--threads", "2", "--cross-check", engine, good});
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_NE(ok.output.find("agrees on 2 of 2 levels"), std::string::npos) << ok.output;

    // A wrong key on record, and a move limit past the mate the engine finds.
    std::string bad = Write("tools_cli_cross_bad.json", R"({"levels": [
        {"Fen": "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "MoveLimit": 1, "Keys": ["a1a7"]},
        {"Fen": "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "MoveLimit": 2}]})");
    ToolRun failed = RunTool({"levels", "verify", "--quiet", "--cross-check", engine, bad});
    EXPECT_EQ(failed.status, 1) << failed.output;
    // Both levels hold the same position, where a1a8 mates at once. The first has the right length
    // but records a1a7, so the key is disputed. The second records no key, so only its limit of 2
    // against the mate in 1 can be. That leaves 0 of 2 agreeing.
    EXPECT_NE(failed.output.find("the engine mates with a1a8, the recorded key is a1a7"), std::string::npos)
        << failed.output;
    EXPECT_NE(failed.output.find("the engine reports mate in 1 with a1a8, the move limit is 2"), std::string::npos)
        << failed.output;
    EXPECT_NE(failed.output.find("agrees on 0 of 2 levels"), std::string::npos) << failed.output;

    // The pack is the good one, so status 2 can only come from the engine that fails to start.
    // This is why its file is removed after this run.
    ToolRun missing = RunTool({"levels", "verify", "--quiet", "--cross-check", "/nonexistent/engine", good});
    EXPECT_EQ(missing.status, 2) << missing.output;
    EXPECT_NE(missing.output.find("cannot start the engine"), std::string::npos) << missing.output;
    std::filesystem::remove(good);
    std::filesystem::remove(bad);
}

TEST(LevelsCliTest, ShowAnalysesOnePosition) {
    // The FEN contains spaces but is passed as a single argument. The knight mates on f7 because
    // the black king on h8 is shut in by its own rook and pawns.
    ToolRun shown = RunTool({"levels", "show", "6rk/6pp/8/6N1/8/8/8/K7 w - - 0 1"});
    EXPECT_EQ(shown.status, 0) << shown.output;
    for (const char* line : {"mate in 1, keys g5f7", "themes: smotheredMate", "as a level: acceptable"})
        EXPECT_NE(shown.output.find(line), std::string::npos) << shown.output;
    // A legal position without a short mate gives status 1, not the 2 used when the tool cannot do
    // its work.
    ToolRun none = RunTool({"levels", "show", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("no forced mate in 4"), std::string::npos) << none.output;
}

}  // namespace
