// Move text in: PGN move lists, single algebraic moves and long-algebraic names. Moves read
// from text, written back as move text, must read to the same moves.
#include <cstdint>
#include <string>
#include <vector>

#include "chess/rules/Board.h"
#include "chess/rules/Notation.h"
#include "fuzz/FuzzCheck.h"

using namespace Chess;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(FuzzText(data, size));

    const std::vector<Move> moves = PGNLoader::MovesFromPGN(text, 120);
    if (!moves.empty()) {
        const std::string written = PGNCreator::CreatePGN(moves);
        const std::vector<Move> again = PGNLoader::MovesFromPGN(written, 120);
        FUZZ_CHECK(again.size() == moves.size(), text + " -> " + written);
        for (size_t i = 0; i < moves.size(); ++i) {
            FUZZ_CHECK(again[i].Value() == moves[i].Value(), text + " -> " + written);
        }
    }

    // The same text as one move, in the start position and in a busy middle game.
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "r3k2r/pPppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}) {
        Board board;
        if (!board.TryLoadPosition(fen).empty()) return 0;
        const std::string before = FenUtility::CurrentFen(board);
        Move move = PGNLoader::MoveFromAlgebraic(board, text);
        FUZZ_CHECK(FenUtility::CurrentFen(board) == before, text);
        if (!move.IsInvalid()) {
            // A move that reads back from its own notation names the same move.
            const std::string notation = PGNCreator::NotationFromMove(board, move);
            FUZZ_CHECK(PGNLoader::MoveFromAlgebraic(board, notation).Value() == move.Value(), text + " -> " + notation);
        }
        Move named = PerftUtility::MoveFromName(board, text);
        if (!named.IsInvalid()) {
            const std::string name = PerftUtility::MoveName(named);
            FUZZ_CHECK(PerftUtility::MoveFromName(board, name).Value() == named.Value(), text + " -> " + name);
        }
        FUZZ_CHECK(FenUtility::CurrentFen(board) == before, text);
    }
    return 0;
}
