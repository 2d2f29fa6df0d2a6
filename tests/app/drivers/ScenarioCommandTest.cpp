// The executable's scenario mode: its exit codes, the failure report a person reads (with the
// screenshot it names), and the launch link of the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

// Runs the built executable as a child process and judges it by its exit status and its text
// output. RunScenario writes the script into the test's folder, puts the command line together and
// hands back both results in a CommandRun. The tests meet three statuses: 0 for a scenario that
// passed, 1 for an expectation that failed, and 2 for a script or an option refused before play. A
// test that needs its own level pack must write it before RunScenario, because the child starts
// and ends inside that call.
struct CommandRun {
    int status = -1;
    std::string out;
};

// Runs the game on a scenario written into `dir`; `extra` are the options before --scenario.
// Paths are given whole, so the report names the scenario by its full path. These runs test the
// scenario command, not the ads: they play without them.
CommandRun RunScenario(const fs::path& dir, const std::string& scenario,
                       std::vector<std::string> extra = {"--headless"}) {
    fs::create_directories(dir);
    // The stream is a temporary, closed at the end of this statement, so the script is fully on
    // disk before the child opens it.
    std::ofstream(dir / "s.scenario") << scenario;
    const std::string exe = std::string(CHESSPUZZLE_BUILD_DIR) + "/src/app/chesspuzzle";
    std::vector<std::string> args;
    args.insert(args.end(), extra.begin(), extra.end());
    // Callers that want a headless run must put --headless first, since only the front option is
    // looked at. The size test comes first because front() on an empty vector is undefined.
    if (extra.size() > 0 && extra.front() == "--headless") args.push_back("--no-ads");
    for (std::string arg : {std::string("--scenario"), (dir / "s.scenario").string(), std::string("--scenario-out"),
                            (dir / "out").string()})
        args.push_back(arg);
    TestSupport::ChildRunOptions options;
    options.environment = {"QT_QPA_PLATFORM=offscreen"};
    const TestSupport::ChildRun child = TestSupport::RunChild(exe, args, options);
    // The error stream is appended after the standard one, so the order of the text is not the
    // order in time; the tests search for single pieces.
    return {child.status, child.out + child.err};
}

std::string ScenarioPath(const fs::path& dir) { return (dir / "s.scenario").string(); }

// Removes what an earlier process with the same id may have left, and returns a path that does not
// exist yet; RunScenario creates it.
fs::path TestDir(const std::string& name) {
    fs::path dir =
        fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("scenario-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    return dir;
}

TEST(ScenarioCommand, AFailedExpectationExitsOneWithTheStepTheScreensAndAScreenshot) {
    const fs::path dir = TestDir("fail");
    const CommandRun run =
        RunScenario(dir,
                    "# the lobby, then a text it does not show\nset pref TorvanWallet_NewPlayer 0\n"
                    "wait for screen LobbyScreen timeout 30\n"
                    "expect text \"Lvl 7\" in Level Pill\n");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("scenario FAILED at " + ScenarioPath(dir) + ":4: expect text \"Lvl 7\" in Level Pill"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("found:    Level Pill holds \"Lvl 1\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("visible texts: \"Chess Puzzle\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("screens: LobbyScreen (top last)"), std::string::npos) << run.out;
    // The size rules out an empty or cut-off picture without comparing pixels.
    EXPECT_TRUE(fs::file_size(dir / "out" / "s-failed.png") > 1000) << run.out;
}

TEST(ScenarioCommand, ABadScenarioOrAWindowRunIsRefusedBeforeTheGameStarts) {
    const fs::path dir = TestDir("bad");
    CommandRun run = RunScenario(dir, "wait 1\nwait for screen\n");
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find(ScenarioPath(dir) + ":2: missing screen name"), std::string::npos) << run.out;
    // This script is valid and the options are empty, so the missing --headless is the reason for
    // the refusal.
    run = RunScenario(dir, "wait 1\n", {});
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find("--scenario needs --headless"), std::string::npos) << run.out;
}

TEST(ScenarioCommand, WaitsForTheEnginesReplyBetweenTwoMoves) {
    // A pack of one mate in two: 1.Kb6 Kb8 (black's only move) 2.Rh8#.
    const fs::path dir = TestDir("turn");
    fs::create_directories(dir / "backend");
    fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", dir / "backend" / "server",
             fs::copy_options::recursive);
    std::ofstream(dir / "backend" / "levels.json")
        << R"({"levels":[{"Fen":"k7/8/2K5/8/8/8/8/7R w - - 0 1","MoveLimit":2}]})";
    // The counter shows the moves left: 2/2 at the start, 1/2 after the king's drag. The wait for
    // turn must stand before the rook's taps, as black's reply comes in between.
    const CommandRun run = RunScenario(dir,
                                       "set pref TorvanWallet_NewPlayer 0\n"
                                       "wait for screen LobbyScreen timeout 30\ntap \"Play\"\n"
                                       "wait for screen GameplayScreen\nwait 1.2\nexpect text \"Moves:2/2\"\n"
                                       "drag c6 b6\nwait for turn\nexpect text \"Moves:1/2\"\n"
                                       "tap h1\ntap h8\nwait for screen NextLevelPopup\n",
                                       {"--headless", "--backend-data", (dir / "backend").string()});
    EXPECT_EQ(run.status, 0) << run.out;
}

TEST(ScenarioCommand, TheCommandLinesLinkIsTheLaunchLink) {
    const fs::path dir = TestDir("link");
    // No step opens the link, so the log line has to come from the command line option.
    const CommandRun run =
        RunScenario(dir, "expect log \"[App] launch link: chesspuzzle://invite?code=ZZ9\"\n",
                    {"--headless", "--link", "chesspuzzle://invite?code=ZZ9"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("scenario passed: " + ScenarioPath(dir) + ", 1 steps"), std::string::npos) << run.out;
}

}  // namespace
