#include "chess/ai/Evaluation.h"

#include <gtest/gtest.h>

#include "chess/ai/PieceSquareTable.h"
#include "chess/rules/FenUtility.h"

namespace Chess {
namespace {

Board Load(const char* fen) {
    Board board;
    board.LoadPosition(fen);
    return board;
}

TEST(Evaluation, StartPositionIsBalancedForEitherSide) {
    Evaluation evaluation;
    EXPECT_EQ(evaluation.Evaluate(Load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")), 0);
    EXPECT_EQ(evaluation.Evaluate(Load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1")), 0);
}

TEST(Evaluation, PieceSquareTablesReadFromTheOwnersSide) {
    struct Case {
        const PieceSquareTable::Table* table;
        int square;
        bool isWhite;
        int expected;
    };
    const Case cases[] = {
        {&PieceSquareTable::pawns, 12, true, -20},   // e2
        {&PieceSquareTable::pawns, 28, true, 20},    // e4
        {&PieceSquareTable::pawns, 52, false, -20},  // e7 for black
        {&PieceSquareTable::pawns, 36, false, 20},   // e5 for black
        // The queen table is not symmetric and black reads it unmirrored: a5 vs h5.
        {&PieceSquareTable::queens, 32, true, -5},     // a5 for white: row 3, file a
        {&PieceSquareTable::queens, 32, false, 0},     // a5 for black: row 4, file a
        {&PieceSquareTable::queens, 39, false, -5},    // h5 for black: row 4, file h
        {&PieceSquareTable::kingMiddle, 6, true, 30},  // g1
        {&PieceSquareTable::kingMiddle, 62, false, 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PieceSquareTable::Read(*c.table, c.square, c.isWhite), c.expected) << "square " << c.square;
    }
}

TEST(Evaluation, EndgamePhaseWeight) {
    EXPECT_FLOAT_EQ(Evaluation::EndgamePhaseWeight(0), 1.0f);
    EXPECT_NEAR(Evaluation::EndgamePhaseWeight(300), 0.8148148f, 1e-6);
    EXPECT_FLOAT_EQ(Evaluation::EndgamePhaseWeight(1620), 0.0f);
    EXPECT_FLOAT_EQ(Evaluation::EndgamePhaseWeight(3140), 0.0f);
}

TEST(Evaluation, QueenAgainstBareKingGetsMopUpAndFadesTheKingTables) {
    // White: Kg1, Qd1; black: Kg8. White's weight is 1 (black has no pieces): full mop-up
    // 10 * 5 + 4 * (14 - 7) = 78 and no middle-game king term (Kg1 would read 30). Black's
    // weight is 1 - 900/1620: it keeps 55.6 % of its king term, 30 * 0.5556 = 16.
    // White: 900 + 78 - 5 (Qd1) = 973; black: 16.
    const Board board = Load("6k1/8/8/8/8/8/8/3Q2K1 w - - 0 1");
    Evaluation evaluation;
    EXPECT_EQ(evaluation.Evaluate(board), 973 - 16);
    // The evaluation keeps a pointer to the board it last evaluated: keep that board alive.
    const Board blackToMove = Load("6k1/8/8/8/8/8/8/3Q2K1 b - - 0 1");
    EXPECT_EQ(evaluation.Evaluate(blackToMove), -(973 - 16));
    EXPECT_EQ(evaluation.MopUpEval(0, 1, 900, 0, 1.0f), 78);
    EXPECT_EQ(evaluation.EvaluatePieceSquareTables(1, Evaluation::EndgamePhaseWeight(900)), 16);
}

TEST(Evaluation, MopUpNeedsMoreThanTwoPawnsOfAdvantage) {
    Evaluation evaluation;
    const Board board = Load("6k1/8/8/8/8/8/8/3Q2K1 w - - 0 1");
    evaluation.Evaluate(board);
    EXPECT_EQ(evaluation.MopUpEval(0, 1, 1000, 1000, 1.0f), 0);  // equal material
    EXPECT_EQ(evaluation.MopUpEval(0, 1, 1200, 1000, 1.0f), 0);  // exactly two pawns more
    EXPECT_EQ(evaluation.MopUpEval(0, 1, 1201, 1000, 1.0f), 78);
    EXPECT_EQ(evaluation.MopUpEval(0, 1, 1201, 1000, 0.0f), 0);  // no endgame weight
    EXPECT_EQ(evaluation.MopUpEval(0, 1, 1201, 1000, 0.5f), 39);
}

}  // namespace
}  // namespace Chess
