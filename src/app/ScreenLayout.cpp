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
      _boardPanel(parts.boardPanel),
      _parts(parts) {
    for (Runtime::Canvas* canvas : parts.fullWindow) _fullWindow.emplace_back(canvas);
}

float ScreenLayout::BottomInset(const Runtime::UiRect& panel) {
    if (panel.anchorMin.y != 0 || panel.anchorMax.y != 1) return 0;
    return std::max(0.0f, panel.AnchoredPosition().y - panel.pivot.y * panel.size.y);
}

Runtime::Vec2 ScreenLayout::PortraitCanvas(Runtime::Vec2 screen) {
    if (screen.x <= 0 || screen.y <= 0) return kColumn;
    const float aspect = screen.x / screen.y;
    // Wider than the column: as high as it, wider; narrower: as wide, higher.
    if (aspect >= kColumn.x / kColumn.y) return {kColumn.y * aspect, kColumn.y};
    return {kColumn.x, kColumn.x / aspect};
}

void ScreenLayout::Apply() {
    const Runtime::Vec2 screen = GetScene().ScreenSize();
    _wide = IsWide(screen);
    const Runtime::Vec2 half{screen.x / 2, screen.y};
    const Runtime::Vec2 portrait = PortraitCanvas(screen);

    // The canvases: on a wide screen the screens' canvas covers the window at the scale that
    // fits the portrait column into the right half; the column stands in that half's middle.
    if (Runtime::Canvas* canvas = _canvas.Get()) {
        if (_wide) {
            const float scale = std::min(half.x / kColumn.x, half.y / kColumn.y);
            canvas->referenceResolution = {screen.x / scale, screen.y / scale};
        } else {
            canvas->referenceResolution = portrait;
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
        canvas->referenceResolution = _wide ? Runtime::Vec2{screen.x / scale, screen.y / scale} : portrait;
    }

    // The board: on a wide screen as large as its half allows at the camera's rest size (the
    // win zoom still shrinks it), and the camera set so its centre is the half's centre.
    Runtime::GameObject* board = _board.Get();
    Runtime::Camera* camera = _camera.Get();
    if (!board || !camera) return;
    // The room the board screen's panel keeps free at the bottom, in screen pixels.
    float insetPixels = 0;
    if (Runtime::UiRect* panel = _boardPanel.Get(); panel && _canvas.Get())
        insetPixels = BottomInset(*panel) * _canvas.Get()->ScaleFactor();
    const float restPixelsPerUnit = screen.y / (2 * _parts.restCameraSize);
    if (!_wide) {
        // A window narrower than the column's 9:16 shows the screens at the window's width, so
        // the board takes the same share of the width as on a 9:16 screen (and the camera's
        // place above it shrinks with it); a wider one is as high as the column, as the board is.
        const float widthFit = std::min(1.0f, portrait.y > 0 ? kColumn.y / portrait.y : 1.0f);
        // The board's top edge stays under the free band; its bottom edge rises with the panel's,
        // so it shrinks by the inset and its centre rises by half of it.
        const float boardPixels = _parts.boardUnits * _parts.boardScale * widthFit * restPixelsPerUnit;
        const float fit =
            boardPixels > 0 ? std::clamp((boardPixels - insetPixels) / boardPixels, 0.5f, 1.0f) : 1.0f;
        const float scale = _parts.boardScale * widthFit * fit;
        board->transform.localScale = {scale, scale, 1};
        const float rise = boardPixels * (1 - fit) / 2 / restPixelsPerUnit;
        const Runtime::Vec3 rest{_parts.cameraPosition.x * widthFit, _parts.cameraPosition.y * widthFit,
                                 _parts.cameraPosition.z};
        camera->Object().transform.localPosition = rest - Runtime::Vec3{0, rise, 0};
        return;
    }
    // The board's half, less the room at the bottom.
    const Runtime::Vec2 area{half.x, std::max(half.y - insetPixels, half.y / 2)};
    const float boardWorld = kBoardFill * std::min(area.x, area.y) / restPixelsPerUnit;
    const float scale = boardWorld / _parts.boardUnits;
    board->transform.localScale = {scale, scale, 1};
    const Runtime::Vec3 centre = board->transform.Position();
    const float pixelsPerUnit = camera->PixelsPerUnit();
    camera->Object().transform.localPosition = {centre.x + (screen.x / 4) / pixelsPerUnit,
                                                centre.y - ((half.y - area.y) / 2) / pixelsPerUnit,
                                                _parts.cameraPosition.z};
}

}  // namespace App
