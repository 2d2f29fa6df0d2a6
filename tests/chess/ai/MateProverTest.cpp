#include "chess/ai/MateProver.h"

#include "chess/rules/Board.h"
#include "chess/rules/Notation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {
using Chess::Board;
using Levels::MateProver;

Board Load(const std::string& fen) {
    Board board;
    std::string error = board.TryLoadPosition(fen);
    EXPECT_EQ(error, "") << fen;
    return board;
}

std::vector<std::string> Names(const std::vector<Chess::Move>& moves) {
    std::vector<std::string> names;
    for (Chess::Move m : moves) names.push_back(Chess::PerftUtility::MoveName(m));
    return names;
}

struct MateCase {
    const char* what;
    const char* fen;
    int shortest;                   // 0: none within `searchTo`
    int searchTo;
    std::vector<std::string> keys;  // expected key moves when a mate exists
};

// Expected lengths and keys were checked against an outside engine as an oracle.
const MateCase kCases[] = {
    {"mate in one, unique key", "2r4k/pp5p/5rp1/8/2BB1P2/8/P5PP/2K4R w - - 0 1", 1, 3, {"d4f6"}},
    {"quiet mate in two", "r1r3k1/pb2Bp2/n1p3pQ/1p5p/7P/2P5/PRP1BP1N/4R1K1 w - - 0 1", 2, 3, {"e7f6"}},
    {"quiet mate in three", "1k6/2R5/4N1P1/pP2P3/1nB5/1P4P1/nK6/8 w - - 0 1", 3, 4, {"g6g7"}},
    {"promotion starts a mate in three", "2k5/P7/1Q6/4qq2/8/8/8/6K1 w - - 0 1", 3, 3, {"a7a8q"}},
    {"quiet mate in four", "r1k5/p7/p1b5/2N5/P2R3p/1P3p2/5PPP/4R1K1 w - - 0 1", 4, 4, {"e1e7"}},
    {"three keys to a mate in four", "N3k3/1p3R2/8/p3b2p/3p4/3B3P/P1P5/5RK1 w - - 0 1", 4, 4,
     {"a8b6", "d3b5", "d3g6"}},
    {"only the knight promotion mates", "6nq/5Ppk/6pp/8/8/8/8/K7 w - - 0 1", 1, 2, {"f7f8n"}},
    // Bishop takes the last black pawn, leaving bishop and knight against the king: a
    // material draw by the game's rule, but mate is decided first.
    {"mate that leaves a drawn material count", "7k/4N3/5pK1/8/3B4/8/8/8 w - - 0 1", 1, 2, {"d4f6"}},
    // Bf6 would mate, but with one knight and no pawns, rooks or queens the game is a
    // draw before white moves.
    {"start position already a material draw", "b6k/4N3/6K1/8/7B/8/8/8 w - - 0 1", 0, 2, {}},
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 3, {}},
};

TEST(MateProverTest, FindsShortestMateAndItsKeys) {
    MateProver prover(16);
    for (const MateCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Board board = Load(c.fen);
        EXPECT_EQ(prover.ShortestMate(board, c.searchTo), c.shortest);
        EXPECT_FALSE(prover.Aborted());
        if (c.shortest > 0) {
            std::vector<std::string> keys = Names(prover.KeyMoves(board, c.shortest));
            std::sort(keys.begin(), keys.end());
            EXPECT_EQ(keys, c.keys);
        }
        // The board is left as it was found.
        EXPECT_EQ(Chess::FenUtility::CurrentFen(board), Chess::FenUtility::CurrentFen(Load(c.fen)));
    }
}

TEST(MateProverTest, ResultsDoNotDependOnTheTable) {
    // A fresh prover and one whose table holds every other case agree.
    MateProver warm(16);
    for (const MateCase& c : kCases) {
        Board board = Load(c.fen);
        warm.ShortestMate(board, c.searchTo);
    }
    for (const MateCase& c : kCases) {
        SCOPED_TRACE(c.what);
        MateProver cold(12);
        Board a = Load(c.fen), b = Load(c.fen);
        EXPECT_EQ(warm.ShortestMate(a, c.searchTo), cold.ShortestMate(b, c.searchTo));
    }
}

