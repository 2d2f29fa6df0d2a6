// Engine search speed: a middle-game search to a fixed depth, and the time to find the
// mates of the test set (each searched to twice its length).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "chess/ai/Search.h"
#include "chess/rules/Board.h"
#include "chess/rules/Log.h"

namespace {

// The depth target, not a clock, ends a search made with these settings, so repeated runs do
// comparable work.
Chess::AISettings FixedDepth(int depth) {
    Chess::AISettings settings;
    settings.useIterativeDeepening = true;
    settings.useFixedDepthSearch = true;
    settings.useTranspositionTable = true;
    settings.useThreading = true;  // no per-search log lines
    settings.depth = depth;
    return settings;
}

// The argument is the search depth, 4 or 5. Board and search are built inside the timed loop, so
// their set-up counts in the result. The rate counter divides the summed nodes by the measured
// time: 6 million nodes in 4 s show as 1.5 million.
void BM_SearchKiwipete(benchmark::State& state) {
    Chess::AISettings settings = FixedDepth(static_cast<int>(state.range(0)));
    long long nodes = 0;
    for (auto _ : state) {
        Chess::Board board;
        board.LoadPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
        Chess::Search search(board, settings);
        search.StartSearch();
        nodes += static_cast<long long>(search.numNodes) + search.numQNodes;
        benchmark::DoNotOptimize(search.GetSearchResult());
    }
    state.counters["nps"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SearchKiwipete)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_FindMates(benchmark::State& state) {
    std::ifstream file(std::string(CHESSPUZZLE_ASSETS_DIR) + "/../tests/chess/ai/data/mates.txt");
    std::vector<std::pair<std::string, int>> mates;
    std::string line;
    while (std::getline(file, line)) {
        const auto semicolon = line.find(';');
        // A line holds a FEN, a semicolon and the mate length; lines without a semicolon are
        // skipped. Text after it that does not start with a number makes std::stoi throw.
        if (line.empty() || line[0] == '#' || semicolon == std::string::npos) continue;
        mates.emplace_back(line.substr(0, semicolon), std::stoi(line.substr(semicolon + 1)));
    }
    for (auto _ : state) {
        for (const auto& [fen, mateIn] : mates) {
            Chess::Board board;
            board.LoadPosition(fen);
            // A mate in 3 falls on ply 5 and is searched to depth 6, one ply past the mating move.
            Chess::AISettings settings = FixedDepth(2 * mateIn);
            Chess::Search search(board, settings);
            search.StartSearch();
            benchmark::DoNotOptimize(search.GetSearchResult());
        }
    }
    state.counters["positions"] = static_cast<double>(mates.size());
}
BENCHMARK(BM_FindMates)->Unit(benchmark::kMillisecond);

}  // namespace
