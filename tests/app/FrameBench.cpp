// Frame time of the game's own scene, headless, as the game runs it: the embedded reference
// backend, the start-up pipeline, then four states a player sees: the lobby at rest, a board at
// rest, the board while the engine searches its reply in a mate-in-three level, and the coin
// flight after the win. Each timed frame is one Tick plus painting the frame into an image of the
// window's default size. The moves white plays are found by the mate prover before their frames,
// so the solver's own thinking is never inside a timed frame.
// A window at rest repaints only when the frame changed: for the lobby and the board at rest the
// benchmark also reports how many of 600 frames changed and the share of a core that ticking and
// listing the frames take.
// Run: build/release/tests/app/app_frame_bench (the counters are medians and 99th percentiles).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/AppSetup.h"
#include "app/Backend.h"
#include "app/GameScene.h"
#include "app/drivers/Pointer.h"
#include "chess/ai/MateProver.h"
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/MoveGenerator.h"
#include "framework/Prefs.h"
#include "wallet/TorvanWalletController.h"
#include "game/levels/UndoButton.h"
#include "game/match/GameManager.h"
#include "platform/KeyValueStore.h"
#include "platform/QtTestApp.h"
#include "platform/qt/GameHost.h"
#include "runtime/DrawList.h"
#include "runtime/Input.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"