TEST(MateProverTest, StalemateIsNoWin) {
    MateProver prover(12);
    Board stalemate = Load("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_FALSE(prover.BlackLoses(stalemate, 1));
    EXPECT_FALSE(prover.BlackLoses(stalemate, 3));
    Board mated = Load("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_TRUE(prover.BlackLoses(mated, 1));
}

TEST(MateProverTest, RookPromotionIsNotAWhiteChoice) {
    // The game offers white a queen or a knight only, so those are white's choices.
    MateProver prover(12);
    Board board = Load("8/1P6/8/8/8/8/8/k1K5 w - - 0 1");
    Chess::MoveList moves;
    prover.GenerateWhiteMoves(board, moves);
    std::vector<std::string> promotions;
    for (Chess::Move m : moves)
        if (m.IsPromotion()) promotions.push_back(Chess::PerftUtility::MoveName(m));
    std::sort(promotions.begin(), promotions.end());
    EXPECT_EQ(promotions, (std::vector<std::string>{"b7b8n", "b7b8q"}));
}

TEST(MateProverTest, InsufficientMaterialFollowsTheGameRule) {
    struct Case {
        const char* fen;
        bool draw;
    } cases[] = {
        {"8/8/4k3/8/8/3NK3/8/8 w - - 0 1", true},     // knight alone
        {"8/8/4k3/8/8/3BK3/8/8 w - - 0 1", true},     // bishop alone
        {"8/8/4k3/8/8/2BNK3/8/8 w - - 0 1", true},    // exactly one knight, with a bishop
        {"8/8/4k3/8/8/2NNK3/8/8 w - - 0 1", false},   // two knights play on
        {"8/8/4k3/8/8/4K3/8/8 w - - 0 1", false},     // bare kings play on
        {"8/8/3bk3/8/8/3BK3/8/8 w - - 0 1", false},   // a bishop each
        {"8/8/4k3/8/8/3RK3/8/8 w - - 0 1", false},    // a rook
        {"8/4p3/4k3/8/8/3NK3/8/8 w - - 0 1", false},  // a pawn
    };
    for (const auto& c : cases) {
        Board board = Load(c.fen);
        EXPECT_EQ(Levels::InsufficientMaterial(board), c.draw) << c.fen;
    }
}

TEST(MateProverTest, NodeLimitAbortsWithoutPoisoningTheTable) {
    MateProver prover(16);
    Board board = Load("r1k5/p7/p1b5/2N5/P2R3p/1P3p2/5PPP/4R1K1 w - - 0 1");
    prover.SetNodeLimit(2000);
    EXPECT_EQ(prover.ShortestMate(board, 4), 0);
    EXPECT_TRUE(prover.Aborted());
    prover.SetNodeLimit(0);
    prover.ResetCounters();
    EXPECT_EQ(prover.ShortestMate(board, 4), 4);
    EXPECT_FALSE(prover.Aborted());
}

TEST(MateProverTest, SquareAttacks) {
    Board board = Load("4k3/8/8/3p4/8/8/1N6/R3K2B w - - 0 1");
    using Chess::Piece;
    EXPECT_TRUE(Levels::IsSquareAttacked(board, 56, Piece::White));   // a8 by the rook
    EXPECT_TRUE(Levels::IsSquareAttacked(board, 35, Piece::White));   // d5 by the bishop, h1-d5
    EXPECT_FALSE(Levels::IsSquareAttacked(board, 42, Piece::White));  // c6: bishop blocked by d5
    EXPECT_TRUE(Levels::IsSquareAttacked(board, 19, Piece::White));   // d3 by the knight
    EXPECT_TRUE(Levels::IsSquareAttacked(board, 26, Piece::Black));   // c4 by the d5 pawn
    EXPECT_FALSE(Levels::IsSquareAttacked(board, 27, Piece::Black));  // d4: pawns take diagonally
    EXPECT_TRUE(Levels::IsSquareAttacked(board, 59, Piece::Black));   // d8 by the king
}

TEST(MateProverTest, PlainChessRulesDifferOnlyInPromotionsAndMaterial) {
    struct Case {
        const char* what;
        const char* fen;
        int moves;
        std::vector<std::string> gameKeys, chessKeys;
    } cases[] = {
        // c8=R mates as c8=Q does; the game offers no rook.
        {"rook promotion", "k7/2P5/1K6/8/8/8/7p/8 w - - 0 1", 1, {"c7c8q"}, {"c7c8q", "c7c8r"}},
        // Bf6 would mate, but a lone knight and bishop are a material draw by the game's rule.
        {"material draw", "b6k/4N3/6K1/8/7B/8/8/8 w - - 0 1", 1, {}, {"h4f6"}},
        {"no difference", "2r4k/pp5p/5rp1/8/2BB1P2/8/P5PP/2K4R w - - 0 1", 1, {"d4f6"}, {"d4f6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MateProver game(12);
        MateProver chess(12, MateProver::Rules::Chess);
        Board a = Load(c.fen), b = Load(c.fen);
        EXPECT_EQ(Names(game.KeyMoves(a, c.moves)), c.gameKeys);
        EXPECT_EQ(Names(chess.KeyMoves(b, c.moves)), c.chessKeys);
    }
}

TEST(MateProverTest, FirstMatingMoveAndThePlayerOrder) {
    MateProver prover(14);
    Board board = Load("2r4k/pp5p/5rp1/8/2BB1P2/8/P5PP/2K4R w - - 0 1");
    EXPECT_EQ(Chess::PerftUtility::MoveName(prover.FirstMatingMove(board, 1)), "d4f6");
    Board start = Load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_TRUE(prover.FirstMatingMove(start, 2).IsInvalid());

    // Rxh7# offers the rook to the king (the bishop guards it); Qa8# is safe. The plain order
    // takes the rook move, generated first; a player looks at the safe check first.
    const char* fen = "7k/6pp/8/8/8/3B3R/Q7/1K6 w - - 0 1";
    MateProver plain(14), player(14);
    player.SetPlayerOrder(true);
    Board a = Load(fen), b = Load(fen), c = Load(fen);
    EXPECT_EQ(Names(plain.KeyMoves(a, 1)), (std::vector<std::string>{"h3h7", "a2a8"}));
    EXPECT_EQ(Chess::PerftUtility::MoveName(plain.FirstMatingMove(b, 1)), "h3h7");
    EXPECT_EQ(Chess::PerftUtility::MoveName(player.FirstMatingMove(c, 1)), "a2a8");
}

}  // namespace
