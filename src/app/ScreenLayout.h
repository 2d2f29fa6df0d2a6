#pragma once
// Fits the game to the shape of its window. A portrait screen shows the layout as built: the
// screens' canvas at its portrait reference size grown to the window's shape (the screens'
// edges at the window's edges) and the board framed by the camera at its place. A wide screen (wider than tall) puts the board on the left half, large, and the
// screens' column (their portrait layout, unchanged) in the middle of the right half; canvases
// that cover everything (the splash) then cover the whole window. Applied after the frame's
// tweens, so the win zoom of the camera keeps working: the board stays centred in its half.
#include <vector>

#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Runtime {
class Camera;
class Canvas;
class UiRect;
}  // namespace Runtime

namespace App {

class ScreenLayout : public Runtime::Component {
public:
    // The portrait canvas, in canvas units.
    static constexpr Runtime::Vec2 kColumn{1080, 1920};
    // Share of the board's half (its smaller side) the board fills on a wide screen.
    static constexpr float kBoardFill = 0.88f;

    struct Parts {
        Runtime::Canvas* canvas = nullptr;  // the screens' canvas
        Runtime::UiRect* column = nullptr;  // under it: every screen laid out for portrait
        std::vector<Runtime::Canvas*> fullWindow;
        Runtime::Camera* camera = nullptr;
        Runtime::GameObject* board = nullptr;
        // The board screen's panel: the board stays above its bottom edge when something (the
        // ad banner) raises it, shrinking as much as it must.
        Runtime::UiRect* boardPanel = nullptr;
        Runtime::Vec3 cameraPosition;  // the camera's place on a portrait screen
        float boardScale = 1;          // the board's scale on a portrait screen
        float boardUnits = 8;          // the board's width in its own units
        float restCameraSize = 10;     // the camera's size while a level is played
    };

    explicit ScreenLayout(Parts parts);

    static bool IsWide(Runtime::Vec2 screen) { return screen.x > screen.y; }
    // The screens' canvas on a portrait screen: the column's 1080 x 1920 grown to the window's
    // shape (wider or higher), so the screens fill the window instead of standing in bars.
    static Runtime::Vec2 PortraitCanvas(Runtime::Vec2 screen);
    // How far a panel stretched over its parent is raised from the parent's bottom edge, in
    // canvas units (0 for one that is not stretched).
    static float BottomInset(const Runtime::UiRect& panel);
    bool Wide() const { return _wide; }
    void Apply();

protected:
    void Start() override { Apply(); }
    void LateUpdate() override { Apply(); }

private:
    Runtime::Ref<Runtime::Canvas> _canvas;
    Runtime::Ref<Runtime::UiRect> _column;
    std::vector<Runtime::Ref<Runtime::Canvas>> _fullWindow;
    Runtime::Ref<Runtime::Camera> _camera;
    Runtime::Ref<Runtime::GameObject> _board;
    Runtime::Ref<Runtime::UiRect> _boardPanel;
    Parts _parts;
    bool _wide = false;
};

}  // namespace App
