// The pack the game ships: every level proven, in order, varied.
#include "tools/levels/Generator.h"
#include "tools/levels/LevelPack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kPack = std::string(CHESSPUZZLE_ASSETS_DIR) + "/levels.json";

TEST(ShippedPackTest, EveryLevelIsAForcedMateOfExactlyItsMoveLimit) {
    std::vector<Levels::LevelEntry> levels;
    ASSERT_EQ(Levels::ReadLevels(kPack, levels), "");
    ASSERT_GE(levels.size(), 300u);
    Levels::VerifyReport report = Levels::VerifyLevels(levels, 4);
    // ADD_FAILURE does not stop the test, so a single run lists all the failing levels.
    for (const auto& failure : report.failures) {
        ADD_FAILURE() << "level " << failure.index << " (" << failure.fen << "): " << failure.problem;
    }
    EXPECT_TRUE(report.ordered);
    EXPECT_EQ(levels.front().moveLimit, 1);
    for (int length = 1; length <= 4; length++) EXPECT_GT(report.countPerMoveLimit[length], 0) << length;
    // The counts are sorted by move limit, so the last key is the longest mate in the pack.
    // Together with the loop above this fixes the lengths at exactly 1 to 4.
    EXPECT_EQ(report.countPerMoveLimit.rbegin()->first, 4);
}

TEST(ShippedPackTest, PackIsVaried) {
    std::vector<Levels::LevelEntry> levels;
    ASSERT_EQ(Levels::ReadLevels(kPack, levels), "");
    int quiet = 0, checks = 0, sacrifices = 0, promotions = 0, endgames = 0, middlegames = 0, castled = 0,
        uncastled = 0;
    for (const auto& level : levels) {
        Levels::Candidate c;
        ASSERT_TRUE(Levels::DescribeCandidate(level.fen, level.moveLimit, c)) << level.fen;
        // Each flag adds 0 or 1, and one level may count under several kinds: a checking sacrifice
        // in a middlegame raises checks, sacrifices and middlegames. Quiet means neither check nor
        // capture, so a promotion can still be quiet.
        quiet += !c.keyCheck && !c.keyCapture;
        checks += c.keyCheck;
        sacrifices += c.keySacrifice;
        promotions += c.keyPromotion;
        endgames += c.endgame;
        middlegames += !c.endgame;
        // The king's state is a string, and a value other than these two would count for neither.
        castled += c.blackKing == "castled";
        uncastled += c.blackKing == "uncastled";
    }
    // At least a handful of each kind the pack promises.
    for (int count : {quiet, checks, sacrifices, promotions, endgames, middlegames, castled, uncastled}) {
        EXPECT_GE(count, 5);
    }
}

}  // namespace
