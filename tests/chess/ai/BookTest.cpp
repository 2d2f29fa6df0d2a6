/*
 * Checks the opening book from three sides: reading its text, choosing a move by weight, and
 * building it from PGN games. A text line has the form "key: move (count), move (count)", where
 * the key is a board's ZobristKey and the move its 16-bit value. BookCreator both reads and writes
 * this form, so some tests feed what it wrote back into the loader. The keys depend on the board's
 * random numbers, so a stored book fits only the numbers it was built with.
 */
#include "chess/ai/Book.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "chess/rules/Board.h"
#include "chess/rules/Notation.h"

namespace Chess {
namespace {

// Computed from a board, not written as a constant, so it follows the random numbers in use.
uint64_t StartKey() {
    Board board;
    board.LoadStartPosition();
    return board.ZobristKey;
}

// In book text these two moves are 30476 and 30411: start square + 64 * target square + 4096 *
// flag. For e2e4 that is 12 + 1792 + 28672, for d2d4 11 + 1728 + 28672.
const Move e2e4(12, 28, Move::Flag::PawnTwoForward);
const Move d2d4(11, 27, Move::Flag::PawnTwoForward);

TEST(Book, EmptyTextGivesAnEmptyBook) {
    const BookLoadResult loaded = BookCreator::LoadBookFromFile("");
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.book.NumPositions(), 0u);
    EXPECT_FALSE(loaded.book.HasPosition(StartKey()));
}

// Both line endings are accepted. Key 789 comes after the empty line, so it is not read.
TEST(Book, ParsesLinesUntilTheFirstEmptyLine) {
    const std::string text = "123: 30476 (25), 30411 (12)\r\n456: 30476 (3)\n\n789: 1 (1)\n";
    const BookLoadResult loaded = BookCreator::LoadBookFromFile(text);
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    EXPECT_EQ(loaded.book.NumPositions(), 2u);
    EXPECT_FALSE(loaded.book.HasPosition(789));
    const auto& moves = loaded.book.GetBookPosition(123).numTimesMovePlayed();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], (std::pair<uint16_t, int>{30476, 25}));
    EXPECT_EQ(moves[1], (std::pair<uint16_t, int>{30411, 12}));
}

// The second listing raises 30476 from 25 to 26, and its own count of 40 is not used. 30411 is new
// to the position, so it enters with its full 12.
TEST(Book, AKeyListedTwiceAddsOnePlayToKnownMoves) {
    const BookLoadResult loaded = BookCreator::LoadBookFromFile("5: 30476 (25)\n5: 30476 (40), 30411 (12)\n");
    ASSERT_TRUE(loaded.ok());
    const auto& moves = loaded.book.GetBookPosition(5).numTimesMovePlayed();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].second, 26);
    EXPECT_EQ(moves[1].second, 12);
}

TEST(Book, BadLinesAreReportedWithLineAndReason) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Two cases lie just outside a type's range: 70000 is above 65535, the largest 16-bit move
    // value, and 18446744073709551616 is 2^64, one more than a key can hold.
    const Case cases[] = {
        {"1: 30476 (2)\nabc: 30476 (2)\n", "book line 2: position key"},
        {"1 30476 (2)\n", "book line 1: missing ':'"},
        {"1: 30476\n", "book line 1: move entry '30476' has no count"},
        {"1: 30476 (x)\n", "book line 1: play count"},
        {"1: 70000 (2)\n", "book line 1: move value"},
        {"18446744073709551616: 1 (1)\n", "book line 1: position key"},
        // Found by fuzzing: a negative count gave its move a negative probability.
        {"1: 30476 (48), 30411 (-26)\n", "book line 1: play count in '30411 (-26)' is negative"},
    };
    for (const Case& c : cases) {
        const BookLoadResult loaded = BookCreator::LoadBookFromFile(c.text);
        EXPECT_FALSE(loaded.ok()) << c.text;
        EXPECT_EQ(loaded.error.rfind(c.expected, 0), 0u) << loaded.error;
        // One bad line discards the whole book, even when lines before it were good, as in the
        // first case.
        EXPECT_EQ(loaded.book.NumPositions(), 0u);
    }
}

