/*
 * Converts between world units and screen pixels for an orthographic camera; both point
 * conversions use the same affine matrix, one forward and one inverted, so they agree with each
 * other.
 */
#include "runtime/World.h"

#include "runtime/Scene.h"

namespace Runtime {

float Camera::PixelsPerUnit() const {
    Vec2 screen = GetScene().ScreenSize();
    // Twice the orthographic size is the full visible height: 1080 pixels at size 5 give 108
    // pixels per unit.
    return screen.y / (2 * _orthographicSize);
}

Affine Camera::WorldToScreenMatrix() const {
    Vec2 screen = GetScene().ScreenSize();
    float ppu = PixelsPerUnit();
    Vec3 eye = GetTransform().Position();
    // x' = (x - eye.x) * ppu + w/2 ; y' = h/2 - (y - eye.y) * ppu
    return {ppu, 0, 0, -ppu, screen.x / 2 - eye.x * ppu, screen.y / 2 + eye.y * ppu};
}

Vec2 Camera::WorldToScreen(Vec3 world) const { return WorldToScreenMatrix().Apply(world.XY()); }

Vec3 Camera::ScreenToWorld(Vec2 screen) const {
    Vec2 p = WorldToScreenMatrix().Inverse().Apply(screen);
    return {p.x, p.y, 0};
}

Rect Camera::ViewRect() const {
    Vec2 screen = GetScene().ScreenSize();
    float halfH = _orthographicSize;
    // At size 5 on a 1920x1080 screen this is about 8.89.
    float halfW = halfH * screen.x / screen.y;
    Vec3 eye = GetTransform().Position();
    return {eye.x - halfW, eye.y - halfH, 2 * halfW, 2 * halfH};
}

}  // namespace Runtime