namespace {

using Chess::Game::GameResult;
using Torvan::Screens::Screens;
namespace fs = std::filesystem;

// A mate in three from the shipped pack.
constexpr const char* kMateInThree = "r1q1rk2/3b1p2/1pnp1B2/p3pP2/P1PpB1RP/1P1P4/1R2Q3/7K w - - 0 1";

struct FrameTimes {
    std::vector<double> ms;
    void Add(double m) { ms.push_back(m); }
    void Report(benchmark::State& state, const std::string& name) {
        if (ms.empty()) return;
        std::sort(ms.begin(), ms.end());
        state.counters[name + "_frames"] = static_cast<double>(ms.size());
        state.counters[name + "_median_ms"] = ms[ms.size() / 2];
        state.counters[name + "_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters[name + "_max_ms"] = ms.back();
    }
};

// A still screen in a window: the window ticks and lists each frame but repaints only when the
// list changed. Reports the cost of a tick and its list, and how many of the frames changed.
void IdleCost(benchmark::State& state, Runtime::Scene& scene, Runtime::ManualClock& clock, const std::string& name) {
    std::vector<double> ms;
    int changed = 0;
    Runtime::DrawList last = Runtime::BuildDrawList(scene);
    for (int i = 0; i < 600; ++i) {
        auto start = std::chrono::steady_clock::now();
        clock.Advance(1.0 / 60.0);
        scene.Tick();
        Runtime::DrawList list = Runtime::BuildDrawList(scene);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!Runtime::SameFrame(list, last)) ++changed;
        last = std::move(list);
    }
    std::sort(ms.begin(), ms.end());
    // At 60 frames a second, the share of one core that ticking and listing take.
    state.counters[name + "_idle_core_percent"] = ms[ms.size() / 2] * 60.0 / 10.0;
    state.counters[name + "_idle_repaints"] = changed;
}

double TimedFrame(PlatformQt::GameHost& host) {
    auto start = std::chrono::steady_clock::now();
    QImage frame = host.RunHeadless(1);
    benchmark::DoNotOptimize(frame.constBits());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_GameFrame(benchmark::State& state) {
    TestApp();
    Torvan::LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>());
    // A player who has met the wallet's welcome: the lobby's Play button is free at once.
    Torvan::Prefs::SetBool(Torvan::Wallet::TorvanWalletController::NewPlayerKey, false);
    // The embedded backend with a pack of one level: the mate in three.
    const fs::path data = fs::temp_directory_path() / ("frame-bench-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", data / "server", fs::copy_options::recursive);
    std::ofstream(data / "levels.json")
        << R"({"levels":[{"Fen":")" << kMateInThree << R"(","MoveLimit":3}]})";

    Runtime::ManualClock clock;
    Runtime::Scene scene(clock.AsClock());
    App::Backend backend;
    if (std::string error = backend.Start({}, {}, data.string()); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    scene.MakeCurrent();
    App::GameScene game(scene, App::SceneValues("app"));
    PlatformQt::Renderer renderer(QString(CHESSPUZZLE_ASSETS_DIR) + "/sprites");
    PlatformQt::GameHost::Options options;
    options.beforeTick = [&] { clock.Advance(1.0 / 60.0); };
    PlatformQt::GameHost host(scene, renderer, options);

    // Frames until `done`, bounded in wall time (the backend and the engine run in real time).
    auto frameUntil = [&](const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            host.RunHeadless(1);
        }
        return true;
    };
    App::PointerScript pointer;
    auto feed = [&] {
        while (pointer.FeedNext(scene.GetInput())) host.RunHeadless(1);
    };
    const auto& ui = game.Screens();
    FrameTimes lobby, board, search, coins;
    for (auto _ : state) {
        if (!frameUntil([&] { return Screens::Current() == ui.lobby && !game.Splash(); })) {
            state.SkipWithError("the lobby did not show");
            break;
        }
        for (int i = 0; i < 600; ++i) lobby.Add(TimedFrame(host));
        IdleCost(state, scene, clock, "lobby");

        Runtime::GameObject* play = ui.lobby->Object().FindChild("Play Button");
        pointer.Tap(play->GetComponent<Runtime::UiRect>()->ScreenBounds().Center());
        feed();
        Chess::Game::GameManager* manager = game.Match().gameManager;
        auto whiteToPlay = [&] {
            return Screens::Current() == ui.gameplay && manager->CurrentResult() == GameResult::Playing &&
                   manager->GetBoard().WhiteToMove;
        };
        if (!frameUntil(whiteToPlay)) {
            state.SkipWithError("the level did not start");
            break;
        }
        for (int i = 0; i < 120; ++i) host.RunHeadless(1);  // the pieces drop in
        for (int i = 0; i < 600; ++i) board.Add(TimedFrame(host));
        IdleCost(state, scene, clock, "board");

        // A quiet move that is no key: the engine searches its reply for its whole budget, every
        // frame of it a search frame. Then undo takes the move pair back.
        Levels::MateProver prover(18);
        {
            Chess::Board position;
            position.LoadPosition(Chess::FenUtility::CurrentFen(manager->GetBoard()));
            const std::vector<Chess::Move> keys = prover.KeyMoves(position, manager->MoveLimit());
            Chess::MoveGenerator generator;
            auto moves = generator.GenerateMoves(position);
            const Chess::Move* quiet = nullptr;
            for (const Chess::Move& m : moves) {
                if (m.IsPromotion() || std::find(keys.begin(), keys.end(), m) != keys.end()) continue;
                quiet = &m;
                break;
            }
            if (!quiet) {
                state.SkipWithError("no quiet move to search against");
                return;
            }
            pointer.Drag(App::ScreenOfSquare(game, quiet->StartSquare()),
                         App::ScreenOfSquare(game, quiet->TargetSquare()));
            feed();
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (manager->CurrentResult() == GameResult::Playing && !manager->GetBoard().WhiteToMove &&
                   std::chrono::steady_clock::now() < deadline) {
                search.Add(TimedFrame(host));
            }
            auto* undo = scene.FindObjectOfType<Chess::Game::UndoButton>();
            if (!frameUntil(whiteToPlay) || !undo) {
                state.SkipWithError("the engine did not answer");
                return;
            }
            for (int i = 0; i < 60; ++i) host.RunHeadless(1);  // the reply's slide
            pointer.Tap(undo->Object().GetComponent<Runtime::UiRect>()->ScreenBounds().Center());
            feed();
            if (!frameUntil([&] { return whiteToPlay() && manager->MoveCount() == 0; })) {
                state.SkipWithError("undo did not take the moves back");
                return;
            }
            for (int i = 0; i < 60; ++i) host.RunHeadless(1);
        }

        // Play the mate.
        bool won = false;
        while (!won) {
            Chess::Board position;
            position.LoadPosition(Chess::FenUtility::CurrentFen(manager->GetBoard()));
            const std::vector<Chess::Move> keys =
                prover.KeyMoves(position, manager->MoveLimit() - manager->MoveCount());
            auto key = std::find_if(keys.begin(), keys.end(), [](Chess::Move m) { return !m.IsPromotion(); });
            if (key == keys.end()) {
                static std::string why;
                why = "no forced mate without a promotion from " +
                      Chess::FenUtility::CurrentFen(manager->GetBoard()) + " with " +
                      std::to_string(manager->MoveLimit() - manager->MoveCount()) + " moves";
                state.SkipWithError(why.c_str());
                return;
            }
            pointer.Drag(App::ScreenOfSquare(game, key->StartSquare()),
                         App::ScreenOfSquare(game, key->TargetSquare()));
            feed();
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (manager->CurrentResult() == GameResult::Playing && !manager->GetBoard().WhiteToMove &&
                   std::chrono::steady_clock::now() < deadline) {
                search.Add(TimedFrame(host));
            }
            if (manager->CurrentResult() == GameResult::BlackIsMated) {
                won = true;
            } else if (!frameUntil(whiteToPlay)) {
                state.SkipWithError("the engine did not answer");
                return;
            }
        }
        // The win: the popup, the credit and the coins flying into the badge, about three seconds.
        for (int i = 0; i < 180; ++i) coins.Add(TimedFrame(host));
    }
    lobby.Report(state, "lobby");
    board.Report(state, "board");
    search.Report(state, "search");
    coins.Report(state, "coins");
    fs::remove_all(data);
}

}  // namespace

BENCHMARK(BM_GameFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