// The average of 30 and 10 is 20, and a strength of 0.5 moves each weight half of the way there:
// 25 and 15.
TEST(Book, WeightsAreSmoothedHalfwayToTheAverage) {
    std::vector<float> weights = {30, 10};
    Book::SmoothWeights(weights, 0.5f);
    EXPECT_FLOAT_EQ(weights[0], 25);
    EXPECT_FLOAT_EQ(weights[1], 15);

    // The same counts through the book: 25 / 40 = 0.625 and 15 / 40 = 0.375.
    Book book;
    book.Add(7, e2e4, 30);
    book.Add(7, d2d4, 10);
    const std::vector<float> p = book.MoveProbabilities(7);
    EXPECT_FLOAT_EQ(p[0], 0.625f);
    EXPECT_FLOAT_EQ(p[1], 0.375f);
    // The second argument stands in for the random number. The first move whose running sum
    // reaches it is taken, so exactly 0.625 still gives e2e4 and 0.63 passes on to d2d4.
    EXPECT_EQ(book.PickWeighted(7, 0.0f), e2e4);
    EXPECT_EQ(book.PickWeighted(7, 0.625f), e2e4);
    EXPECT_EQ(book.PickWeighted(7, 0.63f), d2d4);
    EXPECT_EQ(book.PickWeighted(7, 0.999f), d2d4);
}

TEST(Book, ASingleMoveIsAlwaysChosen) {
    Book book;
    book.Add(9, e2e4, 3);
    // Both pickers are random, so one call would prove little.
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(book.GetRandomBookMoveWeighted(9), e2e4);
        EXPECT_EQ(book.GetRandomBookMove(9), e2e4);
    }
}

TEST(Book, CreatorRecordsPliesAndDropsRareMoves) {
    // Eleven games open 1. e4, nine 1. d4; all of them go on with the same two replies.
    std::string games;
    for (int i = 0; i < 11; i++) games += "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 1-0\n";
    for (int i = 0; i < 9; i++) games += "1. d4 d5 2. c4 e6 1/2-1/2\n";

    BookCreator creator;
    creator.maxPlyToRecord = 8;
    creator.minMovePlayCount = 10;
    const Book built = creator.BuildBook(games);
    // The e4 games have ten plies, of which eight are recorded, and the d4 games have four.
    // BuildBook keeps rare moves; the minimum count applies when the text is written.
    EXPECT_EQ(built.NumPositions(), 8u + 4u - 1u);  // the start position is shared

    const BookLoadResult loaded = BookCreator::LoadBookFromFile(creator.CreateBook(games));
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    // With 9 plays each, the d4 moves fall below the minimum of 10, so the start position keeps
    // only e2e4 with its 11.
    EXPECT_EQ(loaded.book.NumPositions(), 8u);  // the d4 line's positions are left out
    const auto& start = loaded.book.GetBookPosition(StartKey()).numTimesMovePlayed();
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0], (std::pair<uint16_t, int>{e2e4.Value(), 11}));

    creator.maxPlyToRecord = 0;
    EXPECT_EQ(creator.BuildBook(games).NumPositions(), 0u);
}

TEST(Book, CreatedTextUsesTheBookFormat) {
    Book book;
    book.Add(42, e2e4, 25);
    book.Add(42, d2d4, 12);
    book.Add(43, e2e4, 2);
    BookCreator creator;
    // The 2 plays at key 43 are below the creator's default minimum, and a position left without
    // moves gets no line.
    EXPECT_EQ(creator.WriteBook(book), "42: 30476 (25), 30411 (12)\n");
}

// Opened in binary mode so that line endings stay as stored, since the text is compared exactly. A
// file that cannot be opened gives an empty string.
std::string ReadAsset(const std::string& name) {
    std::ifstream file(std::string(CHESSPUZZLE_ASSETS_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Book, ShippedBookIsBuiltFromItsGamesWithTheShippedKeys) {
    // Authored with: chesstool book create --games assets/book-games.txt --max-ply 12 --min-count 1.
    // Rebuilding it must give the same text, which also holds only while the random-number
    // resource is the one the book was made with.
    const std::string shipped = ReadAsset("book.txt");
    const BookLoadResult loaded = BookCreator::LoadBookFromFile(shipped);
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    ASSERT_TRUE(loaded.book.HasPosition(StartKey()));

    // These limits must match the command above, or the rebuilt text would differ.
    BookCreator creator;
    creator.maxPlyToRecord = 12;
    creator.minMovePlayCount = 1;
    const std::string games = ReadAsset("book-games.txt");
    EXPECT_EQ(creator.CreateBook(games), shipped);

    // Every line of the games file is a legal game of eight full moves.
    std::istringstream lines(games);
    std::string line;
    int count = 0;
    while (std::getline(lines, line) && !line.empty()) {
        // Eight full moves are 16 plies.
        EXPECT_EQ(PGNLoader::MovesFromPGN(line).size(), 16u) << line;
        count++;
    }
    EXPECT_GE(count, 80);
}

}  // namespace
}  // namespace Chess
