// chesstool search: one search on the calling thread, without book or time limit, with
// the settings that change what it finds; prints the best move, its score, the last
// completed depth and the search's counters.
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Command.h"
#include "chess/ai/Search.h"
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/Log.h"
#include "chess/rules/Notation.h"

namespace {

// These defaults describe a plain run: iterative deepening that stops at depth 4, with the
// transposition table on and promotions unrestricted.
struct SearchOptions {
    std::string fen{Chess::FenUtility::startFen};
    int depth = 4;
    bool iterative = true;
    bool fixedDepth = true;
    bool tt = true;
    std::string promotions = "all";
    bool json = false;
};

// Returns 2 when the position does not load or the options contradict each other, otherwise 0. A
// position without a legal move is still a successful run and is reported as such.
int Run(const SearchOptions& options) {
    Chess::Board board;
    const std::string error = board.TryLoadPosition(options.fen);
    if (!error.empty()) {
        std::cerr << "search: " << error << "\n";
        return 2;
    }
    // Without a fixed depth it is the deepening loop that decides when to end, so switching off
    // both leaves no rule for stopping.
    if (!options.fixedDepth && !options.iterative) {
        std::cerr << "search: --no-fixed-depth needs iterative deepening\n";
        return 2;
    }
    // The keys must match the list given to Choice below. A name allowed there but absent here
    // would make at() throw.
    const std::map<std::string, Chess::MoveGenerator::PromotionMode> modes = {
        {"all", Chess::MoveGenerator::PromotionMode::All},
        {"queen", Chess::MoveGenerator::PromotionMode::QueenOnly},
        {"queenknight", Chess::MoveGenerator::PromotionMode::QueenAndKnight}};

    Chess::AISettings settings;
    settings.depth = options.depth;
    settings.useIterativeDeepening = options.iterative;
    settings.useFixedDepthSearch = options.fixedDepth;
    settings.useTranspositionTable = options.tt;
    settings.promotionsToSearch = modes.at(options.promotions);
    // Not threaded: the search logs its summary lines; keep stdout for the result.
    if (options.json) Chess::SetLogSink([](std::string_view) {});

    Chess::Search search(board, settings);
    if (!options.json) {
        // Set before StartSearch so that the first iteration is reported too. It is left unset for
        // JSON, where extra lines would spoil the single object on standard output.
        search.onIterationComplete = [](int depth, Chess::Move move, int eval) {
            std::cout << "depth " << depth << ": " << (move.IsInvalid() ? "none" : move.Name()) << " " << eval
                      << "\n";
        };
    }
    // Runs on the calling thread, so the result and the counters can be read as soon as it
    // returns.
    search.StartSearch();
    const auto [bestMove, bestEval] = search.GetSearchResult();
    // With deepening, the depth reached can differ from the one asked for, so it is read back from
    // the search. A single direct search has just the requested depth.
    const int depth = options.iterative ? search.currentIterativeSearchDepth : options.depth;
    // Without a legal move the search has no move to name: the null move is no answer.
    const std::string name = bestMove.IsInvalid() ? "" : bestMove.Name();
    // Algebraic notation depends on the position before the move, for example to tell apart two
    // knights that can reach the same square. The board is therefore passed without the move being
    // made.
    const std::string san = bestMove.IsInvalid() ? "" : Chess::PGNCreator::NotationFromMove(board, bestMove);

    if (options.json) {
        // This JSON type sorts its keys by name, so the printed order is alphabetical and not the
        // order written here. Readers must look fields up by name. Without a legal move both the
        // name and the score are still present, with the name empty.
        nlohmann::json out{{"bestMove", bestMove.Value()},
                           {"bestMoveName", name},
                           {"bestEval", bestEval},
                           {"depth", depth},
                           {"numNodes", search.numNodes},
                           {"numQNodes", search.numQNodes},
                           {"numCutoffs", search.numCutoffs},
                           {"numTranspositions", search.numTranspositions},
                           {"numPositionsEvaluated", search.NumPositionsEvaluated()}};
        std::cout << out.dump() << "\n";
        return 0;
    }
    if (bestMove.IsInvalid()) {
        std::cout << "best move: none (no legal move)\n";
    } else {
        std::cout << "best move: " << bestMove.Value() << " " << name << " (" << san << ")\n";
    }
    std::cout << "score: " << bestEval;
    // A mate score encodes a distance, so the number of plies is printed next to the raw value.
    // Plies count the moves of both sides: a mate in 2 moves for the side to move is 3 plies.
    if (Chess::Search::IsMateScore(bestEval)) {
        std::cout << " (mate in " << Chess::Search::NumPlyToMateFromScore(bestEval) << " plies)";
    }
    std::cout << "\ndepth: " << depth << "\nnodes: " << search.numNodes
              << "\nquiescence nodes: " << search.numQNodes << "\ncut-offs: " << search.numCutoffs
              << "\ntable hits: " << search.numTranspositions
              << "\npositions evaluated: " << search.NumPositionsEvaluated()
              << "\ntime: " << search.SearchMillis() << " ms\n";
    return 0;
}

const bool registered = ChessTool::RegisterCommand([](ChessTool::Command& app) {
    auto options = std::make_shared<SearchOptions>();
    auto sub = app.Sub("search", "Run one engine search on the calling thread (no book, no time limit)");
    sub.Option("--fen", options->fen, "Position (default: the start position)");
    // The parser limits the depth to 0 to 64. Without a fixed depth the value is still handed over
    // in the settings.
    sub.Option("--depth", options->depth, "Search depth (the last iteration with --fixed-depth)", 0, 64);
    // The "!" marks a name that sets the value to false, so one field serves both spellings. The
    // flags below with a "!" name work the same way.
    sub.Flag("--iterative,!--no-iterative", options->iterative, "Iterative deepening (default on)");
    sub.Flag("--fixed-depth,!--no-fixed-depth", options->fixedDepth,
             "Stop deepening at --depth (default on; off: until a mate is found)");
    sub.Flag("--tt,!--no-tt", options->tt, "Transposition table (default on)");
    sub.Choice("--promotions", options->promotions, "Promotion pieces searched: all, queen, queenknight",
               {"all", "queen", "queenknight"});
    sub.Flag("--json", options->json, "Print one JSON object");
    sub.Run([options] { return Run(*options); });
});

}  // namespace
