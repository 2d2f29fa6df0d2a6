#include "app/ScreenLayout.h"

#include <algorithm>

#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "runtime/World.h"

namespace App {

ScreenLayout::ScreenLayout(Parts parts)
    : _canvas(parts.canvas),
      _column(parts.column),
      _camera(parts.camera),
      _board(parts.board),
      _parts(parts) {
    for (Runtime::Canvas* canvas : parts.fullWindow) _fullWindow.emplace_back(canvas);
}

void ScreenLayout::Apply() {
    const Runtime::Vec2 screen = GetScene().ScreenSize();
    _wide = IsWide(screen);
    const Runtime::Vec2 half{screen.x / 2, screen.y};

    // The canvases: on a wide screen the screens' canvas covers the window at the scale that
    // fits the portrait column into the right half; the column stands in that half's middle.
    if (Runtime::Canvas* canvas = _canvas.Get()) {
        if (_wide) {
            const float scale = std::min(half.x / kColumn.x, half.y / kColumn.y);
            canvas->referenceResolution = {screen.x / scale, screen.y / scale};
        } else {
            canvas->referenceResolution = kColumn;
        }
    }
    if (Runtime::UiRect* column = _column.Get()) {
        if (_wide) {
            column->SetAnchors({0.75f, 0.5f}, {0.75f, 0.5f});
            column->pivot = {0.5f, 0.5f};
            column->size = kColumn;
            column->SetAnchoredPosition({0, 0});
        } else {
            column->Stretch(0);
        }
    }
    for (const auto& ref : _fullWindow) {
        Runtime::Canvas* canvas = ref.Get();
        if (!canvas) continue;
        const float scale = std::min(screen.x / kColumn.x, screen.y / kColumn.y);
        canvas->referenceResolution = _wide ? Runtime::Vec2{screen.x / scale, screen.y / scale} : kColumn;
    }

    // The board: on a wide screen as large as its half allows at the camera's rest size (the
    // win zoom still shrinks it), and the camera set so its centre is the half's centre.
    Runtime::GameObject* board = _board.Get();
    Runtime::Camera* camera = _camera.Get();
    if (!board || !camera) return;
    if (!_wide) {
        board->transform.localScale = {_parts.boardScale, _parts.boardScale, 1};
        camera->Object().transform.localPosition = _parts.cameraPosition;
        return;
    }
    const float restPixelsPerUnit = screen.y / (2 * _parts.restCameraSize);
    const float boardWorld = kBoardFill * std::min(half.x, half.y) / restPixelsPerUnit;
    const float scale = boardWorld / _parts.boardUnits;
    board->transform.localScale = {scale, scale, 1};
    const Runtime::Vec3 centre = board->transform.Position();
    const float pixelsPerUnit = camera->PixelsPerUnit();
    camera->Object().transform.localPosition = {centre.x + (screen.x / 4) / pixelsPerUnit, centre.y,
                                                _parts.cameraPosition.z};
}

}  // namespace App
