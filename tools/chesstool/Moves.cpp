// chesstool moves: plays long-algebraic moves from a position and lists the legal
// moves of the result in generation order, with raw value, name and algebraic notation.
#include "Command.h"
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The defaults apply when an option is not given. With an empty move list, Run lists the moves of
// the position as loaded.
struct MovesOptions {
    std::string fen{Chess::FenUtility::startFen};
    std::vector<std::string> moves;
    bool json = false;
};

// The return value becomes the exit code: 2 for a position that does not load, 1 for a move that
// does not fit, 0 otherwise. Both failures leave standard output empty.
int Run(const MovesOptions& options) {
    Chess::Board board;
    std::string error = board.TryLoadPosition(options.fen);
    if (!error.empty()) {
        std::cerr << "moves: " << error << "\n";
        return 2;
    }
    for (const std::string& name : options.moves) {
        // The name is looked up in the position reached so far, so the order matters: in "e2e4
        // e7e5" the second name only resolves once the first move has been made.
        Chess::Move move = Chess::PerftUtility::MoveFromName(board, name);
        if (move.IsInvalid()) {
            std::cerr << "moves: illegal move " << name << " in " << Chess::FenUtility::CurrentFen(board)
                      << "\n";
            return 1;
        }
        board.MakeMove(move);
    }

    Chess::MoveGenerator generator;
    // InCheck() below takes no board and answers from this generator's state, so it must come
    // after this call.
    Chess::MoveList legal = generator.GenerateMoves(board);
    std::string fen = Chess::FenUtility::CurrentFen(board);

    if (options.json) {
        nlohmann::ordered_json out;
        out["fen"] = fen;
        out["key"] = board.ZobristKey;
        // Created explicitly so that mate or stalemate prints an empty array and not a missing
        // field.
        out["moves"] = nlohmann::ordered_json::array();
        for (Chess::Move move : legal) {
            out["moves"].push_back({{"value", move.Value()},
                                    {"name", Chess::PerftUtility::MoveName(move)},
                                    {"san", Chess::PGNCreator::NotationFromMove(board, move)}});
        }
        std::cout << out.dump() << "\n";
        return 0;
    }

    std::cout << "fen: " << fen << "\n";
    std::cout << "key: " << board.ZobristKey << "\n";
    std::cout << "moves: " << legal.size() << (generator.InCheck() ? " (in check)" : "") << "\n";
    for (Chess::Move move : legal) {
        std::cout << "  " << move.Value() << " " << Chess::PerftUtility::MoveName(move) << " "
                  << Chess::PGNCreator::NotationFromMove(board, move) << "\n";
    }
    return 0;
}

const bool registered = ChessTool::RegisterCommand([](ChessTool::Command& app) {
    auto sub = app.Sub("moves", "Play moves from a position and list the legal moves");
    // The parser writes into these fields after this lambda has returned; the copy of the pointer
    // held by the callback keeps them alive until Run reads them.
    auto options = std::make_shared<MovesOptions>();
    sub.Option("--fen", options->fen, "Position (default: the start position)");
    sub.Option("--moves", options->moves, "Moves to play first, long algebraic (e2e4 e7e8q)");
    sub.Flag("--json", options->json, "Print one JSON object");
    sub.Run([options] { return Run(*options); });
});

}  // namespace
