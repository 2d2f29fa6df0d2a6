// Move generation speed: perft 6 from the start position and perft 5 from Kiwipete,
// bulk counting at the last ply, as `chesstool perft` does. Compare nodes per second
// with `go perft` of another engine on the same machine in the same run.
#include "chess/rules/Board.h"
#include "chess/rules/Notation.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void RunPerft(benchmark::State& state, const char* fen, int depth, uint64_t expected) {
    Chess::Board board;
    if (!board.TryLoadPosition(fen).empty()) {
        state.SkipWithError("cannot load the position");
        return;
    }
    uint64_t nodes = 0;
    for (auto _ : state) {
        nodes = Chess::PerftUtility::Perft(board, depth, true);
        benchmark::DoNotOptimize(nodes);
    }
    if (nodes != expected) state.SkipWithError("wrong node count");
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["nps"] = benchmark::Counter(
        static_cast<double>(nodes) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PerftStart6(benchmark::State& state) {
    RunPerft(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324);
}
void BM_PerftKiwipete5(benchmark::State& state) {
    RunPerft(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690);
}

BENCHMARK(BM_PerftStart6)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PerftKiwipete5)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
