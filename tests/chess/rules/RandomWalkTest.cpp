// Random games with fixed seeds: every legal move is made and unmade at every step and
// the board must come back exactly; keys, piece lists and FEN text must agree with the
// position all along.
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"
#include "chess/rules/Zobrist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "chess/rules/support/MoveNames.h"

namespace Chess {
namespace {

using TestSupport::SortedNames;

// Each of these has "-" as its en-passant field, and a new entry must too: ExpectIncrementalKey
// relies on it, and a start with that field set would shift the keys the other way, as the last
// test shows.
const char* const kStartPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4k3/1P4P1/8/2p1p3/3P1P2/8/1p4p1/4K3 w - - 0 1",  // promotions both ways
    "r3k2r/8/8/3pP3/8/8/8/R3K2R b KQkq - 0 1",
};

// Takes a sorted copy, so that two lists holding the same squares in a different order compare
// equal and the board's own list stays as it is.
std::vector<int> SortedSquares(const PieceList& list) {
    std::vector<int> squares(list.begin(), list.end());
    std::sort(squares.begin(), squares.end());
    return squares;
}

// Everything a make/unmake pair must restore; piece lists as sets, since removal and
// re-adding may reorder them.
struct Snapshot {
    // These are copies, not references into the board, so a snapshot keeps its values while moves
    // are made and unmade.
    std::vector<int> squares;
    bool whiteToMove;
    int colourToMove, opponentColour, colourToMoveIndex;
    uint32_t gameState;
    std::vector<uint32_t> stateHistory;
    int plyCount, fiftyMoveCounter;
    uint64_t key;
    std::vector<uint64_t> repetitions;
    int kings[2];
    uint64_t occupancy[2];
    std::vector<std::vector<int>> lists;

