/*
 * Drives a chess engine player through whole turns and checks when its move is delivered, which
 * move it is, and how a search ends. A test loads a board, builds settings, constructs the player
 * on both and subscribes a catcher before the turn is announced. The search or the book then
 * produces a move, which stays pending until Update hands it to the subscribers. The settings
 * object is shared with the player: diagnostics are read back from it and abort requests are
 * raised through it. The last test exercises the signal type alone, with handlers changing while
 * another thread raises it.
 */
#include "chess/ai/AIPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "chess/rules/FenUtility.h"
#include "chess/rules/Notation.h"

namespace Chess::Game {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// White mates with Ra1-a8, since Black's own pawns on f7, g7 and h7 shut the king in. Squares
// count from a1 = 0 along the ranks, so a8 is 7 * 8 + 0 = 56 and the mate is Move(0, 56).
constexpr const char* mateInOne = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";

// Baseline for the tests, which then switch single options. Budgets of 60000 ms are deliberately
// longer than the catcher's 30 s limit, so a move caught under one proves that something other
// than the time-out ended the search.
AISettings Threaded(int budgetMillis) {
    AISettings settings;
    settings.useIterativeDeepening = true;
    settings.useTranspositionTable = true;
    settings.useThreading = true;
    settings.searchTimeMillis = budgetMillis;
    return settings;
}

// Subscribes to a player's moves and polls its Update like the game's frame loop.
struct MoveCatcher {
    explicit MoveCatcher(AIPlayer& player) : player(player) {
        // The handler captures `this` and is not removed again, so the catcher must stay where it
        // was built and must outlive the last Update that can deliver a move.
        player.onMoveChosen.Add([this](Move move) { moves.push_back(move); });
    }
    // Calls Update every millisecond until a move arrives; the time it arrived.
    std::optional<Clock::duration> WaitForMove(Clock::time_point since, Clock::duration limit = 30s) {
        // A move left over from an earlier turn ends the loop on its first pass, so clear `moves`
        // before waiting for a second one.
        while (Clock::now() - since < limit) {
            player.Update();
            if (!moves.empty()) return Clock::now() - since;
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }
    AIPlayer& player;
    std::vector<Move> moves;
};

// Checks against a board freshly loaded from the FEN, so the answer does not depend on the state a
// search left on the player's own board.
bool IsLegal(const char* fen, Move move) {
    Board board;
    board.LoadPosition(fen);
    MoveGenerator generator;
    return generator.GenerateMoves(board, true).Contains(move);
}

// Builds a one-line book for the position now on the board, in the form "1: 30476 (2)". The key
// comes from the board, so the position must be loaded first.
std::string BookLine(const Board& board, Move move) {
    return std::to_string(board.ZobristKey) + ": " + std::to_string(move.Value()) + " (5)\n";
}

TEST(AIPlayer, UnthreadedSearchDeliversOnTheNextUpdate) {
    Board board;
    board.LoadPosition(mateInOne);
    AISettings settings = Threaded(1000);
    settings.useThreading = false;
    AIPlayer player(board, settings);
    MoveCatcher catcher(player);
    player.NotifyTurnToMove();
    // Without threading the search runs inside NotifyTurnToMove, so the move is already pending
    // here although no subscriber has seen it yet.
    EXPECT_TRUE(player.MoveReady());
    player.Update();
    ASSERT_EQ(catcher.moves.size(), 1u);
    EXPECT_EQ(catcher.moves[0], Move(0, 56));
    ASSERT_TRUE(settings.diagnostics.has_value());
    // Depth 2 is the first that proves the mate: one ply for Ra8 and one more to find that Black
    // has no reply. Deepening stops there.
    EXPECT_EQ(settings.diagnostics->lastCompletedDepth, 2);
    EXPECT_EQ(settings.diagnostics->moveVal, "Ra8#");
}

TEST(AIPlayer, BookIsConsultedUpToMaxBookPly) {
    // Field 5 of the FEN gives the board's plyCount.
    for (const int ply : {10, 11}) {
        Board board;
        board.LoadPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - " + std::to_string(ply) +
                           " 6");
        const Move bookMove(6, 21);  // g1-f3
        AISettings settings = Threaded(1000);
        settings.useThreading = false;
        settings.useFixedDepthSearch = true;
        // A fixed depth of 1 keeps the fallback search short and leaves a mark: at ply 11
        // lastCompletedDepth must be 1, which shows that the move was searched.
        settings.depth = 1;
        settings.useBook = true;
        // The limit is inclusive: ply 10 still plays from the book, ply 11 does not.
        settings.maxBookPly = 10;
        settings.book = BookLine(board, bookMove);
        AIPlayer player(board, settings);
        ASSERT_TRUE(player.BookError().empty());
        MoveCatcher catcher(player);
        player.NotifyTurnToMove();
        ASSERT_TRUE(catcher.WaitForMove(Clock::now())) << ply;
        ASSERT_TRUE(settings.diagnostics.has_value());
        if (ply == 10) {
            EXPECT_EQ(catcher.moves[0], bookMove);
            EXPECT_TRUE(settings.diagnostics->isBook);
            EXPECT_EQ(settings.diagnostics->moveVal, "Nf3");
        } else {
            EXPECT_FALSE(settings.diagnostics->isBook);
            EXPECT_EQ(settings.diagnostics->lastCompletedDepth, 1);
        }
    }
}

TEST(AIPlayer, BookMoveWaitsForTheDelayAndComesWithTheFirstUpdateAfterIt) {
    Board board;
    board.LoadStartPosition();
    // e2 (12) to e4 (28). The double step carries its own flag, which is part of the move's value
    // and so must be in the book line too.
    const Move bookMove(12, 28, Move::Flag::PawnTwoForward);
    AISettings settings = Threaded(1000);
    settings.useBook = true;
    settings.book = BookLine(board, bookMove);
    AIPlayer player(board, settings);
    MoveCatcher catcher(player);

    const auto start = Clock::now();
    player.NotifyTurnToMove();
    // Wait for the delay without calling Update: the move waits for the next Update.
    const auto waitStart = Clock::now();
    while (!player.MoveReady() && Clock::now() - waitStart < 30s) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(player.MoveReady());
    // Only the lower bound is checked, because a loaded machine may deliver later. `start` is
    // taken before the turn is announced, so the measured time covers the whole delay.
    EXPECT_GE(Clock::now() - start, 250ms);
    EXPECT_TRUE(catcher.moves.empty());
    player.Update();
    ASSERT_EQ(catcher.moves.size(), 1u);
    EXPECT_EQ(catcher.moves[0], bookMove);

    // Polling from the start: never delivered before 250 ms.
    catcher.moves.clear();
    const auto again = Clock::now();
    // The chosen move is reported but not played on the board, so the same position can be asked
    // again and finds the same book entry.
    player.NotifyTurnToMove();
    const auto arrived = catcher.WaitForMove(again);
    ASSERT_TRUE(arrived);
    EXPECT_GE(*arrived, 250ms);
}

TEST(AIPlayer, SearchFinishingEarlyCancelsTheTimeOut) {
    Board board;
    board.LoadPosition(mateInOne);
    AISettings settings = Threaded(60000);
    AIPlayer player(board, settings);
    MoveCatcher catcher(player);
    player.NotifyTurnToMove();
    ASSERT_TRUE(catcher.WaitForMove(Clock::now()));
    EXPECT_EQ(catcher.moves[0], Move(0, 56));
    EXPECT_TRUE(player.TimerCancelled());
    // The time-out thread wakes at once (not after a minute) and, seeing the
    // cancellation, does nothing.
    player.WaitForThreads();
    // A time-out that fired would have requested an abort, so a clear flag shows that the woken
    // thread left the search alone.
    EXPECT_FALSE(player.GetSearch().AbortRequested());
}

TEST(AIPlayer, TimeBudgetEndsTheSearchWithALegalMove) {
    // Even a budget of 0 ms must yield a legal move, so the player may not come back empty-handed
    // when time runs out at once.
    for (const int budget : {0, 1, 50}) {
        const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
        Board board;
        board.LoadPosition(fen);
        const std::string loaded = FenUtility::CurrentFen(board);
        AISettings settings = Threaded(budget);
        AIPlayer player(board, settings);
        MoveCatcher catcher(player);
        player.NotifyTurnToMove();
        ASSERT_TRUE(catcher.WaitForMove(Clock::now())) << budget;
        EXPECT_TRUE(IsLegal(fen, catcher.moves[0])) << budget << " " << catcher.moves[0].Name();
        // The caller's board must read the same after the search as before it, whatever moves were
        // tried and wherever the search was cut off.
        EXPECT_EQ(FenUtility::CurrentFen(board), loaded);
    }
}

TEST(AIPlayer, EndlessModeRunsToTheDepthTargetWithoutATimer) {
    Board board;
    board.LoadPosition(mateInOne);
    // The 1 ms budget must have no effect in endless mode; otherwise the search could be cut off
    // before depth 3.
    AISettings settings = Threaded(1);
    settings.endlessSearchMode = true;
    settings.useFixedDepthSearch = true;
    settings.depth = 3;
    AIPlayer player(board, settings);
    MoveCatcher catcher(player);
    player.NotifyTurnToMove();
    ASSERT_TRUE(catcher.WaitForMove(Clock::now()));
    EXPECT_EQ(settings.diagnostics->lastCompletedDepth, 3);  // past the mate found at 2
    EXPECT_FALSE(player.TimerCancelled());
}

TEST(AIPlayer, ManyQuickReloadsEndTheSearchAndFreeTheBoard) {
    const char* fens[] = {
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 3",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    };
    AISettings settings = Threaded(60000);
    settings.endlessSearchMode = true;  // only Stop ends these searches
    Board board;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // Sanitizers slow each round down a lot, so fewer rounds keep the run time bearable.
    const int rounds = 40;
#else
    const int rounds = 200;
#endif
    for (int i = 0; i < rounds; i++) {
        const char* fen = fens[i % 2];
        board.LoadPosition(fen);
        const std::string loaded = FenUtility::CurrentFen(board);
        auto player = std::make_unique<AIPlayer>(board, settings);
        MoveCatcher catcher(*player);
        player->NotifyTurnToMove();
        // Varies the moment of the stop: round 1 waits 200 microseconds, round 4 waits 800, round
        // 13 waits 1200, and the other two thirds of the rounds do not wait at all. Searches are
        // thus ended both while starting and while well under way.
        if (i % 3 == 1) std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 7)));
        player->Update();
        // Even rounds stop explicitly and then destroy the player, so stopping twice must work;
        // odd rounds rely on the destructor alone.
        if (i % 2 == 0) {
            player->Stop();
        }
        player.reset();  // the destructor stops a search still running
        // The catcher's player reference dangles from here on, so only its `moves` may still be
        // read.
        EXPECT_TRUE(catcher.moves.empty());
        EXPECT_EQ(FenUtility::CurrentFen(board), loaded);
    }
}

