// FEN loading, strict and forgiving. A position that loads must load the same way through the
// board, write back a FEN that loads to the same position, and survive every legal move made
// and taken back.
#include <cstdint>
#include <cstring>

#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/MoveGenerator.h"
#include "fuzz/FuzzCheck.h"

using namespace Chess;

namespace {

bool SamePosition(const FenUtility::LoadedPositionInfo& a, const FenUtility::LoadedPositionInfo& b) {
    return std::memcmp(a.squares, b.squares, sizeof a.squares) == 0 &&
           a.whiteCastleKingside == b.whiteCastleKingside && a.whiteCastleQueenside == b.whiteCastleQueenside &&
           a.blackCastleKingside == b.blackCastleKingside && a.blackCastleQueenside == b.blackCastleQueenside &&
           a.epFile == b.epFile && a.whiteToMove == b.whiteToMove;
}

// The first four fields: placement, side, castling, en passant. The move counters are left out:
// the reader takes field 5 as the ply count while the writer derives field 6 from it, so they
// do not survive a round trip, by design of the wire format.
std::string PositionFields(const std::string& fen) {
    size_t end = 0;
    for (int field = 0; field < 4 && end != std::string::npos; ++field) {
        end = fen.find(' ', end == 0 ? 0 : end + 1);
    }
    return fen.substr(0, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fen(FuzzText(data, size));

    FenUtility::LoadedPositionInfo info;
    const std::string infoError = FenUtility::TryPositionFromFen(fen, info);

    bool threw = false;
    try {
        FenUtility::PositionFromFen(fen);
    } catch (const FenError&) {
        threw = true;
    }
    FUZZ_CHECK(threw == !infoError.empty(), fen + " / " + infoError);

    Board board;
    const std::string boardError = board.TryLoadPosition(fen);
    FUZZ_CHECK(boardError.empty() == infoError.empty(), fen + " / " + infoError + " / " + boardError);
    if (!boardError.empty()) return 0;

    const std::string written = FenUtility::CurrentFen(board);
    FenUtility::LoadedPositionInfo again;
    FUZZ_CHECK(FenUtility::TryPositionFromFen(written, again).empty(), fen + " -> " + written);
    FUZZ_CHECK(SamePosition(info, again), fen + " -> " + written);

    Board reloaded;
    FUZZ_CHECK(reloaded.TryLoadPosition(written).empty(), written);
    FUZZ_CHECK(PositionFields(FenUtility::CurrentFen(reloaded)) == PositionFields(written),
               written + " -> " + FenUtility::CurrentFen(reloaded));
    FUZZ_CHECK(reloaded.ZobristKey == board.ZobristKey, written);

    // Every legal move of a hostile position can be made and taken back without a trace.
    MoveGenerator generator;
    MoveList moves = generator.GenerateMoves(board);
    for (Move move : moves) {
        board.MakeMove(move, true);
        MoveGenerator reply;
        (void)reply.GenerateMoves(board);
        board.UnmakeMove(move, true);
        FUZZ_CHECK(FenUtility::CurrentFen(board) == written, written + " after a move: " + FenUtility::CurrentFen(board));
        FUZZ_CHECK(board.ZobristKey == reloaded.ZobristKey, written);
    }
    return 0;
}
