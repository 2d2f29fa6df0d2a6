/*
 * Checks the legal move generator against positions with known answers, from single rules such as
 * pins, checks, castling and en passant up to perft node counts. Most tests load a FEN, generate
 * the moves and compare their names, in generated order where the order matters and sorted where
 * it does not. The generator keeps results of its latest call, such as InCheck and the pawn attack
 * map, so these are read after GenerateMoves and before the next position. Passing false as the
 * second argument asks for captures only. The perft test comes last and covers generation together
 * with MakeMove and UnmakeMove.
 */
#include "chess/rules/Board.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chess/rules/support/MoveNames.h"

namespace Chess {
namespace {

using TestSupport::Names;
using TestSupport::SortedNames;

// Compares by name, so a promotion needs its piece letter, while the move's flag is not looked at.
bool Has(const MoveList& moves, const std::string& name) {
    std::vector<std::string> names = Names(moves);
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(MoveGeneratorTest, StartPosition) {
    Board board;
    board.LoadStartPosition();
    MoveGenerator generator;
    MoveList quiet = generator.GenerateMoves(board);
    EXPECT_EQ(quiet.size(), 20);
    EXPECT_FALSE(generator.InCheck());
    // Knights (list order b1, g1; table order) before pawns (a2..h2, single then double).
    EXPECT_EQ(Names(quiet), (std::vector<std::string>{"b1a3", "b1c3", "g1f3", "g1h3", "a2a3", "a2a4", "b2b3",
                                                      "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                                                      "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"}));
    // With captures only there is nothing to play from the start position, yet the call still
    // fills the attack map read below.
    EXPECT_EQ(generator.GenerateMoves(board, false).size(), 0);
    // Shifting by 40 gives squares 40-47, the whole sixth rank, which is what the black pawns on
    // the seventh rank attack.
    EXPECT_EQ(generator.opponentPawnAttackMap, 0xFFull << 40);
}

TEST(MoveGeneratorTest, OrderIsKingRooksBishopsQueensKnightsPawns) {
    Board board;
    // The queen on a1 comes before the rook on b1 by square but after it in the list, so
    // generating square by square would fail this test.
    board.LoadPosition("4k3/8/8/8/8/8/3P4/QR1BKN2 w - - 0 1");
    MoveGenerator generator;
    std::vector<std::string> names = Names(generator.GenerateMoves(board));
    // Gives the index of the first move that starts on the square. If there is none it gives
    // names.size(), which no other index exceeds, so a piece without moves on the left of a
    // comparison fails.
    auto firstOf = [&](const std::string& from) {
        return std::find_if(names.begin(), names.end(),
                            [&](const std::string& n) { return n.rfind(from, 0) == 0; }) -
               names.begin();
    };
    EXPECT_LT(firstOf("e1"), firstOf("b1"));  // king
    EXPECT_LT(firstOf("b1"), firstOf("d1"));  // rook
    EXPECT_LT(firstOf("d1"), firstOf("a1"));  // bishop, then queen
    EXPECT_LT(firstOf("a1"), firstOf("f1"));  // knight
    EXPECT_LT(firstOf("f1"), firstOf("d2"));  // pawn last
}

// Positions whose legal moves are given exactly, or by moves that must or must not appear.
TEST(MoveGeneratorTest, LegalityCases) {
    struct Case {
        const char* what;
        const char* fen;
        // Set only where the complete list is small enough to be certain; the other cases rely on
        // the moves named below.
        int count;  // -1: not checked
        std::vector<std::string> present;
        std::vector<std::string> absent;
        // Tells stalemate from checkmate, since both have a count of 0.
        bool inCheck;
    };
    // Several cases turn on a less obvious rule. A king on e1 checked from a1 shields f1 only
    // until it steps there, so attacks must be seen through the king. Queenside, the king crosses
    // d1 and c1 but not b1, so an attack on b1 does not matter while a piece there blocks the
    // rook. An en passant capture empties two squares of one rank at once: with the king on a5 and
    // a rook on h5, the pawns on d5 and e5 both vanish, though neither is pinned alone.
    const Case cases[] = {
        {"double check: only the king",
         "4k3/8/5N2/1B6/8/8/8/4K3 b - - 0 1",
         4,
         {"e8e7", "e8d8", "e8f8", "e8f7"},
         {},
         true},
        {"bishop pinned on a diagonal moves along it and takes the pinner",
         "4k3/8/8/8/8/2b5/3B4/4K3 w - - 0 1",
         -1,
         {"d2c3"},
         {"d2e3", "d2c1", "d2e1"},
         false},
        {"pinned knight never moves",
         "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1",
         -1,
         {},
         {"e2c3", "e2g3", "e2d4"},
         false},
        {"king cannot step back along a checking rank",
         "8/8/8/8/8/8/8/r3K2k w - - 0 1",
         -1,
         {"e1e2", "e1d2"},
         {"e1f1", "e1d1"},
         true},
        {"castling in check is refused",
         "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1",
         -1,
         {},
         {"e1g1", "e1c1"},
         true},
        {"castling through an attacked f1 is refused",
         "4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1",
         -1,
         {"e1c1"},
         {"e1g1"},
         false},
        {"castling into an attacked g1 is refused",
         "4k3/8/8/8/8/8/6r1/R3K2R w KQ - 0 1",
         -1,
         {"e1c1"},
         {"e1g1"},
         false},
        {"castling through an attacked d1 is refused",
         "4k3/8/8/8/8/8/3r4/R3K2R w KQ - 0 1",
         -1,
         {"e1g1"},
         {"e1c1"},
         false},
        {"queenside castling with b1 occupied is refused",
         "4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1",
         -1,
         {"e1g1"},
         {"e1c1"},
         false},
        {"queenside castling with b1 attacked is allowed",
         "4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1",
         -1,
         {"e1c1", "e1g1"},
         {},
         false},
        {"black castles both ways", "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", -1, {"e8g8", "e8c8"}, {}, false},
        {"en passant exposing the king along the rank is refused",
         "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1",
         -1,
         {"e5e6"},
         {"e5d6"},
         false},
        {"en passant capturing the checking pawn is allowed",
         "8/8/8/3k4/3pP3/8/8/4K3 b - e3 0 1",
         -1,
         {"d4e3"},
         {"d4d3"},
         true},
        {"en passant off a diagonal pin is refused",
         "1b2k3/8/8/4Pp2/8/6K1/8/8 w - f6 0 1",
         -1,
         {},
         {"e5f6", "e5e6"},
         false},
        {"en passant along a diagonal pin is allowed",
         "1b2k3/8/8/3pP3/8/6K1/8/8 w - d6 0 1",
         -1,
         {"e5d6"},
         {"e5e6"},
         false},
        {"pinned pawn pushes along a file pin",
         "4k3/4r3/8/8/8/8/4P3/4K3 w - - 0 1",
         -1,
         {"e2e3", "e2e4"},
         {},
         false},
        {"pawn pinned on a diagonal takes the pinner only",
         "4k3/8/8/8/8/5b2/4P3/3K4 w - - 0 1",
         -1,
         {"e2f3"},
         {"e2e3", "e2e4"},
         false},
        {"checked king: block, capture or step",
         "4k3/8/8/q7/8/8/8/3RK3 w - - 0 1",
         -1,
         {"d1d2", "e1f1"},
         {"d1c1", "d1d8"},
         true},
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0, {}, {}, false},
        {"checkmate", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 0, {}, {}, true},
    };
    for (const Case& c : cases) {
        Board board;
        // A position that does not load ends the test here, so its moves are not judged against
        // the wrong board.
        ASSERT_EQ(board.TryLoadPosition(c.fen), "") << c.what;
        MoveGenerator generator;
        MoveList moves = generator.GenerateMoves(board);
        if (c.count >= 0) {
            EXPECT_EQ(moves.size(), c.count) << c.what;
        }
        for (const std::string& m : c.present) EXPECT_TRUE(Has(moves, m)) << c.what << ": missing " << m;
        for (const std::string& m : c.absent) EXPECT_FALSE(Has(moves, m)) << c.what << ": unexpected " << m;
        EXPECT_EQ(generator.InCheck(), c.inCheck) << c.what;
    }
}

TEST(MoveGeneratorTest, DoubleCheckGivesOnlyKingMoves) {
    Board board;
    // The bishop on b4 checks through c3 and d2, the knight from f3. No single move by another
    // piece can answer both, so the rooks on a1 and h1 must have no moves.
    board.LoadPosition("4k3/8/8/8/1b6/5n2/8/R3K2R w KQ - 0 1");
    MoveGenerator generator;
    MoveList moves = generator.GenerateMoves(board);
    EXPECT_TRUE(generator.InCheck());
    // Without this an empty list would pass the loop below unnoticed.
    ASSERT_GT(moves.size(), 0);
    for (Move move : moves) EXPECT_EQ(move.StartSquare(), 4) << PerftUtility::MoveName(move);
}

TEST(MoveGeneratorTest, PromotionModes) {
    Board board;
    // The pawn can push to a8 or take on b8, so each mode is seen on both a quiet promotion and a
    // capturing one.
    board.LoadPosition("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    struct Case {
        MoveGenerator::PromotionMode mode;
        std::vector<std::string> pawnMoves;
    };
    const Case cases[] = {
        {MoveGenerator::PromotionMode::All,
         {"a7a8q", "a7a8n", "a7a8r", "a7a8b", "a7b8q", "a7b8n", "a7b8r", "a7b8b"}},
        {MoveGenerator::PromotionMode::QueenAndKnight, {"a7a8q", "a7a8n", "a7b8q", "a7b8n"}},
        {MoveGenerator::PromotionMode::QueenOnly, {"a7a8q", "a7b8q"}},
    };
    for (const Case& c : cases) {
        MoveGenerator generator;
        // The mode has to be set before generating. A new generator for each case keeps one mode
        // from carrying over to the next.
        generator.promotionsToGenerate = c.mode;
        std::vector<std::string> names = Names(generator.GenerateMoves(board));
        std::vector<std::string> pawnMoves;
        // Filtering keeps the generated order, so the comparison also fixes pushes before captures
        // and queen, knight, rook, bishop within each.
        for (const std::string& n : names)
            if (n.rfind("a7", 0) == 0) pawnMoves.push_back(n);
        EXPECT_EQ(pawnMoves, c.pawnMoves) << static_cast<int>(c.mode);
    }
}

TEST(MoveGeneratorTest, CapturesOnlyMode) {
    Board board;
    // White could also castle or promote quietly on a8. Neither is a capture, so only the
    // promotions on b8 and the en passant move may appear.
    board.LoadPosition("1r2k3/P7/8/3pP3/8/8/8/R3K2R w KQ d6 0 1");
    MoveGenerator generator;
    MoveList captures = generator.GenerateMoves(board, false);
    EXPECT_EQ(SortedNames(captures), (std::vector<std::string>{"a7b8b", "a7b8n", "a7b8q", "a7b8r", "e5d6"}));

    // Every capture of the full list and nothing else.
    for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                            "8/8/8/3k4/3pP3/8/8/4K3 b - e3 0 1"}) {
        board.LoadPosition(fen);
        std::vector<std::string> expected;
        for (Move move : generator.GenerateMoves(board, true)) {
            // Looks at the board before the move is made, when a captured piece still stands on
            // the target square. En passant needs its flag, because its target square is empty.
            bool capture = board.Square[move.TargetSquare()] != Piece::None ||
                           move.MoveFlag() == Move::Flag::EnPassantCapture;
            if (capture) expected.push_back(PerftUtility::MoveName(move));
        }
        // Both lists are sorted, so the two modes may generate in different orders as long as the
        // moves agree.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(SortedNames(generator.GenerateMoves(board, false)), expected) << fen;
    }
}

TEST(MoveGeneratorTest, EnPassantTestRestoresTheBoard) {
    Board board;
    // The capture e5d6 is refused here because it would open the fifth rank between the rook on h5
    // and the king on a5. Finding that out must leave no trace on the board.
    board.LoadPosition("8/8/8/K2pP2r/8/8/8/7k w - d6 0 1");
    int before[64];
    std::copy(std::begin(board.Square), std::end(board.Square), before);
    MoveGenerator generator;
    generator.GenerateMoves(board);
    // Compares the full 64 squares and not just d5, e5 and d6, so a change left elsewhere is
    // noticed too.
    EXPECT_TRUE(std::equal(std::begin(board.Square), std::end(board.Square), before));
}

TEST(MoveGeneratorTest, ListsOfOuterCallsSurviveInnerCalls) {
    Board board;
    board.LoadStartPosition();
    MoveGenerator generator;
    MoveList outer = generator.GenerateMoves(board);
    // Kept as strings, apart from the move list, so the comparison at the end does not depend on
    // the storage being tested.
    std::vector<std::string> names = Names(outer);
    board.MakeMove(outer[0], true);
    // The same generator runs again while the outer list is still in use, as happens in a
    // recursive search. If both lists shared storage, black's 20 replies would overwrite white's
    // moves.
    MoveList inner = generator.GenerateMoves(board);
    // The outer list is read again here to undo the move, so a changed first entry would also undo
    // the wrong one.
    board.UnmakeMove(outer[0], true);
    EXPECT_EQ(inner.size(), 20);
    EXPECT_EQ(Names(outer), names);
}

TEST(MoveGeneratorTest, PositionWithMoreMovesThanTheListHoldsIsCutSafely) {
    // Not reachable in a game (it has 12 more moves than any reachable position), but
    // the text loads, so the list must not overrun.
    Board board;
    ASSERT_EQ(board.TryLoadPosition("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q2R1/kBNN1KBR w - - 0 1"), "");
    MoveGenerator generator;
    MoveList moves = generator.GenerateMoves(board);
    EXPECT_TRUE(moves.overflowed());
    // The list is filled to the brim and the rest is dropped. overflowed() is how a caller learns
    // that moves are absent.
    EXPECT_EQ(moves.size(), MoveList::capacity);
    std::vector<std::string> names = Names(moves);
    std::sort(names.begin(), names.end());
    // Once sorted, equal names would be neighbours and std::unique would return an earlier
    // position than the end. The moves that were kept must therefore be distinct.
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());

    // The same position without the rooks on g2 and h1. Its 218 moves must fit, so the capacity
    // cannot be lowered below that.
    board.LoadPosition("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
    // Reuses the generator that has just overflowed, which shows that the overflow mark belongs to
    // the list and does not carry over.
    MoveList full = generator.GenerateMoves(board);
    EXPECT_FALSE(full.overflowed());
    EXPECT_EQ(full.size(), 218);
}

// Node counts of the usual perft suite at depths that keep the total to a few
// million leaves; bulk counting at the last ply, and full make/unmake for a few.
TEST(PerftTest, StandardPositions) {
    struct Case {
        const char* name;
        const char* fen;
        int depth;
        uint64_t nodes;
        // True adds the length of the last move list without playing its moves. False plays the
        // last ply too, which is slower but puts those moves through make and unmake as well.
        bool bulk;
    };
    const Case cases[] = {
        {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, 4865609, true},
        {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862, false},
        {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4085603,
         true},
        {"position 3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624, true},
        {"position 3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238, false},
        {"position 4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333, true},
        {"position 4 mirrored", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 3, 9467,
         false},
        {"position 5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379, false},
        {"position 6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, 89890,
         false},
    };
    for (const Case& c : cases) {
        Board board;
        ASSERT_EQ(board.TryLoadPosition(c.fen), "") << c.name;
        // Taken before the count so the root can be compared afterwards; a node count may come out
        // right even if an undo leaves something behind.
        std::string fenBefore = FenUtility::CurrentFen(board);
        uint64_t keyBefore = board.ZobristKey;
        // A count says only that something differs. To find the cause, compare the totals below
        // each root move with a known good generator and descend into the one that disagrees.
        EXPECT_EQ(PerftUtility::Perft(board, c.depth, c.bulk), c.nodes) << c.name << " depth " << c.depth;
        EXPECT_EQ(FenUtility::CurrentFen(board), fenBefore) << c.name;
        // The key is a stored value and does not appear in the FEN, so it can drift while the
        // position itself looks right.
        EXPECT_EQ(board.ZobristKey, keyBefore) << c.name;
    }
}

}  // namespace
}  // namespace Chess
