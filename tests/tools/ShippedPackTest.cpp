// The pack the game ships: every property `chesstool levels verify` checks, on every level.
#include "tools/levels/LevelPack.h"
#include "tools/levels/Themes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

TEST(ShippedPackTest, LengthsInterleaveAndThemesMixAlongThePack) {
    Levels::LevelPack pack;
    ASSERT_EQ(Levels::ReadPack(kPack, pack), "");
    ASSERT_TRUE(pack.settings.has_value());
    // The rating is more than the mate length: the hardest mates in N are rated above the
    // easiest mates in N + 1, so the two lengths meet on the ramp.
    std::map<int, std::pair<int, int>> range;  // length -> lowest and highest rating
    for (const auto& level : pack.levels) {
        auto [it, fresh] = range.try_emplace(level.moveLimit, level.rating, level.rating);
        it->second.first = std::min(it->second.first, level.rating);
        it->second.second = std::max(it->second.second, level.rating);
    }
    for (int length = 1; length < 4; length++)
        EXPECT_GT(range[length].second, range[length + 1].first) << "mates in " << length << " and " << length + 1;
    // Every stretch of 50 levels past the teaching ones holds at least three themes, and most
    // themes the tagger knows turn up somewhere.
    std::set<std::string> everywhere;
    for (size_t start = pack.settings->ramp.teaching; start + 50 <= pack.levels.size(); start += 50) {
        std::set<std::string> themes;
        for (size_t i = start; i < start + 50; i++)
            themes.insert(pack.levels[i].themes.begin(), pack.levels[i].themes.end());
        EXPECT_GE(themes.size(), 3u) << "levels from " << start + 1;
        everywhere.insert(themes.begin(), themes.end());
    }
    EXPECT_GE(everywhere.size(), Levels::ThemeNames().size() * 2 / 3);
}

}  // namespace
