/*
 * Exercises the level pack code from JSON text to verified chess. ParseLevels and ParsePack fill
 * entries from text, WriteLevels and FormatPack turn entries back into text, and VerifyLevels and
 * VerifyPack test the positions themselves and return a report. Parsing and file calls answer with
 * a string that is empty on success, so the tests compare it with "" or search it for a fragment
 * of the message. Verification collects failures instead, numbering levels from 1. RecordedPack
 * derives its records by analysing positions, which lets a test start from a consistent pack and
 * spoil one fact at a time.
 */
#include "tools/levels/LevelPack.h"

#include "chess/ai/MateProver.h"
#include "tools/levels/Puzzle.h"
#include "tools/levels/Rating.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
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

    // The same vector is passed again while it still holds level "a". The size of 2 below
    // therefore also shows that a parse replaces earlier contents instead of appending to them.
    // Mixing "fen" with "Fen" in one list covers the key spelling per entry.
    ASSERT_EQ(Levels::ParseLevels(R"({"Levels": [{"fen": "b", "movelimit": 3}, {"Fen": "c", "MoveLimit": 1}]})",
                                  levels),
              "");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].fen, "b");
    EXPECT_EQ(levels[0].moveLimit, 3);
    EXPECT_EQ(levels[1].fen, "c");
}

TEST(LevelPackTest, RejectsMalformedPacks) {
    // The error is only a fragment of the expected message, so the wording around it may change
    // freely. Level numbers in these messages count from 1: in the fifth case the first entry is
    // complete and the second lacks its position, which gives "level 2". The last limit,
    // 99999999999, is a whole number but does not fit a 32-bit int, hence a range error and not a
    // type error.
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
    for (const auto& c : cases) {
        std::vector<LevelEntry> levels;
        std::string error = Levels::ParseLevels(c.json, levels);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " gave: " << error;
    }
}

TEST(LevelPackTest, WritesWhatItReads) {
    // The second entry is no chess position at all: writing and reading keep the text as it is and
    // leave judging it to verification. Its quotation marks must be escaped in the JSON to come
    // back unchanged.
    std::vector<LevelEntry> levels = {{"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1}, {"x \"quoted\"", 4}};
    auto path = std::filesystem::path(CHESSPUZZLE_BUILD_DIR) / "tools_levels_roundtrip.json";
    ASSERT_EQ(Levels::WriteLevels(path.string(), levels), "");
    std::vector<LevelEntry> read;
    ASSERT_EQ(Levels::ReadLevels(path.string(), read), "");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].fen, levels[1].fen);
    EXPECT_EQ(read[1].moveLimit, 4);
    // Removing the file first turns the same path into a missing one, so the next read exercises
    // the failure message as well as cleaning up.
    std::filesystem::remove(path);
    EXPECT_NE(Levels::ReadLevels(path.string(), read).find("cannot read"), std::string::npos);
}

TEST(LevelPackTest, VerifyReportsEveryKindOfFault) {
    const std::string mateIn1 = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
    const std::string mateIn2 = "r1r3k1/pb2Bp2/n1p3pQ/1p5p/7P/2P5/PRP1BP1N/4R1K1 w - - 0 1";
    // Each unsound level has one main fault. In level 6 the last rank describes 1 + 5 + 1 = 7
    // squares instead of 8, so the FEN cannot load. Level 8 differs from level 1 only in its move
    // counters, which must not hide a repeated position.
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
    // One thread and three must give the same report in the same order, since the checks below
    // address failures by position.
    for (int threads : {1, 3}) {
        Levels::VerifyReport report = Levels::VerifyLevels(levels, threads);
        EXPECT_EQ(report.levels, 8);
        // Six failures for levels 3 to 8 means one per level: level 3 both allows too many moves
        // and repeats level 2, yet is listed once. The assertion also stops the test before the
        // indexing below could run past the end.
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
        EXPECT_NE(problem(5).find("same position as level 1"), std::string::npos);
        // The move limits run 1, 2, 3, 2, 1, 1, 0, 1, so they fall back after level 3.
        EXPECT_FALSE(report.ordered);
        // Failing levels are counted too: limit 1 belongs to levels 1, 5, 6 and 8, and limit 2 to
        // levels 2 and 4.
        EXPECT_EQ(report.countPerMoveLimit[1], 4);
        EXPECT_EQ(report.countPerMoveLimit[2], 2);
    }
}

