/*
 * Checks when the transposition table answers a lookup, when it refuses, and what a store
 * replaces. The fixture ties one table to one board, and the table takes its key from that board
 * on each call, so the tests switch positions by changing ZobristKey directly. An answer needs the
 * same key, enough depth and a score type that settles the given window.
 */
#include "chess/ai/TranspositionTable.h"

#include <gtest/gtest.h>

namespace Chess {
namespace {

class TranspositionTableTest : public ::testing::Test {
protected:
    TranspositionTableTest() { board.LoadStartPosition(); }
    // Declared before tt because members are built in this order and the table is given the board.
    Board board;
    TranspositionTable tt{board, 64000};
};

TEST_F(TranspositionTableTest, LookupNeedsTheStoredDepthAndTheSameKey) {
    const Move move(12, 28, Move::Flag::PawnTwoForward);
    tt.StoreEvaluation(4, 0, 35, TranspositionTable::Exact, move);
    EXPECT_EQ(tt.LookupEvaluation(4, 0, -100, 100), 35);
    EXPECT_EQ(tt.LookupEvaluation(3, 0, -100, 100), 35);
    // An entry searched to depth 4 is good enough for depths 4 and 3, but not for 5.
    EXPECT_EQ(tt.LookupEvaluation(5, 0, -100, 100), TranspositionTable::lookupFailed);
    board.ZobristKey += 1;
    EXPECT_EQ(tt.LookupEvaluation(1, 0, -100, 100), TranspositionTable::lookupFailed);
}

TEST_F(TranspositionTableTest, BoundsAnswerOnlyOutsideTheWindow) {
    tt.StoreEvaluation(2, 0, 50, TranspositionTable::UpperBound, Move());
    EXPECT_EQ(tt.LookupEvaluation(2, 0, 50, 100), 50);
    // The true score is at most 50. With alpha at 50 it cannot raise alpha, but with alpha at 49
    // it still might.
    EXPECT_EQ(tt.LookupEvaluation(2, 0, 49, 100), TranspositionTable::lookupFailed);
    tt.StoreEvaluation(2, 0, 50, TranspositionTable::LowerBound, Move());
    EXPECT_EQ(tt.LookupEvaluation(2, 0, 0, 50), 50);
    EXPECT_EQ(tt.LookupEvaluation(2, 0, 0, 51), TranspositionTable::lookupFailed);
}

TEST_F(TranspositionTableTest, KeysEqualModuloTheSizeEvictEachOther) {
    const uint64_t key = board.ZobristKey;
    const Move first(12, 28), second(6, 21);
    tt.StoreEvaluation(3, 0, 10, TranspositionTable::Exact, first);
    board.ZobristKey = key + 64000;
    EXPECT_EQ(tt.GetStoredMove(), first);  // the slot's move, whoever stored it
    EXPECT_EQ(tt.LookupEvaluation(1, 0, -100, 100), TranspositionTable::lookupFailed);
    // Depth is no protection: this depth 1 entry replaces the depth 3 one in the shared slot.
    tt.StoreEvaluation(1, 0, 20, TranspositionTable::Exact, second);
    board.ZobristKey = key;
    EXPECT_EQ(tt.LookupEvaluation(1, 0, -100, 100), TranspositionTable::lookupFailed);
    EXPECT_EQ(tt.GetStoredMove(), second);
}

TEST_F(TranspositionTableTest, MateScoresAreStoredRelativeToTheNode) {
    // Storing adds the distance from the root and retrieving subtracts it: 99995 found at ply 3 is
    // kept as 99998, and met at ply 1 it reads 99997. Negative scores mirror this.
    EXPECT_EQ(TranspositionTable::CorrectMateScoreForStorage(99995, 3), 99998);
    EXPECT_EQ(TranspositionTable::CorrectRetrievedMateScore(99998, 1), 99997);
    EXPECT_EQ(TranspositionTable::CorrectMateScoreForStorage(-99995, 3), -99998);
    EXPECT_EQ(TranspositionTable::CorrectRetrievedMateScore(-99998, 1), -99997);
    EXPECT_EQ(TranspositionTable::CorrectMateScoreForStorage(99000, 3), 99000);  // not a mate score

    tt.StoreEvaluation(2, 3, 99995, TranspositionTable::Exact, Move());
    EXPECT_EQ(tt.GetStoredValue(), 99998);
    // An Exact entry is returned even though 99997 lies outside the window.
    EXPECT_EQ(tt.LookupEvaluation(2, 1, -100, 100), 99997);
}

TEST_F(TranspositionTableTest, DisabledTableNeitherAnswersNorStores) {
    const Move move(12, 28);
    tt.StoreEvaluation(3, 0, 10, TranspositionTable::Exact, move);
    tt.enabled = false;
    EXPECT_EQ(tt.LookupEvaluation(1, 0, -100, 100), TranspositionTable::lookupFailed);
    tt.StoreEvaluation(3, 0, 77, TranspositionTable::Exact, Move(6, 21));
    EXPECT_EQ(tt.GetStoredMove(), move);
    tt.enabled = true;
    // Disabling the table keeps its contents, so the first entry answers again.
    EXPECT_EQ(tt.LookupEvaluation(1, 0, -100, 100), 10);
    tt.Clear();
    EXPECT_EQ(tt.LookupEvaluation(0, 0, -100, 100), TranspositionTable::lookupFailed);
    EXPECT_TRUE(tt.GetStoredMove().IsInvalid());
}

}  // namespace
}  // namespace Chess