TEST(AIPlayer, StopDiscardsAFoundMove) {
    Board board;
    board.LoadPosition(mateInOne);
    AISettings settings = Threaded(60000);
    AIPlayer player(board, settings);
    MoveCatcher catcher(player);
    player.NotifyTurnToMove();
    const auto waitStart = Clock::now();
    while (!player.MoveReady() && Clock::now() - waitStart < 30s) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(player.MoveReady());
    // Stop drops a move that is ready but not yet delivered, unlike an abort request, which still
    // lets the best move through.
    player.Stop();
    player.Update();
    EXPECT_TRUE(catcher.moves.empty());
}

TEST(AIPlayer, UpdateWithoutAMoveOnlyRefreshesDiagnostics) {
    Board board;
    board.LoadPosition(mateInOne);
    AISettings settings = Threaded(1000);
    AIPlayer player(board, settings);
    MoveCatcher catcher(player);
    EXPECT_FALSE(settings.diagnostics.has_value());
    // No turn was announced, so Update has nothing to deliver, but it still fills in the
    // diagnostics, with depth 0 because no iteration has run.
    player.Update();
    EXPECT_TRUE(catcher.moves.empty());
    ASSERT_TRUE(settings.diagnostics.has_value());
    EXPECT_EQ(settings.diagnostics->lastCompletedDepth, 0);
}

