// Frame time of the game's own scene, headless, as the game runs it: the embedded reference
// backend (database in memory), the start-up pipeline, the lobby, then the first level's board.
// Each timed frame is one Tick plus painting the frame into an image of the window's default
// size. Run: build/<preset>/tests/app/app_frame_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/AppSetup.h"
#include "app/Backend.h"
#include "app/GameScene.h"
#include "framework/Prefs.h"
#include "game/match/GameManager.h"
#include "platform/KeyValueStore.h"
#include "platform/QtTestApp.h"
#include "platform/qt/GameHost.h"
#include "runtime/Input.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"

namespace {

using Torvan::Screens::Screens;

// Timed frames per state: the median is the median frame, not a mean.
void TimeFrames(benchmark::State& state, PlatformQt::GameHost& host, const char* prefix) {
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
    const std::string name(prefix);
    state.counters[name + "_median_ms"] = ms[ms.size() / 2];
    state.counters[name + "_p95_ms"] = ms[ms.size() * 95 / 100];
    state.counters[name + "_max_ms"] = ms.back();
}

void BM_GameFrame(benchmark::State& state) {
    TestApp();
    Torvan::LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>());
    Runtime::ManualClock clock;
    Runtime::Scene scene(clock.AsClock());
    App::Backend backend;
    if (std::string error = backend.Start({}, {}, {}); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    scene.MakeCurrent();
    App::GameScene game(scene, App::SceneValues("app"));
    PlatformQt::Renderer renderer(QString(CHESSPUZZLE_ASSETS_DIR) + "/sprites");
    PlatformQt::GameHost::Options options;
    options.beforeTick = [&] { clock.Advance(1.0 / 60.0); };
    PlatformQt::GameHost host(scene, renderer, options);

    // Frames until `done`, bounded in wall time (the backend answers in real time).
    auto frameUntil = [&](const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            host.RunHeadless(1);
        }
        return true;
    };
    const auto& ui = game.Screens();
    for (auto _ : state) {
        if (!frameUntil([&] { return Screens::Current() == ui.lobby && !game.Splash(); })) {
            state.SkipWithError("the lobby did not show");
            break;
        }
        TimeFrames(state, host, "lobby");

        Runtime::GameObject* play = ui.lobby->Object().FindChild("Play Button");
        Runtime::Vec2 at = play->GetComponent<Runtime::UiRect>()->ScreenBounds().Center();
        scene.GetInput().SetPointer(at, true, false);
        host.RunHeadless(1);
        scene.GetInput().SetPointer(at, false, false);
        Chess::Game::GameManager* manager = game.Match().gameManager;
        if (!frameUntil([&] {
                return Screens::Current() == ui.gameplay &&
                       manager->CurrentResult() == Chess::Game::GameResult::Playing &&
                       manager->GetBoard().WhiteToMove;
            })) {
            state.SkipWithError("the first level did not start");
            break;
        }
        for (int i = 0; i < 75; ++i) host.RunHeadless(1);  // the pieces drop in
        TimeFrames(state, host, "board");
    }
}

}  // namespace

BENCHMARK(BM_GameFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
