/*
 * Pins the precomputed move tables to hand-worked entries and checks how the random numbers behind
 * position keys are parsed, loaded and combined. Squares run from a1 = 0 along each rank to h8 =
 * 63, so e4 is 28, and colour index 0 moves up the board. The number tables are process-wide: the
 * tests that read them directly call Initialize first, while the board test relies on loading a
 * position to fill them. An empty string returned from Initialize or ParseNumbers means success.
 */
#include "chess/rules/BitBoardUtility.h"
#include "chess/rules/Board.h"
#include "chess/rules/Notation.h"
#include "chess/rules/PrecomputedMoveData.h"
#include "chess/rules/Zobrist.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace Chess {
namespace {

using Data = PrecomputedMoveData;

// Copying to a vector makes the comparison cover order as well as content, and lets a failure
// print the elements.
std::vector<int> List(const SquareList& list) {
    return std::vector<int>(list.begin(), list.end());
}

TEST(PrecomputedMoveDataTest, EdgeDistances) {
    // The eight slots are up, down, left, right, up-left, down-right, up-right, down-left. A
    // diagonal is the smaller of its two straight distances: e4 has 4 up and 3 right, so up-right
    // is 3.
    EXPECT_EQ(Data::numSquaresToEdge[0], (std::array<int, 8>{7, 0, 0, 7, 0, 0, 7, 0}));
    EXPECT_EQ(Data::numSquaresToEdge[63], (std::array<int, 8>{0, 7, 7, 0, 0, 0, 0, 7}));
    EXPECT_EQ(Data::numSquaresToEdge[28], (std::array<int, 8>{4, 3, 4, 3, 4, 3, 3, 3}));  // e4
}

TEST(PrecomputedMoveDataTest, DestinationListsKeepTheirOrder) {
    // The order is part of the contract. From g1 the offsets are +15, +17, +6; the other knight
    // jumps leave the board and must be absent, not wrapped to the far file.
    EXPECT_EQ(List(Data::knightMoves[6]), (std::vector<int>{21, 23, 12}));
    EXPECT_EQ(List(Data::knightMoves[0]), (std::vector<int>{17, 10}));
    EXPECT_EQ(Data::knightMoves[28].size(), 8);
    // Straight steps come before diagonal ones: +8, -1, +1, then +7, +9.
    EXPECT_EQ(List(Data::kingMoves[4]), (std::vector<int>{12, 3, 5, 11, 13}));
    EXPECT_EQ(List(Data::kingMoves[63]), (std::vector<int>{55, 62, 54}));
    EXPECT_EQ(Data::kingAttackBitboards[4],
              (1ull << 12) | (1ull << 3) | (1ull << 5) | (1ull << 11) | (1ull << 13));
    EXPECT_EQ(Data::knightAttackBitboards[0], (1ull << 17) | (1ull << 10));
}

TEST(PrecomputedMoveDataTest, PawnAttacks) {
    // A pawn on a2 attacks only b3; its other diagonal, 8 + 7 = 15, would wrap round to h2.
    EXPECT_EQ(Data::pawnAttackBitboards[8][0], 1ull << 17);
    EXPECT_EQ(Data::pawnAttackBitboards[12][0], (1ull << 19) | (1ull << 21));
    EXPECT_EQ(Data::pawnAttackBitboards[52][1], (1ull << 43) | (1ull << 45));
    EXPECT_EQ(Data::pawnAttackBitboards[55][1], 1ull << 46);
    // A pawn on its last rank has nothing ahead to attack, so the mask must be empty rather than
    // shifted off the board.
    for (int file = 0; file < 8; file++) {
        EXPECT_EQ(Data::pawnAttackBitboards[56 + file][0], 0u);
        EXPECT_EQ(Data::pawnAttackBitboards[file][1], 0u);
    }
    EXPECT_EQ(Data::pawnAttackDirections[0][0], 4);
    EXPECT_EQ(Data::pawnAttackDirections[1][0], 7);
}

TEST(PrecomputedMoveDataTest, DirectionLookupAndDistances) {
    // The index is target minus start plus 63, which maps offsets -63 to 63 onto 0 to 126.
    EXPECT_EQ(Data::directionLookup[63 + 9], 9);
    EXPECT_EQ(Data::directionLookup[63 - 8], -8);
    // An offset that is no multiple of 9, 8 or 7 falls back to a step of 1 along the rank.
    EXPECT_EQ(Data::directionLookup[63 + 10], 1);
    // 63 is divisible by both 9 and 7, and 9 wins, since only the a1-h8 diagonal spans that
    // offset.
    EXPECT_EQ(Data::directionLookup[63 + 63], 9);
    EXPECT_EQ(Data::directionLookup[63 + 56], 8);
    EXPECT_EQ(Data::directionLookup[63 + 49], 7);
    EXPECT_EQ(Data::directionLookup[63 + 2], 1);
    EXPECT_EQ(Data::directionLookup[63 - 7], -7);
    EXPECT_EQ(Data::directionLookup[63], 0);

    EXPECT_EQ(Data::centreManhattanDistance[0], 6);
    // c3 is one file and one rank away from the nearest centre square, giving 1 + 1 = 2.
    EXPECT_EQ(Data::centreManhattanDistance[18], 2);
    EXPECT_EQ(Data::centreManhattanDistance[36], 0);
    EXPECT_EQ(Data::NumRookMovesToReachSquare(0, 63), 14);
    EXPECT_EQ(Data::orthogonalDistance[12][28], 2);
    EXPECT_TRUE(BitBoardUtility::ContainsSquare(1ull << 63, 63));
    EXPECT_FALSE(BitBoardUtility::ContainsSquare(1ull << 63, 0));
}

TEST(ZobristTest, NumbersAreLoadedDistinctAndNonZero) {
    ASSERT_EQ(Zobrist::Initialize(), "");
    std::set<uint64_t> seen;
    for (int type = 0; type < 8; type++)
        for (int colour = 0; colour < 2; colour++)
            for (int square = 0; square < 64; square++)
                seen.insert(Zobrist::piecesArray[type][colour][square]);
    for (uint64_t value : Zobrist::castlingRights) seen.insert(value);
    for (uint64_t value : Zobrist::enPassantFile) seen.insert(value);
    seen.insert(Zobrist::sideToMove);
    // 8 * 2 * 64 = 1024 piece numbers, 25 for castling and en passant, and 1 for the side to move.
    // A repeated value would shrink the set.
    EXPECT_EQ(seen.size(), 1050u);
    EXPECT_EQ(seen.count(0), 0u);
}

TEST(ZobristTest, ParseNumbersRejectsBadText) {
    std::string good;
    for (int i = 1; i <= 1050; i++) good += std::to_string(i) + (i < 1050 ? ", " : "");
    std::vector<uint64_t> numbers;
    EXPECT_EQ(Zobrist::ParseNumbers(good, numbers), "");
    EXPECT_EQ(numbers.size(), 1050u);
    EXPECT_EQ(numbers.back(), 1050u);
    // This text holds 1051 values, so surplus entries are accepted. The first is the largest
    // 64-bit value, and finding it at the front shows that the earlier contents of the vector were
    // replaced.
    EXPECT_EQ(Zobrist::ParseNumbers(" 18446744073709551615 ,\n" + good, numbers), "");
    EXPECT_EQ(numbers.front(), 18446744073709551615ull);

    struct Case {
        std::string text;
        const char* errorPart;
    };
    // Entries are counted from 1, and an empty one is an error, which is why both a trailing comma
    // and an empty text fail. The value 18446744073709551616 is one past the 64-bit range.
    const Case cases[] = {
        {good + ",", "entry 1051 is not an unsigned 64-bit number"},
        {good.substr(0, good.rfind(',')), "1049 values, 1050 needed"},
        {"", "entry 1 is not"},
        {"12, abc, " + good, "entry 2 is not"},
        {"-5, " + good, "entry 1 is not"},
        {"18446744073709551616, " + good, "entry 1 is not"},
        {"1 2, " + good, "entry 1 is not"},
    };
    for (const Case& c : cases) {
        std::string error = Zobrist::ParseNumbers(c.text, numbers);
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.errorPart << " / got: " << error;
    }
}

TEST(ZobristTest, KeyTracksSideCastlingAndEnPassant) {
    Board a, b;
    a.LoadPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    b.LoadPosition("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    EXPECT_EQ(a.ZobristKey ^ b.ZobristKey, Zobrist::sideToMove);
    b.LoadPosition("r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1");
    // The rights form a four-bit index: all four give 15, and losing white's queenside right
    // clears the bit worth 2, giving 13. XOR cancels everything the two keys share.
    EXPECT_EQ(a.ZobristKey ^ b.ZobristKey, Zobrist::castlingRights[15] ^ Zobrist::castlingRights[13]);

    // Reached by moves, an en-passant position holds entry 0 as well as its file's
    // entry; loaded from FEN it holds the file's entry alone.
    Board moved, loaded;
    moved.LoadStartPosition();
    moved.MakeMove(PerftUtility::MoveFromName(moved, "e2e4"));
    loaded.LoadPosition("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(moved.ZobristKey ^ loaded.ZobristKey, Zobrist::enPassantFile[0]);
    EXPECT_EQ(loaded.ZobristKey, Zobrist::CalculateZobristKey(loaded));

    // Same position by two move orders: same key.
    Board x, y;
    x.LoadStartPosition();
    y.LoadStartPosition();
    // Each name is resolved against the position just before that move. Knight moves leave no
    // en-passant state, so both orders end in identical positions.
    for (const char* m : {"g1f3", "g8f6", "b1c3"}) x.MakeMove(PerftUtility::MoveFromName(x, m));
    for (const char* m : {"b1c3", "g8f6", "g1f3"}) y.MakeMove(PerftUtility::MoveFromName(y, m));
    EXPECT_EQ(x.ZobristKey, y.ZobristKey);
}

TEST(ZobristTest, GeneratorReproducesTheCommittedResource) {
    // The first number of the resource is the first draw of the seeded generator, so a
    // resource made by another generator (or a changed one) is noticed.
    uint64_t drawn = Zobrist::RandomUnsigned64BitNumber();
    ASSERT_EQ(Zobrist::Initialize(), "");
    EXPECT_EQ(Zobrist::piecesArray[0][0][0], drawn);
}

}  // namespace
}  // namespace Chess
