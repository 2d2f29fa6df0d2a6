// Time to verify the shipped pack on one thread (every property, as `levels verify` checks it),
// and to prove its levels per mate length.
#include "chess/ai/MateProver.h"
#include "tools/levels/LevelPack.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<Levels::LevelEntry> Pack(int moveLimit) {
    std::vector<Levels::LevelEntry> all, some;
    Levels::ReadLevels(std::string(CHESSPUZZLE_ASSETS_DIR) + "/levels.json", all);
    for (const auto& level : all)
        if (moveLimit == 0 || level.moveLimit == moveLimit) some.push_back(level);
    return some;
}

void BM_VerifyPack(benchmark::State& state) {
    Levels::LevelPack pack;
    Levels::ReadPack(std::string(CHESSPUZZLE_ASSETS_DIR) + "/levels.json", pack);
    for (auto _ : state) {
        Levels::VerifyReport report = Levels::VerifyPack(pack, 1);
        if (!report.failures.empty()) state.SkipWithError("the pack does not verify");
        benchmark::DoNotOptimize(report.levels);
    }
    state.counters["levels"] = static_cast<double>(pack.levels.size());
}
BENCHMARK(BM_VerifyPack)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProveLevelsOfLength(benchmark::State& state) {
    std::vector<Levels::LevelEntry> levels = Pack(static_cast<int>(state.range(0)));
    uint64_t nodes = 0;
    for (auto _ : state) {
        // A cold table each time, shared by the levels of the group as in `levels verify`.
        Levels::MateProver prover(18);
        for (const auto& level : levels) {
            if (!Levels::VerifyLevel(prover, level).empty()) state.SkipWithError("a level does not verify");
            nodes += prover.Nodes();
        }
    }
    state.counters["levels"] = static_cast<double>(levels.size());
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProveLevelsOfLength)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

}  // namespace
