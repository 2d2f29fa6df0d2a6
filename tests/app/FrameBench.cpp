// Frame time of the placeholder scene, headless: one Tick plus painting the frame into an
// image of the window's default size. Run: build/<preset>/tests/app/app_frame_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/PlaceholderScene.h"
#include "platform/qt/GameHost.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"

static void BM_PlaceholderFrame(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "app_frame_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);

    Runtime::ManualClock clock;
    Runtime::Scene scene(clock.AsClock());
    App::PlaceholderScene placeholder(scene, "{}");
    PlatformQt::Renderer renderer(QString(CHESSPUZZLE_ASSETS_DIR) + "/sprites");
    PlatformQt::GameHost::Options options;
    options.beforeTick = [&] { clock.Advance(1.0 / 60.0); };
    PlatformQt::GameHost host(scene, renderer, options);
    host.RunHeadless(1);  // warm the sprite cache
    for (auto _ : state) {
        // Each frame timed on its own, so the median is the median frame, not a mean.
        std::vector<double> ms;
        ms.reserve(1000);
        for (int i = 0; i < 1000; ++i) {
            auto start = std::chrono::steady_clock::now();
            QImage frame = host.RunHeadless(1);
            benchmark::DoNotOptimize(frame.constBits());
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
        state.counters["max_ms"] = ms.back();
    }
}
BENCHMARK(BM_PlaceholderFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
