// The board follows the board screen's panel: when the panel is raised from the bottom of the
// window (the room an ad banner takes), the board stays above the panel's new bottom edge and
// keeps its distance to it, in portrait and wide windows, without climbing into the header.
#include <gtest/gtest.h>

#include "app/ScreenLayout.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "runtime/World.h"

namespace {

using Runtime::Rect;

constexpr float kBoardScale = 1.3f;
constexpr float kCameraSize = 10;

class LayoutScene {
public:
    LayoutScene(float width, float height) : scene(clock.AsClock()) {
        scene.SetScreenSize(width, height);
        Runtime::GameObject* cameraObject = scene.CreateObject("Main Camera");
        camera = cameraObject->AddComponent<Runtime::Camera>();
        camera->SetMain(true);
        camera->SetOrthographicSize(kCameraSize);
        Runtime::GameObject* canvasObject = scene.CreateObject("Canvas");
        canvasObject->AddComponent<Runtime::UiRect>();
        auto* canvas = canvasObject->AddComponent<Runtime::Canvas>();
        Runtime::GameObject* column = scene.CreateObject("Column", canvasObject);
        column->AddComponent<Runtime::UiRect>()->Stretch();
        panel = scene.CreateObject("Level Screens", column)->AddComponent<Runtime::UiRect>();
        panel->Stretch();
        board = scene.CreateObject("Board");

        App::ScreenLayout::Parts parts;
        parts.canvas = canvas;
        parts.column = column->GetComponent<Runtime::UiRect>();
        parts.camera = camera;
        parts.board = board;
        parts.boardPanel = panel;
        parts.cameraPosition = {0, 0.46f, -10};
        parts.boardScale = kBoardScale;
        parts.restCameraSize = kCameraSize;
        scene.CreateObject("ScreenLayout")->AddComponent<App::ScreenLayout>(parts);
        Frame();
    }
    // Raises the panel's bottom edge by `units` of the canvas, as the banner's room does.
    void RaisePanel(float units) {
        panel->Stretch();
        panel->size.y = -units;
        panel->SetAnchoredPosition({0, units * (1 - panel->pivot.y)});
        Frame();
    }
    void Frame() {
        clock.Advance(1.0 / 60);
        scene.Tick();
    }
    // The board's square on screen, in pixels (y down).
    Rect BoardOnScreen() const {
        const Runtime::Vec2 centre = camera->WorldToScreen(board->transform.Position());
        const float half = 4 * board->transform.localScale.x * camera->PixelsPerUnit();
        return {centre.x - half, centre.y - half, 2 * half, 2 * half};
    }
    float PanelBottom() const { return panel->ScreenBounds().YMax(); }
    float CanvasScale() const { return panel->GetCanvas()->ScaleFactor(); }

    Runtime::ManualClock clock;
    Runtime::Scene scene;
    Runtime::Camera* camera = nullptr;
    Runtime::UiRect* panel = nullptr;
    Runtime::GameObject* board = nullptr;
};

TEST(ScreenLayout, TheBoardStaysAboveARaisedBoardPanel) {
    struct Case {
        const char* window;
        float width, height, room;  // room: canvas units the panel is raised by
    };
    const Case cases[] = {
        {"portrait, a phone banner", 540, 960, 136}, {"portrait, a tablet banner", 540, 960, 245},
        {"tall portrait", 540, 1170, 136},           {"wide", 1600, 900, 136},
        {"almost square", 1000, 900, 136},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        LayoutScene layout(c.width, c.height);
        const Rect before = layout.BoardOnScreen();
        const float gapBefore = layout.PanelBottom() - before.YMax();
        layout.RaisePanel(c.room);
        const Rect after = layout.BoardOnScreen();
        const float gapAfter = layout.PanelBottom() - after.YMax();

        EXPECT_LT(layout.PanelBottom(), c.height - 1);  // the panel did move
        EXPECT_LE(after.YMax(), layout.PanelBottom() + 0.5f);
        EXPECT_GE(after.width, before.width * 0.6f);
        EXPECT_GE(after.x, -0.5f);
        if (!App::ScreenLayout::IsWide({c.width, c.height})) {
            // Under the board screen's controls: as far from the panel's bottom edge (the
            // bottom bar laid out on it) as before, and no higher (the header and the free
            // band stay clear).
            EXPECT_GE(gapAfter, gapBefore - 0.5f);
            EXPECT_GE(after.y, before.y - 0.5f);
            EXPECT_LE(after.XMax(), c.width + 0.5f);
        } else {
            // In its half beside the column: centred in what the room at the bottom leaves.
            const float roomTop = c.height - c.room * layout.CanvasScale();
            EXPECT_LE(after.YMax(), roomTop + 0.5f);
            EXPECT_NEAR(after.y, roomTop - after.YMax(), 1.0f);
            EXPECT_LE(after.XMax(), c.width / 2 + 0.5f);
        }

        layout.RaisePanel(0);  // the banner gone: the board as it was
        const Rect back = layout.BoardOnScreen();
        EXPECT_NEAR(back.y, before.y, 0.5f);
        EXPECT_NEAR(back.width, before.width, 0.5f);
    }
}

}  // namespace