TEST(LevelPackTest, VerifyAcceptsASoundOrderedPackAndReportsProgress) {
    std::vector<LevelEntry> levels = {{"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},
                                      {"r1r3k1/pb2Bp2/n1p3pQ/1p5p/7P/2P5/PRP1BP1N/4R1K1 w - - 0 1", 2}};
    std::vector<int> seen;
    // The callback appends to a vector without a lock, so it depends on progress calls coming one
    // at a time even with two worker threads. The counts must also arrive in rising order,
    // whichever level finishes first.
    Levels::VerifyReport report = Levels::VerifyLevels(levels, 2, [&](int done, int total) {
        EXPECT_EQ(total, 2);
        seen.push_back(done);
    });
    EXPECT_TRUE(report.failures.empty());
    EXPECT_TRUE(report.ordered);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(LevelPackTest, PackWithSettingsRoundTripsAndReadsAsPlainLevels) {
    Levels::LevelPack pack;
    // The settings are optional and start out absent, so they must be given a value before the
    // arrow accesses below.
    pack.settings = Levels::PackSettings{};
    pack.settings->seed = 42;
    pack.settings->majority = 60;
    pack.settings->ramp.window = 17;
    pack.rating.intercept = 512.25;
    pack.rating.weights = {{"mateIn", 150.5}, {"quietKey", 60}};
    pack.calibration.candidates = 9;
    pack.calibration.heldOut = 0.75;
    pack.calibration.perLength = {{1, 0.5}, {4, 0.25}};
    // The fields are position, move limit, rating, themes and keys. The second level leaves the
    // last three at zero or empty, to show further down that a rating of 0 is not written.
    pack.levels = {{"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, 640, {"backRankMate"}, {"a1a8"}},
                   {"x", 2, 0, {}, {}}};
    const std::string text = Levels::FormatPack(pack);

    Levels::LevelPack read;
    ASSERT_EQ(Levels::ParsePack(text, read), "");
    ASSERT_TRUE(read.settings.has_value());
    EXPECT_EQ(read.settings->seed, 42u);
    EXPECT_EQ(read.settings->majority, 60);
    EXPECT_EQ(read.settings->ramp.window, 17);
    // The fractions used here, such as 512.25 and 0.75, are exact in binary, so plain equality is
    // enough.
    EXPECT_EQ(read.rating.intercept, 512.25);
    EXPECT_EQ(read.rating.weights["mateIn"], 150.5);
    EXPECT_EQ(read.rating.weights["quietKey"], 60);
    EXPECT_EQ(read.calibration.heldOut, 0.75);
    EXPECT_EQ(read.calibration.perLength, pack.calibration.perLength);
    ASSERT_EQ(read.levels.size(), 2u);
    EXPECT_EQ(read.levels[0].rating, 640);
    EXPECT_EQ(read.levels[0].themes, std::vector<std::string>{"backRankMate"});
    EXPECT_EQ(read.levels[0].keys, std::vector<std::string>{"a1a8"});
    // Formatting the parsed pack again must give identical text, which catches any written field
    // that is lost or altered on reading, including those without a check of their own above.
    EXPECT_EQ(Levels::FormatPack(read), text);

    // What the game's catalogue reads: each level an object whose Fen and MoveLimit come first.
    nlohmann::json doc = nlohmann::json::parse(text);
    EXPECT_EQ(doc["levels"][0]["Fen"], pack.levels[0].fen);
    EXPECT_EQ(doc["levels"][0]["MoveLimit"], 1);
    EXPECT_FALSE(doc["levels"][1].contains("Rating"));
    std::vector<LevelEntry> plain;
    ASSERT_EQ(Levels::ParseLevels(text, plain), "");
    EXPECT_EQ(plain.size(), 2u);

    Levels::LevelPack bad;
    EXPECT_NE(Levels::ParsePack(R"({"levels": [{"Fen": "a", "MoveLimit": 1, "Themes": [3]}]})", bad).find("Themes"),
              std::string::npos);
    EXPECT_NE(Levels::ParsePack(R"({"levels": [{"Fen": "a", "MoveLimit": 1, "Rating": "high"}]})", bad).find("Rating"),
              std::string::npos);
    EXPECT_NE(Levels::ParsePack(R"({"generator": 5, "levels": []})", bad).find("generator"), std::string::npos);
}

// A pack whose records say what the positions say, with rules small enough for a few levels.
Levels::LevelPack RecordedPack(const std::vector<std::string>& fens) {
    Levels::LevelPack pack;
    pack.settings = Levels::PackSettings{};
    pack.settings->ramp.teaching = 1;
    pack.settings->ramp.window = 100;
    pack.settings->ramp.bin = 100;
    pack.settings->ramp.minDistance = 4;
    // With one weight the rating is 500 + 100 × mate length, so mates in 1, 2 and 3 are rated 600,
    // 700 and 800. The expected messages in the next test rely on these sums.
    pack.rating.intercept = 500;
    pack.rating.weights = {{"mateIn", 100}};
    for (const std::string& fen : fens) {
        Levels::Puzzle p;
        // An ASSERT macro needs a function returning void, so a failed analysis is only recorded
        // here and the loop goes on to add the level.
        EXPECT_TRUE(Levels::AnalysePuzzle(fen, 4, p)) << fen;
        pack.levels.push_back({fen, p.mateIn, Levels::Rate(pack.rating, p.features), p.themes, p.keys});
    }
    return pack;
}

TEST(LevelPackTest, VerifyChecksEveryRecordedFactAndPackRule) {
    const std::vector<std::string> fens = {
        "7k/r5pp/8/3R1P1n/3N2q1/1Q6/8/5K2 w - - 0 1",                   // mate in 1, two keys: teaching
        "r1r3k1/pb2Bp2/n1p3pQ/1p5p/7P/2P5/PRP1BP1N/4R1K1 w - - 0 1",     // mate in 2
        "7k/1PK4B/8/3n4/2P5/8/6R1/8 w - - 0 1",                          // mate in 3
    };
    const Levels::LevelPack sound = RecordedPack(fens);
    Levels::VerifyReport ok = Levels::VerifyPack(sound, 2);
    EXPECT_TRUE(ok.full);
    for (const auto& failure : ok.failures) ADD_FAILURE() << failure.index << ": " << failure.problem;
    EXPECT_EQ(ok.nearestDistance.size(), 3u);

    // An index of 0 marks a failure of a rule for the whole pack, where the level concerned is
    // named in the message text. Other indexes are level numbers, one more than the position in
    // the vector: the change to levels[1] is expected at index 2.
    struct Case {
        const char* what;
        std::function<void(Levels::LevelPack&)> change;
        int index;
        const char* problem;
    } cases[] = {
        {"key", [](Levels::LevelPack& p) { p.levels[1].keys = {"h6h7"}; }, 2, "key moves are e7f6, the record says h6h7"},
        {"rating", [](Levels::LevelPack& p) { p.levels[2].rating += 1; }, 3, "rating is 800, the record says 801"},
        {"themes", [](Levels::LevelPack& p) { p.levels[1].themes = {"pin"}; }, 2, "themes are"},
        {"proof", [](Levels::LevelPack& p) { p.levels[2].moveLimit = 4; }, 3, "a shorter mate exists"},
        {"teaching", [](Levels::LevelPack& p) { std::swap(p.levels[0], p.levels[1]); }, 0,
         "level 1: a teaching level must be a mate in 1"},
        {"second key past teaching", [](Levels::LevelPack& p) { p.settings->ramp.teaching = 0; }, 0,
         "level 1: 2 key moves"},
        {"near-copy", [](Levels::LevelPack& p) {
             // The second level mirrored left to right, still a sound level of its own.
             Levels::LevelPack mirrored = RecordedPack({"1k3r1r/2pB2bp/Qp3p1n/p5p1/P7/5P2/N1PB1PRP/1K1R4 w - - 0 1"});
             // Level 3 is rated 800, so the copy gets 801 and the ratings still rise towards the
             // end of the pack.
             mirrored.levels[0].rating = p.levels[2].rating + 1;
             p.levels.push_back(mirrored.levels[0]);
         },
         4, "a near-copy of level 2 (distance 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh copy, so one change never carries over into the next.
        Levels::LevelPack pack = sound;
        c.change(pack);
        Levels::VerifyReport report = Levels::VerifyPack(pack, 2);
        bool found = false;
        // The expected failure may stand anywhere in the list, because one change can break more
        // than one rule.
        for (const auto& failure : report.failures)
            found = found || (failure.index == c.index && failure.problem.find(c.problem) != std::string::npos);
        EXPECT_TRUE(found) << ::testing::PrintToString(report.failures.size()) << " failures, first: "
                           << (report.failures.empty() ? "" : report.failures.front().problem);
    }
}

}  // namespace