TEST(AIPlayer, BrokenOrMissingBookIsReportedAndTheEnginePlaysOn) {
    struct Case {
        std::optional<std::string> book;
        const char* error;
    };
    const Case cases[] = {{std::string("1: 30476 (2)\nnot a book line\n"), "book line 2"},
                          {std::nullopt, "no book resource"}};
    for (const Case& c : cases) {
        Board board;
        board.LoadPosition(mateInOne);
        AISettings settings = Threaded(5000);
        settings.useBook = true;
        settings.book = c.book;
        AIPlayer player(board, settings);
        // rfind with position 0 matches only at the start, so this tests for a prefix and leaves
        // the rest of the message free.
        EXPECT_EQ(player.BookError().rfind(c.error, 0), 0u) << player.BookError();
        MoveCatcher catcher(player);
        player.NotifyTurnToMove();
        ASSERT_TRUE(catcher.WaitForMove(Clock::now()));
        EXPECT_EQ(catcher.moves[0], Move(0, 56));
    }
}

TEST(AIPlayer, AnIllegalBookMoveIsNotPlayed) {
    Board board;
    board.LoadPosition(mateInOne);
    AISettings settings = Threaded(5000);
    settings.useBook = true;
    // The line is keyed to this very position, so the lookup does find it; only the legality check
    // can turn the move down and hand over to the search.
    settings.book = BookLine(board, Move(12, 28, Move::Flag::PawnTwoForward));  // no pawn on e2
    AIPlayer player(board, settings);
    MoveCatcher catcher(player);
    player.NotifyTurnToMove();
    ASSERT_TRUE(catcher.WaitForMove(Clock::now()));
    EXPECT_EQ(catcher.moves[0], Move(0, 56));
    EXPECT_FALSE(settings.diagnostics->isBook);
}

