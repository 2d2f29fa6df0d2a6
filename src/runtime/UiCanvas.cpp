/*
 * Maps between a canvas's own units and screen pixels. Each conversion asks WorldCamera first: a
 * camera means going through the object's transform and that camera, while null means scaling and
 * centring the reference rectangle on the screen. A world canvas that finds no camera takes the
 * screen path too.
 */
#include "runtime/UiCanvas.h"

#include <algorithm>

#include "runtime/Scene.h"
#include "runtime/UiRect.h"
#include "runtime/World.h"

namespace Runtime {

void Canvas::Awake() {
    if (!Object().GetComponent<UiRect>()) Object().AddComponent<UiRect>();
}

void Canvas::SetWorldCamera(Camera* camera) {
    _camera = camera;
}

Camera* Canvas::WorldCamera() const {
    if (mode != CanvasMode::World) return nullptr;
    if (Camera* own = _camera.Get()) return own;
    return GetScene().MainCamera();
}

float Canvas::ScaleFactor() const {
    if (Camera* camera = WorldCamera()) return camera->PixelsPerUnit() * GetTransform().LossyScale().y;
    Vec2 screen = GetScene().ScreenSize();
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
}

Affine Canvas::CanvasToScreen() const {
    if (Camera* camera = WorldCamera()) {
        Affine centre{1, 0, 0, 1, -referenceResolution.x / 2, -referenceResolution.y / 2};
        return camera->WorldToScreenMatrix() * GetTransform().WorldMatrix() * centre;
    }
    Vec2 screen = GetScene().ScreenSize();
    float s = ScaleFactor();
    // Splits the leftover space evenly. A 1080 x 1920 canvas on a 1080 x 2400 screen has s = 1 and
    // oy = 240, so canvas y 0 lands on pixel 2160 and y 1920 on pixel 240.
    float ox = (screen.x - referenceResolution.x * s) / 2;
    float oy = (screen.y - referenceResolution.y * s) / 2;
    return {s, 0, 0, -s, ox, oy + referenceResolution.y * s};
}

Vec2 Canvas::ScreenToCanvas(Vec2 screen) const {
    return CanvasToScreen().Inverse().Apply(screen);
}

}  // namespace Runtime
