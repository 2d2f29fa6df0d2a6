/*
 * Converts between an element's own space and screen pixels with the matrices stored by the last
 * UI pass, so a changed size or anchor does not show here until the next one. Without a canvas,
 * the stored matrix is used alone.
 */
#include "runtime/UiRect.h"

#include "runtime/UiCanvas.h"

namespace Runtime {

void UiRect::Stretch(float inset) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    size = {-2 * inset, -2 * inset};
    SetAnchoredPosition({0, 0});
}

Affine UiRect::ScreenMatrix() const {
    if (!_canvas) return _canvasMatrix;
    return _canvas->CanvasToScreen() * _canvasMatrix;
}

Rect UiRect::ScreenBounds() const {
    return ScreenMatrix().ApplyBounds(_localRect);
}

Vec2 UiRect::ScreenPivot() const {
    return ScreenMatrix().Apply({0, 0});
}

bool UiRect::ContainsScreenPoint(Vec2 screen) const {
    return _localRect.Contains(ScreenToLocal(screen));
}

Vec2 UiRect::ScreenToLocal(Vec2 screen) const {
    return ScreenMatrix().Inverse().Apply(screen);
}

void UiRect::SetScreenPosition(Vec2 screen) {
    Affine parentToScreen = _canvas ? _canvas->CanvasToScreen() * _parentMatrix : _parentMatrix;
    Vec2 inParent = parentToScreen.Inverse().Apply(screen);
    // The local position counts from _anchorRef: with that at (540, 0), a point at (600, 100) in
    // the parent becomes (60, 100).
    SetAnchoredPosition(inParent - _anchorRef);
    // Keep the computed matrix in step until the next pass.
    _canvasMatrix =
        _parentMatrix * Affine::Trs(inParent, GetTransform().localRotation, GetTransform().localScale.XY());
}

}  // namespace Runtime
