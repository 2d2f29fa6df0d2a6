#pragma once
// World-space rendering pieces: sprite renderers and the orthographic camera.
#include <string>

#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Runtime {

// Draws a named sprite centred on its object, `Size()` world units large before the object's scale.
// Renderers are painted by sorting order, then far (larger z) before near, then creation order.
class SpriteRenderer : public Component {
public:
    SpriteRenderer() = default;
    explicit SpriteRenderer(std::string sprite) : _sprite(std::move(sprite)) {}

    const std::string& Sprite() const { return _sprite; }
    void SetSprite(std::string sprite) { _sprite = std::move(sprite); }
    Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }
    float Alpha() const { return _color.a; }
    void SetAlpha(float alpha) { _color.a = alpha; }
    int SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int order) { _sortingOrder = order; }
    Vec2 Size() const { return _size; }
    void SetSize(Vec2 size) { _size = size; }
    bool FlipX() const { return _flipX; }
    void SetFlipX(bool flip) { _flipX = flip; }

private:
    std::string _sprite;
    Color _color = Color::White();
    int _sortingOrder = 0;
    Vec2 _size{1, 1};
    bool _flipX = false;
};

// An orthographic camera looking down the z axis at its object's position. The orthographic size
// is half the visible height in world units; the width follows the screen's aspect.
class Camera : public Component {
public:
    float OrthographicSize() const { return _orthographicSize; }
    void SetOrthographicSize(float size) { _orthographicSize = size > 0.0001f ? size : 0.0001f; }
    Color Background() const { return _background; }
    void SetBackground(Color color) { _background = color; }
    bool IsMain() const { return _isMain; }
    void SetMain(bool main) { _isMain = main; }

    // Screen pixels per world unit at the current screen size.
    float PixelsPerUnit() const;
    // Screen pixel (y down) to world point (z of the camera plane is 0).
    Vec3 ScreenToWorld(Vec2 screen) const;
    Vec2 WorldToScreen(Vec3 world) const;
    // World (y up) to screen pixels (y down) as an affine matrix.
    Affine WorldToScreenMatrix() const;
    // The visible world rectangle.
    Rect ViewRect() const;

private:
    float _orthographicSize = 5;
    Color _background = Color::Black();
    bool _isMain = true;
};

}  // namespace Runtime
