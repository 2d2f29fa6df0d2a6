/*
 * Checks reading, validating and writing FEN text. Reading goes through PositionFromFen, which
 * throws FenError, or TryPositionFromFen, which returns the error as text, empty on success; the
 * two board loaders follow the same split. Text that breaks the rules is rejected and leaves the
 * board as it was, while castling rights and en passant files that do not fit the pieces are
 * dropped with a log line. LogCapture collects those lines, and CurrentFen shows what was kept.
 */
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/Log.h"
#include "chess/rules/Notation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Chess {
namespace {

using Info = FenUtility::LoadedPositionInfo;

// Captures the chess log lines for the lifetime of the object.
class LogCapture {
public:
    // The sink holds a pointer to this object, so the destructor has to detach it before lines is
    // destroyed. It resets the sink to null and not to an earlier one, so keep only one capture
    // alive at a time.
    LogCapture() {
        SetLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { SetLogSink(nullptr); }
    std::vector<std::string> lines;
};

TEST(FenTest, TwoFieldFenGetsAllCastlingRightsAndNoEnPassant) {
    Info info = FenUtility::PositionFromFen("8/8/8/8/8/8/8/K6k w");
    EXPECT_TRUE(info.whiteToMove);
    EXPECT_EQ(info.epFile, 0);
    EXPECT_EQ(info.plyCount, 0);
    // The rights are read from the text; with no rooks at home they are then dropped.
    LogCapture log;
    // The capture begins after the first parse, whose dropped rights would otherwise add lines of
    // their own.
    Info rooks = FenUtility::PositionFromFen("r3k2r/8/8/8/8/8/8/R3K2R b");
    EXPECT_TRUE(rooks.whiteCastleKingside && rooks.whiteCastleQueenside && rooks.blackCastleKingside &&
                rooks.blackCastleQueenside);
    EXPECT_FALSE(rooks.whiteToMove);
    EXPECT_TRUE(log.lines.empty());
}

TEST(FenTest, ReadsFieldsByPosition) {
    Info info = FenUtility::PositionFromFen("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b Kq e3 7 12");
    // Files count from 1, as in the game state, so e3 gives 5 and 0 stays free for none.
    EXPECT_EQ(info.epFile, 5);
    EXPECT_EQ(info.plyCount, 7);  // field 5; field 6 is not read
    EXPECT_TRUE(info.whiteCastleKingside);
    EXPECT_FALSE(info.whiteCastleQueenside);
    EXPECT_FALSE(info.blackCastleKingside);
    EXPECT_TRUE(info.blackCastleQueenside);
    EXPECT_EQ(info.squares[4], Piece::King | Piece::White);
    EXPECT_EQ(info.squares[59], Piece::Queen | Piece::Black);
    EXPECT_EQ(info.squares[28], Piece::Pawn | Piece::White);

    // A ply field that is not a number, or is negative, counts as 0 and is not an error.
    EXPECT_EQ(FenUtility::PositionFromFen("4k3/8/8/8/8/8/8/4K3 w - - x 1").plyCount, 0);
    EXPECT_EQ(FenUtility::PositionFromFen("4k3/8/8/8/8/8/8/4K3 w - - -3 1").plyCount, 0);
    // An empty field still counts: the castling text is "", so no rights.
    Info empty = FenUtility::PositionFromFen("r3k2r/8/8/8/8/8/8/R3K2R w  -");
    EXPECT_FALSE(empty.whiteCastleKingside || empty.blackCastleQueenside);
}

TEST(FenTest, LoadingStartsTheFiftyMoveCounterAtZero) {
    Board board;
    board.LoadPosition("4k3/8/8/8/8/8/8/4K2R w K - 31 40");
    EXPECT_EQ(board.plyCount, 31);
    // The 31 goes into plyCount alone. The state of 1 is white's kingside right with no en passant
    // file.
    EXPECT_EQ(board.fiftyMoveCounter, 0);
    EXPECT_EQ(board.currentGameState, 1u);
}

TEST(FenTest, WritesStartPositionAndAfterE4) {
    Board board;
    board.LoadStartPosition();
    EXPECT_EQ(FenUtility::CurrentFen(board), FenUtility::startFen);
    board.MakeMove(PerftUtility::MoveFromName(board, "e2e4"));
    // The en passant square is written after a double push even though no black pawn can capture
    // there.
    EXPECT_EQ(FenUtility::CurrentFen(board), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    board.MakeMove(PerftUtility::MoveFromName(board, "g8f6"));
    board.MakeMove(PerftUtility::MoveFromName(board, "g1f3"));
    // Two quiet plies since the pawn push give the first 2; the second is the move number, which
    // rose after black's reply.
    EXPECT_EQ(FenUtility::CurrentFen(board),
              "rnbqkb1r/pppppppp/5n2/8/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 2");
}

TEST(FenTest, RejectsMalformedTextWithANamedError) {
    struct Case {
        const char* fen;
        // Part of the expected message, or null when the text has to be accepted.
        const char* errorPart;
    };
    // Besides the layout, the pieces must make sense: one king each, no pawns on the first or last
    // rank, no impossible piece counts, and the side that just moved not in check. Only the digits
    // 1 to 8 count squares, so 0 and 9 are reported as unknown letters.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1", "unknown piece letter 'X'"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "fewer than two fields"},
        {"", "fewer than two fields"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPP/RNBQKBNR w", "rank 2 holds 7 squares"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPPP/RNBQKBNR w", "rank 2 holds more than 8"},
        {"rnbqkbnr/pppppppp/8/8/8/8/8/8/RNBQKBNR w", "more than 8 ranks"},
        {"rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w", "7 ranks"},
        {"4k3/8/8/8/8/8/8/4KK2 w", "2 white kings"},
        {"8/8/8/8/8/8/8/4K3 w", "0 black kings"},
        {"4k3/8/8/8/8/8/pppp1ppp/4K2p w", "pawn on h1"},
        {"4k2P/8/8/8/8/8/8/4K3 w", "pawn on h8"},
        {"4k3/pppppppp/p7/8/8/8/8/4K3 w", "9 black pawns"},
        {"4k3/8/8/8/8/QQQQQQQQ/QQ6/4K3 w", "10 white queens"},
        {"4k3/8/8/8/8/8/8/4R1K1 w", "black is in check with white to move"},
        {"4k3/8/8/8/8/5n2/8/4K3 b", "white is in check with black to move"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 \xff", nullptr},  // trailing fields are ignored
        {"4k3/8/8/8/8/8/8/4K30 w", "unknown piece letter '0'"},
        {"4k3/8/8/8/8/8/8/4K39 w", "unknown piece letter '9'"},
    };
    for (const Case& c : cases) {
        Info info;
        std::string error = FenUtility::TryPositionFromFen(c.fen, info);
        if (c.errorPart == nullptr) {
            EXPECT_EQ(error, "") << c.fen;
        } else {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.fen << " gave: " << error;
            // The throwing form has to reject the same text as the one that returns the message.
            EXPECT_THROW(FenUtility::PositionFromFen(c.fen), FenError) << c.fen;
        }
    }
}

TEST(FenTest, BadTextLeavesTheBoardUntouched) {
    Board board;
    board.LoadPosition("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    std::string before = FenUtility::CurrentFen(board);
    uint64_t key = board.ZobristKey;
    // The bad letter is the last of the board field, so seven ranks and a king have been read
    // before the error. The comparisons below would show any of that reaching the board.
    EXPECT_NE(board.TryLoadPosition("4k3/8/8/8/8/8/8/4K2Z w"), "");
    EXPECT_THROW(board.LoadPosition("4k3/8/8/8/8/8/8/4K2R"), FenError);
    EXPECT_EQ(FenUtility::CurrentFen(board), before);
    EXPECT_EQ(board.ZobristKey, key);
    EXPECT_EQ(board.rooks[0].Count(), 1);
}

TEST(FenTest, DropsRightsAndEnPassantFilesThatCannotBeUsed) {
    struct Case {
        const char* fen;
        const char* expectedFen;  // as written back after loading
        // One line is logged for each right or file dropped. In the second case Q and k have no
        // rook at home, which makes 2.
        int droppedLines;
    };
    // A white king on d1 costs both white rights. An en passant file needs an enemy pawn that
    // could have just made its double push: e6 has no black pawn on e5, and e3 fails because the
    // pawn on e4 is black.
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0},
        {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", "r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1", 2},
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R2K3R w kq - 0 1", 2},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq e6 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 0},
        // The pawn stands there, but its start square is occupied: it cannot have just moved.
        {"4k3/3p4/8/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/3p4/8/3pP3/8/8/8/4K3 w - - 0 1", 1},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", 0},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - e3 0 1", "4k3/8/8/8/3Pp3/8/8/4K3 b - - 0 1", 1},
    };
    for (const Case& c : cases) {
        // A new capture for each case makes its line count start from zero.
        LogCapture log;
        Board board;
        ASSERT_EQ(board.TryLoadPosition(c.fen), "") << c.fen;
        EXPECT_EQ(FenUtility::CurrentFen(board), c.expectedFen);
        EXPECT_EQ(static_cast<int>(log.lines.size()), c.droppedLines) << c.fen;
        for (const std::string& line : log.lines) EXPECT_NE(line.find("dropped"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace Chess