    explicit Snapshot(const Board& b)
        : squares(std::begin(b.Square), std::end(b.Square)),
          whiteToMove(b.WhiteToMove),
          colourToMove(b.ColourToMove),
          opponentColour(b.OpponentColour),
          colourToMoveIndex(b.ColourToMoveIndex),
          gameState(b.currentGameState),
          stateHistory(b.GameStateHistory()),
          plyCount(b.plyCount),
          fiftyMoveCounter(b.fiftyMoveCounter),
          key(b.ZobristKey),
          repetitions(b.RepetitionPositionHistory),
          kings{b.KingSquare[0], b.KingSquare[1]},
          occupancy{b.Occupancy(0), b.Occupancy(1)} {
        // Asks for the type numbers 0 to 7 of both colours, sixteen lists in a fixed order, so
        // that equal positions in the outer vector stand for the same kind of piece.
        for (int colour = 0; colour < 2; colour++)
            for (int type = 0; type < 8; type++) lists.push_back(SortedSquares(b.GetPieceList(type, colour)));
    }
};

// Uses EXPECT throughout, so one faulty undo reports each field that differs. Pass false for
// compareRepetitions when the move cleared the repetition keys, since undoing it does not bring
// them back.
void ExpectSame(const Snapshot& a, const Snapshot& b, bool compareRepetitions, const std::string& context) {
    EXPECT_EQ(a.squares, b.squares) << context;
    EXPECT_EQ(a.whiteToMove, b.whiteToMove) << context;
    EXPECT_EQ(a.colourToMove, b.colourToMove) << context;
    EXPECT_EQ(a.opponentColour, b.opponentColour) << context;
    EXPECT_EQ(a.colourToMoveIndex, b.colourToMoveIndex) << context;
    EXPECT_EQ(a.gameState, b.gameState) << context;
    EXPECT_EQ(a.stateHistory, b.stateHistory) << context;
    EXPECT_EQ(a.plyCount, b.plyCount) << context;
    EXPECT_EQ(a.fiftyMoveCounter, b.fiftyMoveCounter) << context;
    EXPECT_EQ(a.key, b.key) << context;
    if (compareRepetitions) {
        EXPECT_EQ(a.repetitions, b.repetitions) << context;
    }
    EXPECT_EQ(a.kings[0], b.kings[0]) << context;
    EXPECT_EQ(a.kings[1], b.kings[1]) << context;
    EXPECT_EQ(a.occupancy[0], b.occupancy[0]) << context;
    EXPECT_EQ(a.occupancy[1], b.occupancy[1]) << context;
    EXPECT_EQ(a.lists, b.lists) << context;
}

// The piece lists, king squares, map entries and occupancy describe exactly the pieces
// on the board.
void ExpectListsMatchSquares(const Board& board, const std::string& context) {
    for (int colour = 0; colour < 2; colour++) {
        int colourCode = colour == 0 ? Piece::White : Piece::Black;
        // The mask is built from the squares alone, one bit per square. The shifted one must be 64
        // bits wide, because the square number goes up to 63.
        uint64_t occupied = 0;
        for (int square = 0; square < 64; square++)
            if (board.Square[square] != Piece::None && Piece::IsColour(board.Square[square], colourCode))
                occupied |= uint64_t{1} << square;
        EXPECT_EQ(board.Occupancy(colour), occupied) << context;
        // A piece code is its type and colour joined by a bitwise or. The king is checked here
        // through KingSquare, which is why the loop over the types below leaves it out.
        EXPECT_EQ(board.Square[board.KingSquare[colour]], Piece::King | colourCode) << context;
        for (int type : {Piece::Pawn, Piece::Knight, Piece::Bishop, Piece::Rook, Piece::Queen}) {
            const PieceList& list = board.GetPieceList(type, colour);
            std::vector<int> onBoard;
            for (int square = 0; square < 64; square++)
                if (board.Square[square] == (type | colourCode)) onBoard.push_back(square);
            EXPECT_EQ(SortedSquares(list), onBoard) << context << " type " << type;
            // The map is the inverse of the list: if list[2] is square 18, then map[18] must be 2.
            // An entry left stale by a removal or a move shows up here.
            for (int i = 0; i < list.Count(); i++) EXPECT_EQ(list.map[list[i]], i) << context;
        }
    }
}

// Keys of positions reached by moves from a position loaded without an en-passant
// field hold entry 0 of the en-passant table on top of the full key's entries.
void ExpectIncrementalKey(const Board& board, const std::string& context) {
    uint64_t full = Zobrist::CalculateZobristKey(board);
    // Bits 4 to 7 of the game state hold the en-passant field, with zero for none. A state of
    // 0x50, for example, gives 5, so entry 0 is expected on top of the full key.
    bool hasEnPassant = ((board.currentGameState >> 4) & 15) != 0;
    EXPECT_EQ(board.ZobristKey, hasEnPassant ? full ^ Zobrist::enPassantFile[0] : full) << context;
}

// Cuts the text before its fourth space, which leaves placement, side to move, castling and en
// passant without the two counters. In "4k3/8/8/8/8/8/8/4K3 w - - 0 1" the spaces are found at 19,
// 21, 23 and 25, so 25 characters remain. With fewer than four spaces the loop stops at npos and
// the whole text is returned; searching on from npos + 1 would wrap round to the start.
std::string FirstFourFields(const std::string& fen) {
    size_t pos = 0;
    for (int i = 0; i < 4 && pos != std::string::npos; i++) pos = fen.find(' ', pos + 1);
    return fen.substr(0, pos);
}

TEST(RandomWalkTest, MakeUnmakeKeysAndFenStayConsistent) {
    MoveGenerator generator;
    int plies = 0;
    for (const char* startFen : kStartPositions) {
        for (unsigned seed = 1; seed <= 4; seed++) {
            std::mt19937 random(seed * 7919u);
            Board board;
            ASSERT_EQ(board.TryLoadPosition(startFen), "");
            for (int ply = 0; ply < 100; ply++) {
                std::string context =
                    std::string(startFen) + " seed " + std::to_string(seed) + " ply " + std::to_string(ply);
                MoveList moves = generator.GenerateMoves(board);
                if (moves.empty()) break;

                // Every legal move, in search mode.
                for (Move move : moves) {
                    // Taken anew for each move, so a faulty undo is reported under the move that
                    // caused it, although the damage may carry on into later ones.
                    Snapshot before(board);
                    board.MakeMove(move, true);
                    ExpectIncrementalKey(board, context + " after " + PerftUtility::MoveName(move));
                    ExpectListsMatchSquares(board, context + " after " + PerftUtility::MoveName(move));
                    board.UnmakeMove(move, true);
                    ExpectSame(before, Snapshot(board), true,
                               context + " undo " + PerftUtility::MoveName(move));
                }

                // Writing the FEN and loading it gives the same position and legal moves.
                std::string fen = FenUtility::CurrentFen(board);
                Board reloaded;
                ASSERT_EQ(reloaded.TryLoadPosition(fen), "") << context << " " << fen;
                EXPECT_EQ(FirstFourFields(FenUtility::CurrentFen(reloaded)), FirstFourFields(fen)) << context;
                // The reloaded board starts its ply count from the half-move clock in the text,
                // not from the length of the game played so far.
                EXPECT_EQ(reloaded.plyCount, board.fiftyMoveCounter) << context;
                // Compared with the freshly computed key, because the walked board's own key may
                // carry entry 0 on top.
                EXPECT_EQ(reloaded.ZobristKey, Zobrist::CalculateZobristKey(board)) << context;
                MoveGenerator other;
                // Sorted, because the reloaded board may hold its pieces in another order and so
                // list the same moves differently.
                EXPECT_EQ(SortedNames(other.GenerateMoves(reloaded)), SortedNames(moves))
                    << context << " " << fen;

                // One random move outside search; undoing and redoing it restores all
                // but the repetition keys a capture or pawn move cleared.
                Move chosen = moves[static_cast<int>(random() % static_cast<unsigned>(moves.size()))];
                Snapshot before(board);
                // Read before the move is made, since the piece has left its start square
                // afterwards.
                int movedType = Piece::PieceType(board.Square[chosen.StartSquare()]);
                // An en-passant capture lands on an empty square, so the first test misses it, but
                // the moving pawn satisfies the second.
                bool resets = board.Square[chosen.TargetSquare()] != Piece::None || movedType == Piece::Pawn;
                board.MakeMove(chosen, false);
                if (resets) {
                    EXPECT_TRUE(board.RepetitionPositionHistory.empty()) << context;
                    EXPECT_EQ(board.fiftyMoveCounter, 0) << context;
                } else {
                    // Must be an ASSERT: back() on an empty vector in the next check would be
                    // undefined.
                    ASSERT_FALSE(board.RepetitionPositionHistory.empty()) << context;
                    EXPECT_EQ(board.RepetitionPositionHistory.back(), board.ZobristKey) << context;
                    EXPECT_EQ(board.fiftyMoveCounter, before.fiftyMoveCounter + 1) << context;
                }
                ExpectListsMatchSquares(board, context);
                board.UnmakeMove(chosen, false);
                ExpectSame(before, Snapshot(board), !resets, context + " outside search");
                // Made a second time and kept, which is what carries the game on to the next ply.
                board.MakeMove(chosen, false);
                plies++;
            }
        }
    }
    // Eight starts, four seeds and 100 plies allow 3200 moves at most. The lower bound catches
    // games that stop almost at once, which would let the checks above pass with little tested.
    EXPECT_GT(plies, 1000);
}

// The mirror image of ExpectIncrementalKey: loaded with an en-passant field, the key equals the
// full one while the field is set. The knight move clears the field, and from then on the two
// differ by entry 0.
TEST(RandomWalkTest, EnPassantFieldKeyDiffersOnlyByEntryZero) {
    Board board;
    board.LoadPosition("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3");
    EXPECT_EQ(board.ZobristKey, Zobrist::CalculateZobristKey(board));
    board.MakeMove(PerftUtility::MoveFromName(board, "g8f6"));
    EXPECT_EQ(board.ZobristKey ^ Zobrist::CalculateZobristKey(board), Zobrist::enPassantFile[0]);
}

}  // namespace
}  // namespace Chess
