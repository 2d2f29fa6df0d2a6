// One runtime frame (Tick + draw list) of a board-sized scene: 64 squares, 64 pieces, a canvas of
// buttons and texts in a scrolling list, and running tweens.
#include <benchmark/benchmark.h>

#include "runtime/Runtime.h"

namespace {

using namespace Runtime;

// The clock is declared before the scene because the scene is constructed from clock.AsClock().
// Members are destroyed in reverse order, so the clock also outlives the scene.
struct BenchScene {
    ManualClock clock;
    Scene scene{clock.AsClock()};

    explicit BenchScene(int rows) {
        scene.SetScreenSize(540, 960);
        scene.CreateObject("Camera")->AddComponent<Camera>()->SetOrthographicSize(10);
        GameObject* board = scene.CreateObject("Board");
        for (int i = 0; i < 64; ++i) {
            GameObject* square = scene.CreateObject("sq", board);
            // Index i becomes column i % 8 and row i / 8, and subtracting 3.5 centres the grid on
            // zero: i = 0 lands at (-3.5, -3.5), i = 10 at (-1.5, -2.5) and i = 63 at (3.5, 3.5).
            // The row division must stay in integers, before the cast.
            square->transform.localPosition = {static_cast<float>(i % 8) - 3.5f, static_cast<float>(i / 8) - 3.5f, 0};
            square->AddComponent<SpriteRenderer>("square");
            GameObject* piece = scene.CreateObject("Piece", square);
            piece->AddComponent<SpriteRenderer>("piece")->SetSortingOrder(1);
            // A loop count of -1 keeps all 64 tweens running however many iterations are measured.
            // A finite tween would end during the run, and later frames would cost less.
            Tweens::LocalMove(piece->transform, {0, 0.1f, 0}, 1.0f)->SetLoops(-1, LoopType::Yoyo);
        }
        GameObject* canvas = scene.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        GameObject* view = scene.CreateObject("List", canvas);
        view->AddComponent<UiRect>()->size = {900, 1200};
        view->AddComponent<Image>();
        auto* scroll = view->AddComponent<ScrollView>();
        GameObject* content = scene.CreateObject("Content", view);
        scroll->content = content->AddComponent<UiRect>();
        auto* layout = content->AddComponent<VerticalLayout>();
        layout->fitContentHeight = true;
        layout->spacing = 10;
        for (int i = 0; i < rows; ++i) {
            GameObject* row = scene.CreateObject("Row", content);
            row->AddComponent<UiRect>()->size = {0, 120};
            row->AddComponent<Image>("row");
            row->AddComponent<Button>();
            GameObject* label = scene.CreateObject("Label", row);
            label->AddComponent<UiRect>()->Stretch(10);
            label->AddComponent<Text>("<b>Level</b> " + std::to_string(i + 1));
        }
    }
};

// The scene is built once, outside the timed loop, so only ticking and draw list building are
// measured.
void BM_RuntimeFrame(benchmark::State& state) {
    BenchScene b(static_cast<int>(state.range(0)));
    std::size_t commands = 0;
    for (auto _ : state) {
        // Time moves by a fixed step, so the simulated motion per frame does not depend on how
        // fast the machine runs the loop.
        b.clock.Advance(1.0 / 60.0);
        b.scene.Tick();
        DrawList list = BuildDrawList(b.scene);
        commands = list.commands.size();
        benchmark::DoNotOptimize(list);
    }
    // The counter reports the last iteration's command count, since each pass overwrites it.
    state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_RuntimeFrame)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
