/*
 * Runs whole searches on small positions and checks the chosen move, the score and the depth
 * reached. Most tests build settings with Iterative and pass them with a loaded board to
 * RunSearch, which hooks the callbacks, searches and gathers the outcome. The abort and table
 * tests drive a Search directly, because they must stop it part way or look inside its table. A
 * mate scores immediateMateScore less the plies needed to reach it, and a draw scores 0.
 */
#include "chess/ai/Search.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "chess/rules/Notation.h"

namespace Chess {
namespace {

// A depth of 0 leaves the fixed-depth limit off, so the search then deepens until a mate or an
// abort ends it.
AISettings Iterative(int depth = 0) {
    AISettings settings;
    settings.useIterativeDeepening = true;
    settings.useTranspositionTable = true;
    settings.useFixedDepthSearch = depth > 0;
    settings.depth = depth;
    settings.useThreading = true;  // keeps the search's log lines out of the test output
    return settings;
}

struct Result {
    Move move;
    int eval;
    int depth;
    std::vector<int> iterationEvals;
};

// The callbacks have to be set before StartSearch, which has finished the search by the time it
// returns, so the result can be read straight after. Both arguments are non-const references, so
// callers need named objects that outlive the call.
Result RunSearch(Board& board, AISettings& settings) {
    Search search(board, settings);
    Result result{};
    search.onIterationComplete = [&](int, Move, int eval) { result.iterationEvals.push_back(eval); };
    Move completed;
    search.onSearchComplete.Add([&](Move move) { completed = move; });
    search.StartSearch();
    std::tie(result.move, result.eval) = search.GetSearchResult();
    // The completion event and GetSearchResult must agree, also when there is no legal move and
    // both are invalid.
    EXPECT_EQ(completed, result.move);
    result.depth = search.currentIterativeSearchDepth;
    return result;
}

TEST(Search, MateInOneIsSeenAtIterationTwoAndStopsTheDeepening) {
    Board board;
    board.LoadPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    const std::string fenBefore = FenUtility::CurrentFen(board);
    AISettings settings = Iterative();  // no depth limit: only the mate ends it
    const Result r = RunSearch(board, settings);
    EXPECT_EQ(r.move, Move(0, 56));
    // Ra8 mates after one ply, so the score is 100000 - 1. Iteration 1 treats the position after
    // Ra8 as a leaf and misses that black has no reply; iteration 2 looks for one and finds none.
    EXPECT_EQ(r.eval, 99999);
    EXPECT_EQ(r.depth, 2);
    ASSERT_EQ(r.iterationEvals.size(), 2u);
    EXPECT_FALSE(Search::IsMateScore(r.iterationEvals[0]));
    EXPECT_EQ(FenUtility::CurrentFen(board), fenBefore);
}

TEST(Search, EndlessModeKeepsDeepeningAfterAMate) {
    Board board;
    board.LoadPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    // The limit of 4 is what ends this search, since in endless mode the mate found at iteration 2
    // does not.
    AISettings settings = Iterative(4);
    settings.endlessSearchMode = true;
    const Result r = RunSearch(board, settings);
    EXPECT_EQ(r.depth, 4);
    EXPECT_EQ(r.eval, 99999);
}

TEST(Search, NoLegalMoveAtTheRootGivesNoMove) {
    for (const char* fen : {"7k/8/8/8/8/8/5q2/7K w - - 0 1", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"}) {
        Board board;
        board.LoadPosition(fen);
        AISettings settings = Iterative(3);
        const Result r = RunSearch(board, settings);
        EXPECT_TRUE(r.move.IsInvalid()) << fen;
        // The first position is a stalemate and the second a checkmate. Both give 0 at the root,
        // so the score alone does not tell them apart.
        EXPECT_EQ(r.eval, 0) << fen;
    }
}

TEST(Search, StalemateInsideTheTreeScoresZero) {
    // Kxc2 leaves black (Ka1, Pa2) without a move. At depth 1 the reply node is a
    // quiescence leaf and scores the material; from depth 2 on it is seen as stalemate.
    const char* fen = "8/8/8/8/8/2K5/p1p5/k7 w - - 0 1";
    for (const int depth : {1, 2, 3}) {
        Board board;
        board.LoadPosition(fen);
        AISettings settings = Iterative(depth);
        const Result r = RunSearch(board, settings);
        EXPECT_EQ(PerftUtility::MoveName(r.move), "c3c2") << depth;
        if (depth == 1) {
            EXPECT_LT(r.eval, -100);
        } else {
            EXPECT_EQ(r.eval, 0) << depth;
        }
    }
}

TEST(Search, APositionSeenInTheGameScoresAsADraw) {
    // White is a queen down. After Nf3 Ke7 Ng1 Ke8 (outside search) the position after Nf3
    // is in the game's repetition history, so Nf3 now scores 0, better than anything else.
    const char* fen = "3qk3/8/8/8/8/8/8/4K1N1 w - - 0 1";
    Board fresh;
    fresh.LoadPosition(fen);
    AISettings settings = Iterative(1);
    const Result before = RunSearch(fresh, settings);
    EXPECT_LT(before.eval, -500);

    Board board;
    board.LoadPosition(fen);
    for (const char* name : {"g1f3", "e8e7", "f3g1", "e7e8"}) {
        // Names are resolved against the position reached so far, so each move has to be made
        // before the next is looked up.
        const Move move = PerftUtility::MoveFromName(board, name);
        ASSERT_FALSE(move.IsInvalid()) << name;
        board.MakeMove(move, false);
    }
    // None of the four moves is a capture or a pawn move, so nothing clears the history and each
    // adds the key of the position it reaches.
    ASSERT_EQ(board.RepetitionPositionHistory.size(), 4u);
    const Result after = RunSearch(board, settings);
    EXPECT_EQ(PerftUtility::MoveName(after.move), "g1f3");
    EXPECT_EQ(after.eval, 0);
}

TEST(Search, AbortDiscardsTheIterationInProgress) {
    Board board;
    board.LoadStartPosition();
    AISettings settings = Iterative(6);

    // Abort as iteration 3 begins: the result is iteration 2's.
    Search search(board, settings);
    Move iteration2Move;
    int iteration2Eval = 0;
    search.onIterationComplete = [&](int depth, Move move, int eval) {
        if (depth == 2) {
            iteration2Move = move;
            iteration2Eval = eval;
            // Iteration 2 is already complete when this callback runs, so ending the search here
            // keeps its move and score.
            search.EndSearch();
        }
    };
    search.StartSearch();
    EXPECT_EQ(search.currentIterativeSearchDepth, 2);
    EXPECT_FALSE(iteration2Move.IsInvalid());
    EXPECT_EQ(search.GetSearchResult().first, iteration2Move);
    EXPECT_EQ(search.GetSearchResult().second, iteration2Eval);

    // Abort before iteration 1 completes: no completed result, but a fallback move.
    Search aborted(board, settings);
    aborted.EndSearch();
    // Keep lets the EndSearch made beforehand survive the start, so the search stops before any
    // iteration completes.
    aborted.StartSearch(Search::AbortFlag::Keep);
    EXPECT_TRUE(aborted.GetSearchResult().first.IsInvalid());
    EXPECT_EQ(aborted.currentIterativeSearchDepth, 0);
    const Move fallback = aborted.BestMoveOrFallback();
    MoveGenerator generator;
    EXPECT_TRUE(generator.GenerateMoves(board, true).Contains(fallback));
    // An aborted search still has to take back the moves it made on the caller's board.
    EXPECT_EQ(FenUtility::CurrentFen(board), FenUtility::startFen);
}

TEST(Search, WithoutTheTableNothingIsStoredOrAnswered) {
    Board board;
    board.LoadPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    AISettings settings = Iterative(4);
    settings.useTranspositionTable = false;
    Search search(board, settings);
    search.StartSearch();
    EXPECT_EQ(search.numTranspositions, 0);
    // Depth 0 with the full window is the least a lookup can ask for, so a failure here means that
    // the root position has no usable entry.
    EXPECT_EQ(search.Table().LookupEvaluation(0, 0, Search::negativeInfinity, Search::positiveInfinity),
              TranspositionTable::lookupFailed);
}

}  // namespace
}  // namespace Chess

namespace Chess {
namespace {

struct MatePosition {
    std::string fen;
    int mateIn;
};

// Each entry is a FEN, a semicolon and the mate length in moves. Blank lines, lines starting with
// '#' and lines without a semicolon are skipped. A file that cannot be opened gives an empty list,
// which the size check in the test below turns into a failure.
std::vector<MatePosition> LoadMates() {
    std::ifstream file(std::string(CHESSPUZZLE_ASSETS_DIR) + "/../tests/chess/ai/data/mates.txt");
    std::vector<MatePosition> mates;
    std::string line;
    while (std::getline(file, line)) {
        const auto semicolon = line.find(';');
        if (line.empty() || line[0] == '#' || semicolon == std::string::npos) continue;
        mates.push_back({line.substr(0, semicolon), std::stoi(line.substr(semicolon + 1))});
    }
    return mates;
}

TEST(Search, FindsEveryMateOfTheSetAtDepthTwiceItsLength) {
    const std::vector<MatePosition> mates = LoadMates();
    ASSERT_GE(mates.size(), 20u);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    const size_t step = 4;  // the sanitizers are many times slower
#else
    const size_t step = 1;
#endif
    for (size_t i = 0; i < mates.size(); i += step) {
        const MatePosition& m = mates[i];
        Board board;
        board.LoadPosition(m.fen);
        AISettings settings = Iterative(2 * m.mateIn);
        const Result r = RunSearch(board, settings);
        // Mate in n takes 2n - 1 plies, and one more is searched to see that no reply exists. For
        // n = 2 the depth is 4 and the score is 100000 - 3 = 99997.
        EXPECT_EQ(r.eval, Search::immediateMateScore - (2 * m.mateIn - 1)) << m.fen;
        // A shorter search must not claim the mate: the length is exact.
        if (m.mateIn > 1) {
            // Mate in one is left out because 2 * 1 - 2 is 0, which Iterative takes as no limit.
            Board shorter;
            shorter.LoadPosition(m.fen);
            AISettings shorterSettings = Iterative(2 * m.mateIn - 2);
            EXPECT_LT(RunSearch(shorter, shorterSettings).eval, 99000) << m.fen;
        }
        MoveGenerator generator;
        EXPECT_TRUE(generator.GenerateMoves(board, true).Contains(r.move)) << m.fen;
    }
}

}  // namespace
}  // namespace Chess
