// chesstool perft: counts the leaf nodes of the legal move tree (bulk counting at the
// last ply), with the time, nodes per second and optional per-move counts.
#include "Command.h"
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct PerftOptions {
    std::string fen{Chess::FenUtility::startFen};
    int depth = 5;
    bool divide = false;
    bool json = false;
};

// Root moves are reported on standard error once the run takes longer than this.
constexpr double kProgressAfterSeconds = 1.0;

// Returns 2 for a position that does not load or a depth below 1, otherwise 0. The root level is
// walked here, not in Perft, because the counts per root move and the progress lines need it.
int Run(const PerftOptions& options) {
    Chess::Board board;
    std::string error = board.TryLoadPosition(options.fen);
    if (!error.empty()) {
        std::cerr << "perft: " << error << "\n";
        return 2;
    }
    if (options.depth < 1) {
        std::cerr << "perft: depth must be at least 1\n";
        return 2;
    }

    using Clock = std::chrono::steady_clock;
    // A steady clock does not jump when the system time is changed, so the elapsed time cannot
    // become negative.
    auto started = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };

    Chess::MoveGenerator generator;
    Chess::MoveList rootMoves = generator.GenerateMoves(board);
    std::vector<std::pair<std::string, uint64_t>> divide;
    uint64_t nodes = 0;
    for (int i = 0; i < rootMoves.size(); i++) {
        Chess::Move move = rootMoves[i];
        // At depth 1 the root moves are themselves the leaves, so each counts as 1 without being
        // made. From the start position that gives 20 nodes; at depth 2 each root move adds its 20
        // replies, which makes 400.
        uint64_t count = 1;
        if (options.depth > 1) {
            // MakeMove and UnmakeMove get the same second argument and must stay paired, because
            // the next root move is made on this same board.
            board.MakeMove(move, true);
            count = Chess::PerftUtility::Perft(board, options.depth - 1, true);
            board.UnmakeMove(move, true);
        }
        nodes += count;
        divide.emplace_back(Chess::PerftUtility::MoveName(move), count);
        // Checked after a root move is finished, so a single long one delays the line. JSON runs
        // print no progress.
        if (!options.json && seconds() > kProgressAfterSeconds) {
            std::cerr << "perft: " << (i + 1) << "/" << rootMoves.size() << " root moves, " << nodes
                      << " nodes\n";
        }
    }
    // Taken before anything is printed, so output time does not lower the reported speed.
    double elapsed = seconds();

    if (options.json) {
        nlohmann::ordered_json out;
        out["nodes"] = nodes;
        out["seconds"] = elapsed;
        if (options.divide) {
            out["divide"] = nlohmann::ordered_json::object();
            // The ordered JSON type keeps the entries in generation order, as in the text output.
            for (const auto& [name, count] : divide) out["divide"][name] = count;
        }
        std::cout << out.dump() << "\n";
        return 0;
    }

    if (options.divide) {
        for (const auto& [name, count] : divide) std::cout << name << ": " << count << "\n";
        std::cout << "\n";
    }
    std::cout << "nodes: " << nodes << "\n";
    std::cout << "seconds: " << elapsed << "\n";
    // A run too short for the clock to measure reports 0 and avoids a division by zero.
    std::cout << "nodes per second: " << static_cast<uint64_t>(elapsed > 0 ? nodes / elapsed : 0) << "\n";
    return 0;
}

const bool registered = ChessTool::RegisterCommand([](ChessTool::Command& app) {
    auto sub = app.Sub("perft", "Count leaf nodes of the move tree");
    auto options = std::make_shared<PerftOptions>();
    sub.Option("--fen", options->fen, "Position (default: the start position)");
    // The parser refuses depths outside 1 to 20 before Run is called.
    sub.Option("--depth", options->depth, "Depth in plies (default 5)", 1, 20);
    sub.Flag("--divide", options->divide, "Show the count below each root move");
    sub.Flag("--json", options->json, "Print one JSON object");
    sub.Run([options] { return Run(*options); });
});

}  // namespace
