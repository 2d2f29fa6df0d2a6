// The pack the game ships: every property `chesstool levels verify` checks, on every level.
#include "tools/levels/LevelPack.h"
#include "tools/levels/Themes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

const std::string kPack = std::string(CHESSPUZZLE_ASSETS_DIR) + "/levels.json";

// Under the sanitizers every tenth level is analysed (the pack-wide rules still cover all):
// the code paths are the same, and the release run checks every level.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kEvery = 10;
#else
constexpr int kEvery = 1;
#endif

TEST(ShippedPackTest, EveryLevelAndEveryPackRuleVerifies) {
    Levels::LevelPack pack;
    ASSERT_EQ(Levels::ReadPack(kPack, pack), "");
    ASSERT_TRUE(pack.settings.has_value()) << "the shipped pack records the settings it was made with";
    ASSERT_GE(pack.levels.size(), 1000u);
    Levels::VerifyReport report = Levels::VerifyPack(pack, 4, {}, kEvery);
    EXPECT_TRUE(report.full);
    for (const auto& failure : report.failures) {
        ADD_FAILURE() << (failure.index ? "level " + std::to_string(failure.index) + " (" + failure.fen + "): " : "")
                      << failure.problem;
    }
    for (int length = 1; length <= 4; length++) EXPECT_GT(report.countPerMoveLimit[length], 0) << length;
}

TEST(ShippedPackTest, LengthsAndThemesMixAlongThePack) {
    Levels::LevelPack pack;
    ASSERT_EQ(Levels::ReadPack(kPack, pack), "");
    ASSERT_TRUE(pack.settings.has_value());
    // Every stretch of 50 levels past the teaching ones holds at least three mate lengths and
    // three themes, and most themes the tagger knows turn up somewhere.
    std::set<std::string> everywhere;
    for (size_t start = pack.settings->ramp.teaching; start < pack.levels.size(); start += 50) {
        std::set<int> lengths;
        std::set<std::string> themes;
        for (size_t i = start; i < std::min(pack.levels.size(), start + 50); i++) {
            lengths.insert(pack.levels[i].moveLimit);
            themes.insert(pack.levels[i].themes.begin(), pack.levels[i].themes.end());
        }
        if (start + 50 > pack.levels.size()) break;  // a short last stretch
        EXPECT_GE(lengths.size(), 3u) << "levels from " << start + 1;
        EXPECT_GE(themes.size(), 3u) << "levels from " << start + 1;
        everywhere.insert(themes.begin(), themes.end());
    }
    EXPECT_GE(everywhere.size(), Levels::ThemeNames().size() * 2 / 3);
}

}  // namespace
