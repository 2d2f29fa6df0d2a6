/*
 * Checks the chess level pipeline from raw positions to a finished pack. Mirroring and self-play
 * supply positions, AnalysePuzzle turns a position into key moves, a main line, features and
 * themes, and ratings and ramp rules then decide which puzzles are kept and in what order. The
 * early tests take these steps one at a time on small hand-made inputs, mostly as tables of cases
 * run under SCOPED_TRACE. The last test runs everything through Generate, then verifies the pack
 * and rebuilds it from its saved candidates. Every input is fixed, seeds included, so a failure
 * repeats.
 */
#include "tools/levels/Generator.h"

#include "chess/ai/MateProver.h"
#include "chess/rules/Board.h"
#include "chess/rules/Notation.h"
#include "tools/levels/Ramp.h"
#include "tools/levels/Rating.h"
#include "tools/levels/SelfPlay.h"
#include "tools/levels/Themes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {
using Levels::Candidate;
using Levels::Puzzle;
using Strings = std::vector<std::string>;

// Mirroring turns the board upside down and swaps the colours, so the side to move, the castling
// rights and the en passant square must change with it. In the first case "Kq" becomes "Qk":
// White's K turns into Black's k, Black's q into White's Q, and White's rights are written first.
// In the second, e3 becomes e6.
TEST(SelfPlayTest, MirrorSwapsColoursSideAndRights) {
    struct Case {
        const char* fen;
        const char* mirrored;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b Qk - 0 1"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1"},
        {"6k1/5ppp/8/8/8/8/1q6/R5K1 b - - 0 1", "r5k1/1Q6/8/8/8/8/5PPP/6K1 w - - 0 1"},
    };
    // Each pair is checked both ways, because mirroring twice must give back the starting text
    // exactly.
    for (const auto& c : cases) {
        EXPECT_EQ(Levels::MirroredFen(c.fen), c.mirrored);
        EXPECT_EQ(Levels::MirroredFen(c.mirrored), c.fen);
    }
    // Text that is not a position gives an empty string, which a caller can test for.
    EXPECT_EQ(Levels::MirroredFen("not a fen"), "");
}

// A game depends on nothing but its arguments: equal arguments give the same list of positions,
// and changing the second one from 3 to 4 gives another game.
TEST(SelfPlayTest, GamesAreRepeatableAndLegal) {
    Levels::PlayedGame a = Levels::PlaySelfPlayGame(5, 3, 16);
    Levels::PlayedGame b = Levels::PlaySelfPlayGame(5, 3, 16);
    Levels::PlayedGame other = Levels::PlaySelfPlayGame(5, 4, 16);
    EXPECT_EQ(a.fens, b.fens);
    EXPECT_NE(a.fens, other.fens);
    // The lower bound is fatal, so the legality loop below cannot pass on a nearly empty list. The
    // upper bound is one more than the 16 passed in.
    ASSERT_GT(a.fens.size(), 10u);
    EXPECT_LE(a.fens.size(), 17u);
    for (const std::string& fen : a.fens) {
        Chess::Board board;
        EXPECT_EQ(board.TryLoadPosition(fen), "") << fen;
    }
}

// Analyses a position that is expected to be a puzzle, with mates of up to four moves accepted
// unless the caller says otherwise. A failed analysis is recorded with its error text but does not
// stop the test, so the caller carries on with the puzzle as it was left.
Puzzle Analyse(const std::string& fen, int longest = 4) {
    Puzzle puzzle;
    std::string error;
    EXPECT_TRUE(Levels::AnalysePuzzle(fen, longest, puzzle, &error)) << fen << ": " << error;
    return puzzle;
}

