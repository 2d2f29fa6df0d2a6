/*
 * Tests how chess positions become a pack of mate levels, calling the library directly. Self-play
 * and given positions supply the raw material, DescribeCandidate works out the features of a key
 * move, and SelectLevels picks and orders candidates under quotas. The early tests take these
 * stages one at a time, partly with candidates built by hand. The last one runs them together
 * through Generate, then verifies the pack and sends the candidate list through text and back.
 * Repeatability runs through it all: the same options must give the same text, whatever the number
 * of threads.
 */
#include "tools/levels/Generator.h"

#include "chess/ai/MateProver.h"
#include "chess/rules/Board.h"
#include "tools/levels/SelfPlay.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {
using Levels::Candidate;

// Mirroring flips the ranks, swaps the colours and changes the side to move. So the rights Kq
// become Qk, White's K turning into k and Black's q into Q, and the en passant square e3 becomes
// e6.
TEST(SelfPlayTest, MirrorSwapsColoursSideAndRights) {
    struct Case {
        const char* fen;
        const char* mirrored;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b Qk - 0 1"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1"},
        {"6k1/5ppp/8/8/8/8/1q6/R5K1 b - - 0 1", "r5k1/1Q6/8/8/8/8/5PPP/6K1 w - - 0 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Levels::MirroredFen(c.fen), c.mirrored);
        // Mirroring twice must give back the first FEN, so a result found on the mirrored board
        // can be carried back.
        EXPECT_EQ(Levels::MirroredFen(c.mirrored), c.fen);
    }
    EXPECT_EQ(Levels::MirroredFen("not a fen"), "");
}

// Equal arguments must replay the same game, and changing just the second one must give another.
TEST(SelfPlayTest, GamesAreRepeatableAndLegal) {
    Levels::PlayedGame a = Levels::PlaySelfPlayGame(5, 3, 16);
    Levels::PlayedGame b = Levels::PlaySelfPlayGame(5, 3, 16);
    Levels::PlayedGame other = Levels::PlaySelfPlayGame(5, 4, 16);
    EXPECT_EQ(a.fens, b.fens);
    EXPECT_NE(a.fens, other.fens);
    ASSERT_GT(a.fens.size(), 10u);
    // A game of at most 16 plies has up to 17 positions, the starting one included. It may be
    // shorter if it ends early.
    EXPECT_LE(a.fens.size(), 17u);
    for (const std::string& fen : a.fens) {
        Chess::Board board;
        EXPECT_EQ(board.TryLoadPosition(fen), "") << fen;
    }
}

// Builds a candidate without any search. The key moves are copies of one placeholder, since the
// selection test looks at how many there are, and the difficulty is set directly instead of being
// computed.
Candidate Make(int mateIn, int game, std::string fen, double difficulty, int keys = 1, bool check = true) {
    Candidate c;
    c.mateIn = mateIn;
    c.game = game;
    c.fen = std::move(fen);
    c.difficulty = difficulty;
    c.keys.assign(keys, "a1a8");
    c.keyCheck = check;
    return c;
}

TEST(GeneratorTest, SelectionHonoursQuotasCapsAndOrder) {
    // Distinct positions: the rook stands elsewhere in each.
    const std::vector<std::string> fens = {
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "6k1/5ppp/8/8/8/8/8/1R4K1 w - - 0 1",
        "6k1/5ppp/8/8/8/8/8/2R3K1 w - - 0 1", "6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1",
        "6k1/5ppp/8/8/8/8/8/4R1K1 w - - 0 1", "6k1/5ppp/8/8/8/8/R7/6K1 w - - 0 1",
        "6k1/5ppp/8/8/8/R7/8/6K1 w - - 0 1",  "6k1/5ppp/8/8/R7/8/8/6K1 w - - 0 1",
    };
    std::vector<Candidate> candidates = {
        Make(1, 0, fens[0], 3.0), Make(1, 1, fens[1], 1.0), Make(1, 2, fens[2], 2.0),
        Make(1, 2, fens[2], 2.0),         // the same position again
        Make(1, 3, fens[3], 0.5, 5),      // too many keys
        Make(2, 0, fens[4], 4.0), Make(2, 0, fens[5], 1.0), Make(2, 0, fens[6], 2.0),  // one game, cap 2
        Make(2, 4, fens[7], 9.0, 1, false),
    };
    Levels::GenerateOptions options;
    // Indexed by mate length: two mates in one and three mates in two, five levels in all.
    options.quota = {0, 2, 3, 0, 0};
    options.maxPerGame = 2;
    // The cap of 2 counts over the whole pack. Filling three mates in two takes two from game 0
    // plus the one from game 4, so game 0 is used up and its mate in one must give way to those of
    // games 1 and 2.
    std::vector<Candidate> levels = Levels::SelectLevels(candidates, options);

    // Fatal, because fixed indexes up to 2 are read below.
    ASSERT_EQ(levels.size(), 5u);
    std::set<std::string> positions;
    std::map<int, int> perGame;
    for (size_t i = 0; i < levels.size(); i++) {
        positions.insert(levels[i].fen);
        perGame[levels[i].game]++;
        EXPECT_LE(levels[i].keys.size(), 3u);
        if (i > 0) {
            // Shorter mates come first, and within one length the difficulty may not fall. Equal
            // difficulties are allowed.
            EXPECT_LE(levels[i - 1].mateIn, levels[i].mateIn);
            if (levels[i - 1].mateIn == levels[i].mateIn) {
                EXPECT_LE(levels[i - 1].difficulty, levels[i].difficulty);
            }
        }
    }
    EXPECT_EQ(positions.size(), levels.size());
    for (auto [game, count] : perGame) EXPECT_LE(count, 2) << "game " << game;
    EXPECT_EQ(levels[0].mateIn, 1);
    // The first two places go to the mates in one, so index 2 is where the mates in two begin.
    EXPECT_EQ(levels[2].mateIn, 2);
    // The quiet key of another game is taken: kinds of key move are spread.
    bool quiet = false;
    for (const Candidate& c : levels) quiet = quiet || !c.keyCheck;
    EXPECT_TRUE(quiet);
}

