/*
 * Checks the turning of moves into algebraic notation and back. Fixed positions with known answers
 * come first, then short game texts, unreadable input with its log lines, and last random games in
 * which the text written for each legal move goes straight back to the reader. The text depends on
 * the position, so a move is written and read against a board that has not made it yet.
 */
#include "chess/rules/Board.h"
#include "chess/rules/Log.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chess/rules/support/MoveNames.h"

namespace Chess {
namespace {

using TestSupport::Named;

TEST(NotationTest, WritesAlgebraicNotation) {
    struct Case {
        const char* fen;
        const char* move;
        const char* notation;
    };
    // The piece letter alone is not enough when two knights reach the target. Knights on d2 and g1
    // both reach f3 and the file tells them apart: Ngf3. On g5 and g1 they share the file, so the
    // rank has to: N1f3.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/3N4/4K1N1 w - - 0 1", "g1f3", "Ngf3"},  // rival on another file
        {"4k3/8/8/6N1/8/8/8/4K1N1 w - - 0 1", "g1f3", "N1f3"},  // rival on the same file
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},  // en passant
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "Ra8#"},
        {"6k1/8/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "Ra8+"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O"},  // gives check, still plain
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", "axb8=Q+"},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", "a8=N"},
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1f3", "Nf3"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1e2", "Ke2"},
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", "Kxd2"},
    };
    for (const Case& c : cases) {
        Board board;
        ASSERT_EQ(board.TryLoadPosition(c.fen), "") << c.fen;
        Move move = Named(board, c.move);
        // The + and # depend on the position after the move, yet the board must come back from the
        // call unchanged.
        std::string before = FenUtility::CurrentFen(board);
        EXPECT_EQ(PGNCreator::NotationFromMove(board, move), c.notation) << c.fen;
        EXPECT_EQ(FenUtility::CurrentFen(board), before);
        EXPECT_EQ(PGNCreator::NotationFromMove(c.fen, move), c.notation);
        EXPECT_EQ(PGNLoader::MoveFromAlgebraic(board, c.notation), move) << c.notation;
    }
}

TEST(NotationTest, CreatesAndReadsGameText) {
    Board board;
    board.LoadStartPosition();
    std::vector<Move> game;
    for (const char* name : {"e2e4", "e7e5", "g1f3"}) {
        game.push_back(Named(board, name));
        board.MakeMove(game.back());
    }
    EXPECT_EQ(PGNCreator::CreatePGN(game), "1. e4 e5 2. Nf3 ");
    EXPECT_EQ(PGNLoader::MovesFromPGN(PGNCreator::CreatePGN(game)), game);

    EXPECT_EQ(PGNLoader::MovesFromPGN("1. e4 e5 2. Nf3 Nc6 1-0").size(), 4u);
    // The second argument caps the moves returned, three of four here. The result 1-0 is not
    // counted as a move.
    EXPECT_EQ(PGNLoader::MovesFromPGN("1. e4 e5 2. Nf3 Nc6 1-0", 3).size(), 3u);
    EXPECT_EQ(PGNLoader::MovesFromPGN("1. e4 e5\n2. Nf3\n").size(), 3u);
    // A move glued to its number is skipped with it.
    EXPECT_EQ(PGNLoader::MovesFromPGN("1.e4 e5").size(), 0u);
    // White's bishop and knight still stand between king and rook, so O-O is illegal and reading
    // ends after two moves.
    EXPECT_EQ(PGNLoader::MovesFromPGN("1. e4 e5 2. O-O").size(), 2u);
}

TEST(NotationTest, UnreadableMoveStopsWithTwoLogLines) {
    std::vector<std::string> lines;
    SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
    std::vector<Move> moves = PGNLoader::MovesFromPGN("1. e4 e5 2. Ke3 Nc6");
    // Put back before the checks: a failing ASSERT_EQ leaves the test at once, and the sink would
    // keep a reference to a destroyed vector.
    SetLogSink(nullptr);
    EXPECT_EQ(moves.size(), 2u);
    ASSERT_EQ(lines.size(), 2u);
    // The index counts single moves from zero: e4 is 0, e5 is 1, Ke3 is 2.
    EXPECT_EQ(lines[0], "illegal move in supplied pgn: Ke3 move index: 2");
    EXPECT_EQ(lines[1], "problematic pgn: e4 e5 Ke3 Nc6 ");
}

TEST(NotationTest, ReaderRejectsNonsenseWithoutCrashing) {
    Board board;
    board.LoadStartPosition();
    for (const char* text : {"", "x", "+", "N", "Nf", "e", "e9", "Zf3", "O-O-O-O", "e8=", "=Q", "a", "Ka"}) {
        EXPECT_TRUE(PGNLoader::MoveFromAlgebraic(board, text).IsInvalid()) << text;
    }
    // Squares count from a1 as 0, rank by rank: 52 is 6 * 8 + 4, which is e7, and 60 is e8.
    EXPECT_EQ(PerftUtility::MoveName(Move(52, 60, Move::Flag::PromoteToQueen)), "e7e8q");
    EXPECT_EQ(PerftUtility::MoveName(Move(12, 28, Move::Flag::PawnTwoForward)), "e2e4");
    EXPECT_EQ(PGNLoader::GetPieceTypeFromSymbol('n'), Piece::None);
    EXPECT_EQ(PGNCreator::GetSymbolFromPieceType(Piece::Pawn), "");
}

// Writer and reader agree on every legal move of the positions met in random games.
TEST(NotationTest, WriterAndReaderAgreeOnEveryLegalMove) {
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "4k3/1P4P1/8/2p1p3/3P1P2/8/1p4p1/4K3 w - - 0 1",
        "2r1k2r/1N6/8/1N6/8/5R2/8/R3K3 w Qk - 0 1",  // knights and rooks that share targets
    };
    MoveGenerator generator;
    int checked = 0;
    for (const char* fen : starts) {
        for (unsigned seed = 1; seed <= 3; seed++) {
            std::mt19937 random(seed);
            Board board;
            board.LoadPosition(fen);
            for (int ply = 0; ply < 60; ply++) {
                MoveList moves = generator.GenerateMoves(board);
                if (moves.empty()) break;
                for (Move move : moves) {
                    std::string san = PGNCreator::NotationFromMove(board, move);
                    EXPECT_EQ(PGNLoader::MoveFromAlgebraic(board, san), move)
                        << FenUtility::CurrentFen(board) << " " << san;
                    checked++;
                }
                // The break above rules out a modulo by zero. A fixed seed repeats the same game
                // as long as the generator lists the moves in the same order.
                board.MakeMove(moves[static_cast<int>(random() % static_cast<unsigned>(moves.size()))]);
            }
        }
    }
    // At most 5 * 3 * 60 = 900 positions are visited, so this takes more than 11 moves per
    // position on average and fails if the games break off early.
    EXPECT_GT(checked, 10000);
}

}  // namespace
}  // namespace Chess
