// chesstool eval: the static evaluation of a position, for the side to move.
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Command.h"
#include "chess/ai/Evaluation.h"
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"

namespace {

// Loads a FEN into a board, runs the evaluator on it once and prints the number as text or JSON; a
// FEN that does not load ends the command with status 2.
struct EvalOptions {
    std::string fen{Chess::FenUtility::startFen};
    bool json = false;
};

int Run(const EvalOptions& options) {
    Chess::Board board;
    const std::string error = board.TryLoadPosition(options.fen);
    if (!error.empty()) {
        std::cerr << "eval: " << error << "\n";
        return 2;
    }
    Chess::Evaluation evaluation;
    const int eval = evaluation.Evaluate(board);
    if (options.json) {
        // The braces build an object with one key, so a score of 35 prints {"eval":35}; the side
        // to move is not in it.
        std::cout << nlohmann::json{{"eval", eval}}.dump() << "\n";
    } else {
        std::cout << "eval: " << eval << " (centipawns, " << (board.WhiteToMove ? "white" : "black")
                  << " to move)\n";
    }
    return 0;
}

const bool registered = ChessTool::RegisterCommand([](ChessTool::Command& app) {
    // Parsing writes into these fields after this lambda has returned, so the Run closure shares
    // ownership and keeps them alive.
    auto options = std::make_shared<EvalOptions>();
    auto sub = app.Sub("eval", "Print the static evaluation of a position (side to move's view)");
    sub.Option("--fen", options->fen, "Position (default: the start position)");
    sub.Flag("--json", options->json, "Print one JSON object {\"eval\": ...}");
    sub.Run([options] { return Run(*options); });
});

}  // namespace
