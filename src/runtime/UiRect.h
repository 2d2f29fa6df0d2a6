#pragma once
// A UI element's rectangle. Canvas units are y-up with the origin at the canvas's bottom-left. A
// UiRect places its object inside the parent rectangle by anchors (fractions of the parent), a
// pivot (fraction of itself), a size (added to the anchored span) and the transform's local
// position (the offset of the pivot from its anchor point); the transform's rotation and scale
// turn and scale it about the pivot. The UI pass computes every rectangle each frame
// (UiSystem::Layout).
#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Runtime {

class Canvas;
class UiSystem;

class UiRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    // Added to the span between the anchors: the full size when both anchors are equal.
    Vec2 size{100, 100};

    Vec2 AnchoredPosition() const { return GetTransform().localPosition.XY(); }
    void SetAnchoredPosition(Vec2 p) {
        GetTransform().localPosition.x = p.x;
        GetTransform().localPosition.y = p.y;
    }
    void SetAnchors(Vec2 min, Vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    // Fills the parent, `inset` canvas units in from each edge.
    void Stretch(float inset = 0);

    // ---- computed by the UI pass (valid after UiSystem::Layout) ----
    // The rectangle in its own space: y-up, origin at the pivot, before rotation and scale.
    const Rect& LocalRect() const { return _localRect; }
    Vec2 RectSize() const { return _localRect.Size(); }
    // Own space to canvas units.
    const Affine& CanvasMatrix() const { return _canvasMatrix; }
    // Own space to screen pixels (y down).
    Affine ScreenMatrix() const;
    // The axis-aligned screen rectangle around it, in pixels.
    Rect ScreenBounds() const;
    Vec2 ScreenPivot() const;
    bool ContainsScreenPoint(Vec2 screen) const;
    // A screen point in this element's own space.
    Vec2 ScreenToLocal(Vec2 screen) const;
    // Moves the pivot onto a screen point (changes the local position).
    void SetScreenPosition(Vec2 screen);
    // Alpha of all enclosing fading groups multiplied.
    float EffectiveAlpha() const { return _alpha; }
    bool EffectiveInteractable() const { return _interactable; }
    bool EffectiveBlocksInput() const { return _blocks; }
    // The screen rectangle that clips it (scroll view viewports), if any.
    bool HasClip() const { return _hasClip; }
    const Rect& ClipRect() const { return _clip; }
    Canvas* GetCanvas() const { return _canvas; }
    // Whether the last UI pass reached it (active, under a canvas).
    bool IsLaidOut() const { return _laidOut; }

private:
    friend class UiSystem;
    Rect _localRect{-50, -50, 100, 100};
    Affine _canvasMatrix{};
    Affine _parentMatrix{};
    float _alpha = 1;
    bool _interactable = true;
    bool _blocks = true;
    bool _hasClip = false;
    Rect _clip{};
    Canvas* _canvas = nullptr;
    bool _laidOut = false;
    Vec2 _anchorRef{};  // the pivot's place in the parent when the local position is zero
};

}  // namespace Runtime
