// The executable's solver: it plays a small pack through the pointer (a drag, taps, the
// promotion popup) against the embedded backend and reports each level and a summary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

std::string RunAutoplay(const fs::path& dir, int levels, int* status) {
    std::string exe = std::string(CHESSPUZZLE_BUILD_DIR) + "/src/app/chesspuzzle";
    TestSupport::ChildRun run = TestSupport::RunChild(
        exe,
        {"--headless", "--autoplay", std::to_string(levels), "--backend-data", (dir / "backend").string(),
         "--data-dir", (dir / "data").string(), "--screenshot",
         (fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / "autoplay.png").string()},
        {.environment = {"QT_QPA_PLATFORM=offscreen"}});
    *status = run.status;
    return run.out;
}

TEST(Autoplay, SolvesAPromotionMateAndAMateInTwoThenSummarises) {
    fs::path dir = fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("autoplay-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "backend");
    fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", dir / "backend" / "server",
             fs::copy_options::recursive);
    // 1. c8=Q# (dragged, then the popup's queen); 2. Kb6 Kb8 Rh8# (tapped).
    std::ofstream(dir / "backend" / "levels.json")
        << R"({"levels":[{"Fen":"k7/2P5/1K6/8/8/8/8/8 w - - 0 1","MoveLimit":1},)"
        << R"({"Fen":"k7/8/2K5/8/8/8/8/7R w - - 0 1","MoveLimit":2}]})";

    int status = 0;
    std::string out = RunAutoplay(dir, 2, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("level 1: won (BlackIsMated) in 1/1 moves"), std::string::npos) << out;
    EXPECT_NE(out.find("level 2: won (BlackIsMated) in 2/2 moves"), std::string::npos) << out;
    EXPECT_NE(out.find("autoplay: 2 levels played, 2 won, 0 lost, 3 moves"), std::string::npos) << out;
    fs::remove_all(dir);
}

// The engine, playing black with the shipped settings, must not turn a level of the shipped pack
// into a lost one: the solver wins the teaching levels and a sample from all along the pack (its
// mates in one to four) through the real screens and backend.
TEST(Autoplay, WinsASampleFromAllAlongTheShippedPack) {
    fs::path dir = fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("autoplay-pack-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "backend");
    fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", dir / "backend" / "server",
             fs::copy_options::recursive);
    std::ifstream in(fs::path(CHESSPUZZLE_ASSETS_DIR) / "levels.json");
    nlohmann::json pack = nlohmann::json::parse(in);
    nlohmann::json sample = nlohmann::json::array();
    const auto& levels = pack["levels"];
    for (size_t i = 0; i < levels.size(); i += i < 4 ? 1 : 90) sample.push_back(levels[i]);
    std::ofstream(dir / "backend" / "levels.json") << nlohmann::json{{"levels", sample}}.dump();
    const int count = static_cast<int>(sample.size());
    ASSERT_GE(count, 15);

    int status = 0;
    std::string out = RunAutoplay(dir, count, &status);
    EXPECT_EQ(status, 0) << out;
    for (int level = 1; level <= count; ++level) {
        EXPECT_NE(out.find("level " + std::to_string(level) + ": won"), std::string::npos) << out;
    }
    EXPECT_NE(out.find("autoplay: " + std::to_string(count) + " levels played, " + std::to_string(count) +
                       " won, 0 lost"),
              std::string::npos)
        << out;
    fs::remove_all(dir);
}

}  // namespace
