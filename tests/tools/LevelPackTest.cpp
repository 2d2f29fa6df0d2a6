/*
 * Takes a level pack from JSON text to verdict: parsing, refusing malformed input, a round trip
 * through a file, and proving the mates. Errors come back as strings and an empty string means
 * success, so the tests compare with "" or search for a fragment of the message. The verification
 * tests feed hand-made entries to VerifyLevels and read the report, whose failures stand in pack
 * order with level numbers that start at 1.
 */
#include "tools/levels/LevelPack.h"

#include "chess/ai/MateProver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
using Levels::LevelEntry;

TEST(LevelPackTest, ParsesBothListFormsAndIgnoresOtherKeys) {
    std::vector<LevelEntry> levels;
    ASSERT_EQ(Levels::ParseLevels(R"([{"Fen": "a", "MoveLimit": 2, "Index": 9, "State": 1}])", levels), "");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].fen, "a");
    EXPECT_EQ(levels[0].moveLimit, 2);

    // The vector still holds the entry from the first parse, so a size of 2 rather than 3 shows
    // that parsing replaces the contents. The keys also differ in case from entry to entry, and
    // both spellings must be found.
    ASSERT_EQ(Levels::ParseLevels(R"({"Levels": [{"fen": "b", "movelimit": 3}, {"Fen": "c", "MoveLimit": 1}]})",
                                  levels),
              "");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].fen, "b");
    EXPECT_EQ(levels[0].moveLimit, 3);
    EXPECT_EQ(levels[1].fen, "c");
}

TEST(LevelPackTest, RejectsMalformedPacks) {
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {"{", "not valid JSON"},
        {R"({"list": []})", "no \"levels\" list"},
        {R"({"levels": 3})", "not a list"},
        {R"([1])", "level 1: not an object"},
        {R"([{"Fen": "a", "MoveLimit": 1}, {"MoveLimit": 1}])", "level 2: no \"Fen\""},
        {R"([{"Fen": "a", "MoveLimit": "2"}])", "level 1: no whole-number \"MoveLimit\""},
        {R"([{"Fen": "a", "MoveLimit": 1.5}])", "level 1: no whole-number \"MoveLimit\""},
        {R"([{"Fen": "a", "MoveLimit": 99999999999}])", "out of range"},
    };
    // Messages number the levels from 1, so the second object without a "Fen" is "level 2".
    // 99999999999 is a whole number but exceeds 2,147,483,647, which is why it gets the range
    // error and not the whole-number one.
    for (const auto& c : cases) {
        std::vector<LevelEntry> levels;
        std::string error = Levels::ParseLevels(c.json, levels);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " gave: " << error;
    }
}

TEST(LevelPackTest, WritesWhatItReads) {
    // The second entry is no chess position: reading and writing do not judge the FEN, and its
    // quotes must survive JSON escaping.
    std::vector<LevelEntry> levels = {{"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1}, {"x \"quoted\"", 4}};
    auto path = std::filesystem::path(CHESSPUZZLE_BUILD_DIR) / "tools_levels_roundtrip.json";
    ASSERT_EQ(Levels::WriteLevels(path.string(), levels), "");
    std::vector<LevelEntry> read;
    ASSERT_EQ(Levels::ReadLevels(path.string(), read), "");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].fen, levels[1].fen);
    EXPECT_EQ(read[1].moveLimit, 4);
    std::filesystem::remove(path);
    EXPECT_NE(Levels::ReadLevels(path.string(), read).find("cannot read"), std::string::npos);
}

TEST(LevelPackTest, VerifyReportsEveryKindOfFault) {
    const std::string mateIn1 = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
    const std::string mateIn2 = "r1r3k1/pb2Bp2/n1p3pQ/1p5p/7P/2P5/PRP1BP1N/4R1K1 w - - 0 1";
    std::vector<LevelEntry> levels = {
        {mateIn1, 1},                                                   // 1 sound
        {mateIn2, 2},                                                   // 2 sound
        {mateIn2, 3},                                                   // 3 shorter mate exists (and repeated)
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 2},  // 4 no mate
        {"6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1", 1},                       // 5 black to move
        {"6k1/5ppp/8/8/8/8/8/R5K w - - 0 1", 1},                        // 6 broken FEN
        {"6k1/5ppp/8/8/8/8/8/R6K w - - 0 1", 0},                        // 7 no move limit
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 5 9", 1},                       // 8 level 1 again, other clocks
    };
    // The report must not depend on which thread finishes first. Levels 3 to 8 give one failure
    // apiece, so level 3, both too long and a repeat, is reported just for its shorter mate.
    for (int threads : {1, 3}) {
        Levels::VerifyReport report = Levels::VerifyLevels(levels, threads);
        EXPECT_EQ(report.levels, 8);
        ASSERT_EQ(report.failures.size(), 6u);
        auto problem = [&](size_t i) { return report.failures[i].problem; };
        EXPECT_EQ(report.failures[0].index, 3);
        EXPECT_NE(problem(0).find("mate in 2"), std::string::npos) << problem(0);
        EXPECT_EQ(report.failures[1].index, 4);
        EXPECT_NE(problem(1).find("no forced mate in 2"), std::string::npos);
        EXPECT_NE(problem(2).find("black is to move"), std::string::npos);
        EXPECT_NE(problem(3).find("does not load"), std::string::npos);
        EXPECT_NE(problem(4).find("move limit 0"), std::string::npos);
        EXPECT_EQ(report.failures[5].index, 8);
        // Level 8 differs from level 1 in the two move counters alone, "5 9" against "0 1", and
        // these do not make a position new.
        EXPECT_NE(problem(5).find("same position as level 1"), std::string::npos);
        // The limits run 1, 2, 3, 2, 1, 1, 0, 1, so they fall after level 3.
        EXPECT_FALSE(report.ordered);
        // Failing levels are counted too: limit 1 covers levels 1, 5, 6 and 8, and limit 2 covers
        // levels 2 and 4.
        EXPECT_EQ(report.countPerMoveLimit[1], 4);
        EXPECT_EQ(report.countPerMoveLimit[2], 2);
    }
}

TEST(LevelPackTest, VerifyAcceptsASoundOrderedPackAndReportsProgress) {
    std::vector<LevelEntry> levels = {{"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},
                                      {"r1r3k1/pb2Bp2/n1p3pQ/1p5p/7P/2P5/PRP1BP1N/4R1K1 w - - 0 1", 2}};
    std::vector<int> seen;
    Levels::VerifyReport report = Levels::VerifyLevels(levels, 2, [&](int done, int total) {
        EXPECT_EQ(total, 2);
        // A plain vector without a lock: the test relies on progress calls that do not overlap and
        // that report rising counts.
        seen.push_back(done);
    });
    EXPECT_TRUE(report.failures.empty());
    EXPECT_TRUE(report.ordered);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

}  // namespace
