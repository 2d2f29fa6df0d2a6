/*
 * Pins down the scores that move ordering gives to captures, promotions, quiet moves and the
 * stored table move, and the order that follows from them. The tests go through Order, which loads
 * a position, puts one entry for it in the transposition table, generates and orders the moves,
 * then returns them with their scores in matching slots.
 */
#include "chess/ai/MoveOrdering.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "chess/rules/Notation.h"

namespace Chess {
namespace {

struct Ordered {
    MoveList moves;
    std::vector<int> scores;
    int IndexOf(const char* name) const {
        for (int i = 0; i < moves.size(); i++) {
            if (PerftUtility::MoveName(moves[i]) == name) return i;
        }
        return -1;
    }
    int ScoreOf(const char* name) const {
        const int i = IndexOf(name);
        // INT32_MIN for an absent move makes a name that was not generated fail the score checks
        // instead of passing as a quiet move's 0.
        return i < 0 ? INT32_MIN : scores[i];
    }
};

Ordered Order(const char* fen, bool useTT = false, Move stored = Move()) {
    Board board;
    board.LoadPosition(fen);
    MoveGenerator generator;
    TranspositionTable tt(board, 64000);
    // The entry is filed under the board's current key, so the position has to be loaded first.
    // Without a stored move it holds an invalid one.
    tt.StoreEvaluation(1, 0, 0, TranspositionTable::Exact, stored);
    MoveOrdering ordering(generator, tt);
    Ordered result;
    generator.GenerateMoves(board, result.moves, true);
    ordering.OrderMoves(board, result.moves, useTT);
    for (int i = 0; i < result.moves.size(); i++) result.scores.push_back(ordering.Score(i));
    return result;
}

TEST(MoveOrdering, CapturesPawnPenaltyAndQuietMoves) {
    // Nb3xa5 takes an undefended rook; Qe2xe5 takes a pawn that d6 defends; Kh1-g1 is quiet.
    const Ordered o = Order("4k3/8/3p4/r3p3/8/1N6/4Q3/7K w - - 0 1");
    // Ten times the captured piece's value less the capturing one's: 10 * 500 - 300.
    EXPECT_EQ(o.ScoreOf("b3a5"), 4700);
    EXPECT_EQ(o.ScoreOf("e2e5"), 1000 - 900 - 350);
    EXPECT_EQ(o.ScoreOf("h1g1"), 0);
    EXPECT_LT(o.IndexOf("b3a5"), o.IndexOf("h1g1"));
    EXPECT_LT(o.IndexOf("h1g1"), o.IndexOf("e2e5"));
    EXPECT_EQ(o.IndexOf("b3a5"), 0);
    EXPECT_TRUE(std::is_sorted(o.scores.rbegin(), o.scores.rend()));
}

TEST(MoveOrdering, PromotionsAddThePieceValue) {
    const Ordered o = Order("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(o.ScoreOf("b7b8q"), 900);
    EXPECT_EQ(o.ScoreOf("b7b8n"), 300);
    EXPECT_EQ(o.ScoreOf("b7b8r"), 500);
    EXPECT_EQ(o.ScoreOf("b7b8b"), 320);
    // Capture and promotion terms add up: 10 * 500 for the rook, less 100 for the pawn, plus 900
    // for the queen, 5800 in all.
    EXPECT_EQ(o.ScoreOf("b7a8q"), 5000 - 100 + 900);
    EXPECT_EQ(o.IndexOf("b7a8q"), 0);
}

TEST(MoveOrdering, EqualScoresKeepGenerationOrder) {
    const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    Board board;
    board.LoadPosition(fen);
    MoveGenerator generator;
    const MoveList generated = generator.GenerateMoves(board, true);
    const Ordered o = Order(fen);
    ASSERT_EQ(o.moves.size(), generated.size());
    for (int i = 0; i < generated.size(); i++) EXPECT_EQ(o.moves[i], generated[i]) << i;
}

TEST(MoveOrdering, StoredMoveComesFirstOnlyWhenTheTableIsUsed) {
    const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const Move stored(1, 18);  // b1-c3, generated after the knight's a3
    EXPECT_EQ(Order(fen, true, stored).moves[0], stored);
    EXPECT_EQ(Order(fen, true, stored).scores[0], 10000);
    // The move is in the table here too, but useTT is false, so it is not moved to the front.
    EXPECT_NE(Order(fen, false, stored).moves[0], stored);
}

}  // namespace
}  // namespace Chess
