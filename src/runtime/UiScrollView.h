#pragma once
// A scrolling viewport over a larger content rectangle.
#include "runtime/Hub.h"
#include "runtime/Math.h"
#include "runtime/UiSelectable.h"

namespace Runtime {

class UiRect;
class UiSystem;

// A viewport (its own rectangle, which clips) over a larger content rectangle that the pointer
// drags and the wheel scrolls. Normalized positions: vertical 1 is the top, horizontal 0 the left.
class ScrollView : public Selectable {
public:
    UiRect* content = nullptr;
    bool vertical = true;
    bool horizontal = false;
    float scrollSensitivity = 80;  // canvas units per wheel notch
    Signal<Vec2> onValueChanged{"ScrollView.onValueChanged", false};

    float VerticalNormalizedPosition() const { return _normalized.y; }
    void SetVerticalNormalizedPosition(float value);
    float HorizontalNormalizedPosition() const { return _normalized.x; }
    void SetHorizontalNormalizedPosition(float value);

    bool WantsDrag() const override { return true; }
    void OnDrag(const PointerEvent& e) override;
    void OnScroll(float notches) override;

private:
    friend class UiSystem;
    // Moves the content to the normalized position (the UI pass calls it once sizes are known).
    void ApplyToContent(const Rect& viewport);
    void ScrollBy(Vec2 canvasUnits);
    Vec2 _normalized{0, 1};
    Vec2 _range{0, 0};  // how far the content can move, in canvas units
};

}  // namespace Runtime