// Each candidate differs from the one it is compared with in a single feature, so a failure points
// at the weight of that feature. A second key move makes a puzzle easier, as there are more right
// answers.
TEST(GeneratorTest, DifficultyRanksQuietSacrificesAboveObviousChecks) {
    Candidate check = Make(2, 0, "", 0);
    check.pieces = 10;
    Candidate quiet = check;
    quiet.keyCheck = false;
    Candidate sacrifice = quiet;
    sacrifice.keySacrifice = true;
    Candidate twoKeys = check;
    twoKeys.keys.push_back("b1b8");
    EXPECT_LT(Levels::Difficulty(check), Levels::Difficulty(quiet));
    EXPECT_LT(Levels::Difficulty(quiet), Levels::Difficulty(sacrifice));
    EXPECT_LT(Levels::Difficulty(twoKeys), Levels::Difficulty(check));
}

// The cases are a knight promotion that mates, a quiet bishop move that leads to mate in two, and
// a bishop capture that mates. Each has exactly one key, which the vector comparison enforces.
TEST(GeneratorTest, DescribesKeyMoveFeatures) {
    struct Case {
        const char* fen;
        int mateIn;
        bool check, capture, promotion, sacrifice;
        const char* key;
    } cases[] = {
        {"6nq/5Ppk/6pp/8/8/8/8/K7 w - - 0 1", 1, true, false, true, false, "f7f8n"},
        {"r1r3k1/pb2Bp2/n1p3pQ/1p5p/7P/2P5/PRP1BP1N/4R1K1 w - - 0 1", 2, false, false, false, false, "e7f6"},
        {"7k/4N3/5pK1/8/3B4/8/8/8 w - - 0 1", 1, true, true, false, false, "d4f6"},
    };
    for (const auto& c : cases) {
        Candidate out;
        ASSERT_TRUE(Levels::DescribeCandidate(c.fen, c.mateIn, out)) << c.fen;
        EXPECT_EQ(out.keys, std::vector<std::string>{c.key}) << c.fen;
        EXPECT_EQ(out.keyCheck, c.check) << c.fen;
        EXPECT_EQ(out.keyCapture, c.capture) << c.fen;
        EXPECT_EQ(out.keyPromotion, c.promotion) << c.fen;
        EXPECT_EQ(out.keySacrifice, c.sacrifice) << c.fen;
    }
    Candidate none;
    // The start position has no mate in one, so the call must return false.
    EXPECT_FALSE(Levels::DescribeCandidate("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1, none));
}

TEST(GeneratorTest, SmallRunIsRepeatableAndEveryLevelIsSound) {
    Levels::GenerateOptions options;
    options.seed = 11;
    options.games = 2;
    options.maxPlies = 12;
    // Known mates (one with black to move, searched mirrored) and one that is too long.
    options.extraPositions = {
        "2r4k/pp5p/5rp1/8/2BB1P2/8/P5PP/2K4R w - - 0 1",
        "r1r3k1/pb2Bp2/n1p3pQ/1p5p/7P/2P5/PRP1BP1N/4R1K1 w - - 0 1",
        "2k5/P7/1Q6/4qq2/8/8/8/6K1 w - - 0 1",
        "r5k1/1Q6/8/8/8/8/5PPP/6K1 b - - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    };
    options.quota = {0, 3, 3, 2, 1};
    // A limit counted in nodes does not depend on the speed of the machine, unlike one in time, so
    // repeated runs can agree.
    options.nodeLimit = 300000;
    options.threads = 1;
    Levels::GenerateResult one = Levels::Generate(options);
    // Only the thread count changes between the two runs, so a difference in the results would
    // come from the order in which the work finished.
    options.threads = 2;
    Levels::GenerateResult two = Levels::Generate(options);

    // The quotas add up to 9 while 4 levels are expected, so an unfilled quota is normal and not
    // an error.
    ASSERT_EQ(one.levels.size(), 4u);
    // Five extra positions plus two games of 13 positions each, 12 plies and the start: 5 + 26 =
    // 31.
    EXPECT_EQ(one.positionsSearched, 5 + 2 * 13);
    EXPECT_EQ(Levels::FormatLevels(Levels::ToLevelEntries(one.levels)),
              Levels::FormatLevels(Levels::ToLevelEntries(two.levels)));
    EXPECT_EQ(Levels::FormatCandidates(one.candidates), Levels::FormatCandidates(two.candidates));

    Levels::VerifyReport report = Levels::VerifyLevels(Levels::ToLevelEntries(one.levels), 2);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(report.failures.empty()) << report.failures.front().problem;
    EXPECT_TRUE(report.ordered);

    // A saved candidate list reselects to the same pack.
    std::vector<Candidate> reread;
    // An empty string means the text was read. This has to hold before the list is used for the
    // selection below.
    ASSERT_EQ(Levels::ParseCandidates(Levels::FormatCandidates(one.candidates), reread), "");
    EXPECT_EQ(Levels::FormatLevels(Levels::ToLevelEntries(Levels::SelectLevels(reread, options))),
              Levels::FormatLevels(Levels::ToLevelEntries(one.levels)));
    // This line stops after its fourth field, the FEN, and must be refused with a message.
    EXPECT_NE(Levels::ParseCandidates("2\t0\t5\trnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n", reread),
              "");
}

}  // namespace