TEST(AIPlayer, DroppedSubscribersAndPlayersReceiveNothing) {
    Board board;
    board.LoadPosition(mateInOne);
    AISettings settings = Threaded(1000);
    settings.useThreading = false;
    {
        AIPlayer player(board, settings);
        int calls = 0;
        const auto token = player.onMoveChosen.Add([&](Move) { calls++; });
        player.onMoveChosen.Remove(token);
        player.NotifyTurnToMove();
        player.Update();
        EXPECT_EQ(calls, 0);
        // Update consumes the pending move even when nobody is subscribed, so it cannot turn up on
        // a later turn.
        EXPECT_FALSE(player.MoveReady());
    }
    // The dropped player unsubscribed from the shared settings.
    EXPECT_FALSE(settings.requestAbortSearch.HasSubscribers());
    // Raising the request now must reach no handler, as one left behind would call into the
    // destroyed player.
    settings.RequestAbortSearch();
}

TEST(AIPlayer, RequestAbortSearchEndsARunningSearch) {
    Board board;
    board.LoadStartPosition();
    AISettings settings = Threaded(60000);
    AIPlayer player(board, settings);
    MoveCatcher catcher(player);
    player.NotifyTurnToMove();
    // Gives the search thread time to get going, so that the request meets a running search.
    std::this_thread::sleep_for(5ms);
    settings.RequestAbortSearch();
    ASSERT_TRUE(catcher.WaitForMove(Clock::now()));
    EXPECT_TRUE(IsLegal(FenUtility::startFen.data(), catcher.moves[0]));
}

TEST(Signal, HandlersCanChangeWhileAnotherThreadRaises) {
    Signal<int> signal;
    std::atomic<int> total{0};
    signal.Add([&](int v) { total += v; });
    std::atomic<bool> done{false};
    std::thread raiser([&] {
        while (!done.load()) signal.Raise(1);
    });
    while (total.load() == 0) std::this_thread::yield();
    // By now the raiser is known to be running, so these additions and removals overlap with its
    // calls.
    for (int i = 0; i < 200; i++) {
        const auto token = signal.Add([](int) {});
        signal.Remove(token);
    }
    done = true;
    raiser.join();
    // Read only after the join, when no other thread can still add to the total. The lasting
    // handler must then run exactly once for the raise of 2: a total of 1000 becomes 1002.
    const int before = total.load();
    signal.Raise(2);
    EXPECT_EQ(total.load(), before + 2);
}

}  // namespace
}  // namespace Chess::Game