// Keys are kept twice, under the game's promotion rules and under plain chess, and the two lists
// may differ only where a promotion the game does not offer also mates. The flags describe the key
// move: f7f8n gives check without capturing, d4f6 does both, and e7f6 does neither and so counts
// as quiet.
TEST(PuzzleTest, KeysUnderTheGameRulesAndPlainChess) {
    struct Case {
        const char* fen;
        int mateIn;
        Strings keys, chessKeys;
        bool check, capture, quiet;
    } cases[] = {
        // A knight promotion mates; the queen would not.
        {"6nq/5Ppk/6pp/8/8/8/8/K7 w - - 0 1", 1, {"f7f8n"}, {"f7f8n"}, true, false, false},
        {"r1r3k1/pb2Bp2/n1p3pQ/1p5p/7P/2P5/PRP1BP1N/4R1K1 w - - 0 1", 2, {"e7f6"}, {"e7f6"}, false, false, true},
        {"7k/4N3/5pK1/8/3B4/8/8/8 w - - 0 1", 1, {"d4f6"}, {"d4f6"}, true, true, false},
        // The rook promotion mates too, but only in plain chess: the game offers queen and knight.
        {"k7/2P5/1K6/8/8/8/8/8 w - - 0 1", 1, {"c7c8q"}, {"c7c8q", "c7c8r"}, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        Puzzle p = Analyse(c.fen);
        EXPECT_EQ(p.mateIn, c.mateIn);
        // The lists are compared whole and in order, so an extra key or a changed order fails just
        // as a missing key does.
        EXPECT_EQ(p.keys, c.keys);
        EXPECT_EQ(p.chessMateIn, c.mateIn);
        EXPECT_EQ(p.chessKeys, c.chessKeys);
        EXPECT_EQ(p.features.checkKey, c.check);
        EXPECT_EQ(p.features.captureKey, c.capture);
        EXPECT_EQ(p.features.quietKey, c.quiet);
        EXPECT_EQ(p.features.mateIn, c.mateIn);
        EXPECT_GT(p.features.legalMoves, 0);
        EXPECT_GT(p.features.proverNodes, 0u);
    }
    // The two refusals have different texts. The start position has no mate within the limit of 2,
    // and that limit appears in the message. The second position is refused for its side to move,
    // since puzzles are analysed with White to move.
    Puzzle none;
    std::string error;
    EXPECT_FALSE(Levels::AnalysePuzzle("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 2, none, &error));
    EXPECT_EQ(error, "no forced mate in 2");
    EXPECT_FALSE(Levels::AnalysePuzzle("6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1", 2, none, &error));
    EXPECT_EQ(error, "black is to move");
}

// Replays the main line on a real board, so a line that merely has the right length is not enough.
TEST(PuzzleTest, MainLineIsLegalAndEndsInMate) {
    for (const char* fen : {"r1r3k1/pb2Bp2/n1p3pQ/1p5p/7P/2P5/PRP1BP1N/4R1K1 w - - 0 1",
                            "2r2r1k/pp5p/6p1/8/2Bp1P2/2B5/P5PP/2K4R w - - 0 1",
                            "7k/1PK4B/8/3n4/2P5/8/6R1/8 w - - 0 1"}) {
        SCOPED_TRACE(fen);
        Puzzle p = Analyse(fen);
        // The mating side moves first and last, so a mate in 2 takes 3 half-moves: White, Black,
        // White. The check is fatal because the steps below rely on the line being there.
        ASSERT_EQ(p.line.size(), static_cast<size_t>(2 * p.mateIn - 1));
        EXPECT_EQ(p.line.front(), p.keys.front());
        Chess::Board board;
        board.LoadPosition(fen);
        // Move names are resolved against the current board, so each move has to be made before
        // the next name is looked up.
        for (const std::string& name : p.line) {
            Chess::Move move = Chess::PerftUtility::MoveFromName(board, name);
            ASSERT_FALSE(move.IsInvalid()) << name;
            board.MakeMove(move);
        }
        Chess::MoveGenerator generator;
        // Having no legal move could also be stalemate; the check flag tells mate apart. It is
        // read from the same generator, after GenerateMoves has run on the final position.
        EXPECT_TRUE(generator.GenerateMoves(board).empty());
        EXPECT_TRUE(generator.inCheck);
    }
}

// Themes come from both the position and the line that solves it, so several cases turn on a later
// move, such as castling on the way. The lists are compared exactly: a theme too many fails like a
// missing one, and the expected names must stand in ThemeNames() order.
TEST(ThemesTest, PatternsAndMotifsFromThePositionAndItsLine) {
    struct Case {
        const char* what;
        const char* fen;
        Strings themes;  // in the order of ThemeNames()
    } cases[] = {
        {"knight mates a king walled in by its own men", "6rk/6pp/8/6N1/8/8/8/K7 w - - 0 1", {"smotheredMate"}},
        {"rook on the back rank", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"backRankMate"}},
        {"rook guarded by a knight a pawn guards", "8/1R6/4k3/4pNK1/p3P3/r5P1/7r/8 w - - 0 1", {"hookMate"}},
        {"the knight could block but is pinned", "2rq1b1r/R2nk1p1/1pp5/3p3p/2PB1Q1P/1P1N4/3P2P1/1R4K1 w - - 0 1",
         {"pin"}},
        {"a quiet king move, black must move", "4k3/R4N2/6p1/P3K1P1/1p6/1P6/8/8 w - - 0 1", {"quietMove", "zugzwang"}},
        {"promotion with double check, then a rook offered", "5Q2/1kP1R3/7p/7P/5KP1/p3r3/8/8 w - - 0 1",
         {"sacrifice", "doubleCheck", "discoveredCheck", "promotion"}},
        {"only the knight promotion mates", "6nq/5Ppk/6pp/8/8/8/8/K7 w - - 0 1",
         {"smotheredMate", "promotion", "underPromotion"}},
        {"the king is drawn onto the new queen", "8/2PkPR2/1r6/4B3/4K3/p7/8/8 w - - 0 1",
         {"sacrifice", "attraction", "promotion"}},
        {"en passant first", "8/8/3n4/2pP4/p7/R2K4/5R2/1k6 w - c6 0 1", {"enPassant"}},
        {"castling on the way", "2k2b2/pp2p3/6pr/2q2p1p/P1Q5/7P/1P2B3/R3KR2 w Q - 0 1", {"dovetailMate", "castling"}},
        {"rook and knight at the corner", "k7/5Rp1/2r2p2/B7/P2Np1P1/8/5PP1/R5K1 w - - 0 1", {"arabianMate"}},
        {"queen on the edge file, knights around", "3Q4/8/kp6/p1pP4/P1P5/PKNN4/6p1/6r1 w - - 0 1", {"anastasiaMate"}},
        {"two bishops", "2r2r1k/pp5p/6p1/8/2Bp1P2/2B5/P5PP/2K4R w - - 0 1", {"bodenMate"}},
        {"queen beside the king, its own men behind", "3r1b2/p1pk4/4qp2/5Q2/1P3P2/2Np4/1R4BP/2B1R1K1 w - - 0 1",
         {"dovetailMate"}},
        {"a plain capture that mates", "7k/4N3/5pK1/8/3B4/8/8/8 w - - 0 1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Puzzle p = Analyse(c.fen);
        EXPECT_EQ(p.themes, c.themes) << "line " << ::testing::PrintToString(p.line);
        // Each tag must also be a listed theme name, so a tag cannot be produced without being
        // added to ThemeNames().
        for (const std::string& theme : p.themes)
            EXPECT_NE(std::find(Levels::ThemeNames().begin(), Levels::ThemeNames().end(), theme),
                      Levels::ThemeNames().end());
    }
    // Without a line there is nothing to tag. The same position gives backRankMate in the table
    // above, where its mating line is supplied.
    Levels::MateProver prover(10);
    EXPECT_EQ(Levels::TagThemes("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {}, prover), Strings{});
}

// The result is a step on a scale whose top is the third argument, and a higher step means a
// harder puzzle. The node budget is the same in all the calls, so the results can be compared.
TEST(PuzzleTest, SolverStrengthGrowsWithWhatMustBeSeen) {
    // A capture that mates is what a one-ply look plays anyway; a quiet key must be calculated.
    const int capture = Levels::SolverStrength("3q2k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1", 1, 20, 20000);
    const int quiet = Levels::SolverStrength("r1r3k1/pb2Bp2/n1p3pQ/1p5p/7P/2P5/PRP1BP1N/4R1K1 w - - 0 1", 2, 20, 20000);
    EXPECT_EQ(capture, 0);
    EXPECT_GT(quiet, capture);
    // Staying within 20 shows that some solver did find the quiet key. A puzzle none of them
    // solves gets one more than the top step, as below, where a top of 6 gives 7.
    EXPECT_LE(quiet, 20);
    // No mate at all: beyond every solver.
    EXPECT_EQ(Levels::SolverStrength("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1, 6, 20000), 7);
}

// Builds targets from a known formula and expects the fit to find its weights again. legalMoves
// and proverNodes vary but play no part in the targets, so the fit must not be misled by them.
TEST(RatingTest, FitRecoversALinearModel) {
    std::vector<Levels::PuzzleFeatures> samples;
    std::vector<double> targets;
    for (int i = 0; i < 200; i++) {
        Levels::PuzzleFeatures f;
        f.mateIn = 1 + i % 4;
        // The flag changes every four samples while mateIn runs through 1 to 4, so both values
        // meet every mate length and the two effects can be separated.
        f.quietKey = (i / 4) % 2 == 1;
        f.pieces = 4 + (i * 7) % 23;
        f.legalMoves = 5 + (i * 11) % 40;
        f.proverNodes = 1 + (i * 37) % 5000;
        samples.push_back(f);
        // For i = 5, mateIn is 2, quietKey is true and pieces is 4 + 35 % 23 = 16, so the target
        // is 300 + 300 + 80 + 80 = 760.
        targets.push_back(300 + 150 * f.mateIn + 80 * (f.quietKey ? 1 : 0) + 5 * f.pieces);
    }
    Levels::RatingModel model = Levels::FitRatingModel(samples, targets);
    EXPECT_NEAR(model.weights["mateIn"], 150, 2);
    EXPECT_NEAR(model.weights["quietKey"], 80, 2);
    EXPECT_NEAR(model.weights["pieces"], 5, 0.5);
    // Predictions are checked as well as weights because the constant 300 shows up only in the
    // full rating.
    for (size_t i = 0; i < samples.size(); i += 37) EXPECT_NEAR(Levels::Rate(model, samples[i]), targets[i], 3);
}

// Only the order of the values counts. In the tie case both lists get ranks 1.5, 1.5, 3.5, 3.5 and
// so agree fully. A constant list or a single pair has no spread to correlate, and the result is
// then 0 instead of a division by zero.
TEST(RatingTest, SpearmanRanks) {
    struct Case {
        std::vector<double> a, b;
        double rho;
    } cases[] = {
        {{1, 2, 3, 4}, {10, 20, 30, 40}, 1.0},
        {{1, 2, 3, 4}, {4, 3, 2, 1}, -1.0},
        {{1, 2, 3, 4}, {1, 8, 27, 64}, 1.0},  // ranks, not values
        {{1, 1, 2, 2}, {5, 5, 6, 6}, 1.0},     // ties share their mean rank
        {{1, 2, 3}, {7, 7, 7}, 0.0},
        {{1}, {2}, 0.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(Levels::SpearmanCorrelation(c.a, c.b), c.rho, 1e-9);
}

// The distance counts differences between two placements after trying a left-right mirror and a
// sideways shift. A man moved costs 2, one for the square it left and one for the square it
// reached, while an added man costs 1. In the last case nothing lines up, so six men and three men
// give 9.
TEST(RampTest, NearCopyDistance) {
    const std::string a = "6k1/5ppp/8/8/8/8/8/1R4K1 w - - 0 1";
    struct Case {
        std::string other;
        int distance;
    } cases[] = {
        {a, 0},
        {"1k6/ppp5/8/8/8/8/8/1K4R1 w - - 0 1", 0},   // mirrored left to right
        {"5k2/4ppp1/8/8/8/8/8/R4K2 w - - 0 1", 0},   // the same men one file to the left
        {"6k1/5ppp/8/8/8/8/1R6/6K1 w - - 0 1", 2},   // the rook one rank up
        {"6k1/5ppp/8/8/8/8/P7/1R4K1 w - - 0 1", 1},  // one pawn more
        {"r3k3/8/8/8/8/8/8/4K3 w - - 0 1", 9},
    };
    const Levels::Placement pa = Levels::PlacementOf(a);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(Levels::NearCopyDistance(pa, Levels::PlacementOf(c.other)), c.distance);
        // The distance must not depend on which placement comes first.
        EXPECT_EQ(Levels::NearCopyDistance(Levels::PlacementOf(c.other), pa), c.distance);
    }
}

// Makes levels from a fixed seed, so each run sees the same list. The order of the random draws is
// part of that: an added or moved draw changes all the levels after it.
std::vector<Levels::RampLevel> SyntheticLevels(int count) {
    std::vector<Levels::RampLevel> levels;
    Levels::Random random(7);
    const Strings themes = {"sacrifice", "quietMove", "promotion", "pin"};
    for (int i = 0; i < count; i++) {
        Levels::RampLevel level;
        level.mateIn = 1 + random.Below(4);
        // A mate in 1 is rated from 650 to 1249 and a mate in 2 from 900 to 1499, so neighbouring
        // lengths overlap and sorting by rating mixes them.
        level.rating = 400 + 250 * level.mateIn + random.Below(600);
        if (random.Below(3) == 0) level.themes.push_back(themes[random.Below(4)]);
        // A unique label, not a real position.
        level.fen = "level " + std::to_string(i);
        levels.push_back(level);
    }
    return levels;
}

TEST(RampTest, OrderTeachesFirstThenFollowsTheRatingWithinTheRules) {
    std::vector<Levels::RampLevel> levels = SyntheticLevels(400);
    levels[10].keys = 2;  // a mate in one with two keys: a teaching level or nothing
    levels[10].mateIn = 1;
    // Lower than any generated rating, which makes this level the natural first one and lets the
    // test expect index 10 at the front.
    levels[10].rating = 1;
    levels[11].keys = 2;  // two keys past the teaching levels: left out
    levels[11].mateIn = 3;
    Levels::RampRules rules;
    rules.teaching = 3;
    std::vector<int> left;
    std::vector<int> order = Levels::OrderRamp(levels, rules, &left);
    // Each level is either placed or reported as left out, so the two counts must add up to the
    // input.
    EXPECT_EQ(order.size() + left.size(), levels.size());
    EXPECT_EQ(order.front(), 10);
    EXPECT_NE(std::find(left.begin(), left.end(), 11), left.end());
    std::vector<Levels::RampLevel> ordered;
    for (int i : order) ordered.push_back(levels[i]);
    // The ordering is judged by the separate checker under the same rules, so the two have to
    // agree on what a sound ramp is.
    EXPECT_EQ(Levels::CheckRamp(ordered, rules), Strings{});
    for (int i = 0; i < rules.teaching; i++) EXPECT_EQ(ordered[i].mateIn, 1);
}

// The limits are set very low so that lists of three to six levels can break each rule.
TEST(RampTest, CheckNamesEveryBrokenRule) {
    Levels::RampRules rules;
    rules.teaching = 1;
    rules.maxRun = 2;
    rules.window = 2;
    rules.bin = 3;
    auto level = [](int mateIn, int rating, Strings themes = {}, int keys = 1) {
        // The values are given by position, so they must follow the field order of RampLevel,
        // where keys come before themes, unlike in the lambda's parameters. The label is built
        // from the rating and is distinct within each list.
        return Levels::RampLevel{mateIn, rating, keys, std::move(themes), "f" + std::to_string(rating)};
    };
    struct Case {
        const char* what;
        std::vector<Levels::RampLevel> order;
        const char* problem;  // "" for a sound order
    } cases[] = {
        {"sound", {level(1, 100), level(2, 200), level(3, 300), level(2, 400), level(3, 500), level(1, 600)}, ""},
        {"teaching", {level(2, 100), level(1, 200), level(3, 300)}, "level 1: a teaching level must be a mate in 1"},
        {"keys", {level(1, 100, {}, 2), level(2, 200, {}, 2), level(3, 300)}, "level 2: 2 key moves"},
        {"length run", {level(1, 100), level(2, 200), level(2, 300), level(2, 400)}, "level 4: more than 2 levels in a row of mate in 2"},
        {"theme run", {level(1, 100), level(2, 200, {"pin"}), level(3, 300, {"pin"}), level(2, 400, {"pin", "sacrifice"})},
         "level 4: more than 2 levels in a row with pin"},
        {"far from its rating", {level(1, 100), level(2, 900), level(3, 200), level(2, 300), level(3, 400), level(1, 500)},
         "level 2: rating 900 stands"},
        {"falling bin", {level(1, 100), level(2, 500), level(3, 600), level(2, 110), level(3, 120), level(1, 130)},
         "levels 4-6: mean rating does not rise"},
    };
    // In the rating case, 900 belongs sixth but stands second, four places off with a window of 2.
    // In the bin case, levels 1-3 average 400 and levels 4-6 average 120.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Strings problems = Levels::CheckRamp(c.order, rules);
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(problems, Strings{});
            continue;
        }
        bool found = false;
        // A substring is enough because one bad order may break several rules. In the bin case,
        // the 500 also stands three places from where its rating belongs.
        for (const std::string& p : problems) found = found || p.find(c.problem) != std::string::npos;
        EXPECT_TRUE(found) << "problems: " << ::testing::PrintToString(problems);
    }
}

// An empty reason means the puzzle is accepted. In the plain chess case the pawn on h2 gives Black
// more than a king, so the bare king rule does not answer in its place.
TEST(GeneratorTest, QualityRules) {
    Levels::RampRules rules;
    struct Case {
        const char* fen;
        const char* reason;
    } cases[] = {
        {"r1r3k1/pb2Bp2/n1p3pQ/1p5p/7P/2P5/PRP1BP1N/4R1K1 w - - 0 1", ""},
        {"7k/r5pp/8/3R1P1n/3N2q1/1Q6/8/5K2 w - - 0 1", ""},  // a mate in one with two keys may teach
        {"6k1/5ppp/8/8/8/8/QQQ5/R5K1 w - - 0 1", "more than one key move"},  // three keys
        {"7k/8/6K1/8/8/8/8/1Q6 w - - 0 1", "bare black king"},
        {"5rk1/5ppp/8/8/8/8/QQ6/QR4K1 w - - 0 1", "lopsided material"},
        // Plain chess has another key, the rook promotion the game does not offer.
        {"k7/2P5/1K6/8/8/8/7p/8 w - - 0 1", "plain chess differs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(Levels::RejectReason(Analyse(c.fen), rules), c.reason);
    }
    // Past mate in one a second key is one too many.
    Puzzle threeKeys = Analyse("7k/8/5K2/8/8/8/8/1Q6 w - - 0 1");
    EXPECT_EQ(threeKeys.mateIn, 2);
    // Black has only a king here too, yet the surplus key is the reason expected, so the order of
    // the checks inside RejectReason matters.
    EXPECT_EQ(Levels::RejectReason(threeKeys, rules), "more than one key move");
}

// Runs the whole generator on a small budget, with known positions added so that the pack does not
// depend on what one short game yields. The start position, which has no short mate, goes through
// as well.
TEST(GeneratorTest, SmallRunIsRepeatableAndVerifies) {
    Levels::GenerateOptions options;
    // A reference, so the settings made here are those Generate reads, and SelectLevels later gets
    // the very same ones.
    Levels::PackSettings& s = options.settings;
    s.seed = 11;
    s.games = 1;
    s.maxPlies = 16;
    s.nodeLimit = 300000;
    s.levels = 12;
    s.ratingBin = 200;
    s.solverMaxLog2 = 12;
    s.defenderNodes = 2000;
    s.ramp.teaching = 2;
    // As wide as the pack is long: among 12 levels none can stand more than 11 places from where
    // its rating puts it.
    s.ramp.window = 12;
    s.ramp.bin = 6;
    s.ramp.minDistance = 6;
    options.extraPositions = {
        "2r4k/pp5p/5rp1/8/2BB1P2/8/P5PP/2K4R w - - 0 1",
        "r1r3k1/pb2Bp2/n1p3pQ/1p5p/7P/2P5/PRP1BP1N/4R1K1 w - - 0 1",
        "7k/4N3/5pK1/8/3B4/8/8/8 w - - 0 1",
        "6nq/5Ppk/6pp/8/8/8/8/K7 w - - 0 1",
        "2r2r1k/pp5p/6p1/8/2Bp1P2/2B5/P5PP/2K4R w - - 0 1",
        "7k/1PK4B/8/3n4/2P5/8/6R1/8 w - - 0 1",
        "r5k1/1Q6/8/8/8/8/5PPP/6K1 b - - 0 1",  // black to move: searched mirrored
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    };
    options.threads = 1;
    Levels::GenerateResult one = Levels::Generate(options);
    // Only the thread count changes between the runs, so the output must not depend on the order
    // in which threads finish.
    options.threads = 3;
    Levels::GenerateResult two = Levels::Generate(options);

    // Guards the comparisons below, which two empty packs would also pass.
    ASSERT_GE(one.levels.size(), 4u);
    EXPECT_EQ(Levels::FormatPack(one.pack), Levels::FormatPack(two.pack));
    EXPECT_EQ(Levels::FormatCandidates(one.candidates), Levels::FormatCandidates(two.candidates));
    EXPECT_EQ(one.levels.size(), one.pack.levels.size());

    Levels::VerifyReport report = Levels::VerifyPack(one.pack, 2);
    EXPECT_TRUE(report.full);
    for (const auto& failure : report.failures) ADD_FAILURE() << failure.index << ": " << failure.problem;

    // A saved candidate list selects the same pack again.
    std::vector<Candidate> reread;
    // An empty string means the text was read without a problem. The check is fatal because the
    // selection below needs the parsed list.
    ASSERT_EQ(Levels::ParseCandidates(Levels::FormatCandidates(one.candidates), 2, reread), "");
    Levels::GenerateResult again;
    Levels::SelectLevels(reread, s, again);
    EXPECT_EQ(Levels::FormatPack(again.pack), Levels::FormatPack(one.pack));
    // A candidate record for the start position must be turned down with a message, as it has no
    // short forced mate.
    EXPECT_NE(Levels::ParseCandidates("0\t0\t5\t2\trnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n", 1,
                                      reread),
              "");
}

}  // namespace
