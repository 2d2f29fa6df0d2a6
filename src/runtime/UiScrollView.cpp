/*
 * Keeps the scroll position as a fraction of _range, the length by which the content exceeds the
 * viewport. Drags and wheel notches become canvas units, and ScrollBy turns those into a new
 * fraction. The content itself moves only in ApplyToContent, which also refreshes the _range that
 * ScrollBy divides by.
 */
#include "runtime/UiScrollView.h"

#include <algorithm>

#include "runtime/UiCanvas.h"
#include "runtime/UiRect.h"

namespace Runtime {

void ScrollView::SetVerticalNormalizedPosition(float value) {
    value = Clamp01(value);
    if (value == _normalized.y) return;
    _normalized.y = value;
    onValueChanged.Invoke(_normalized);
}

void ScrollView::SetHorizontalNormalizedPosition(float value) {
    value = Clamp01(value);
    if (value == _normalized.x) return;
    _normalized.x = value;
    onValueChanged.Invoke(_normalized);
}

void ScrollView::ScrollBy(Vec2 delta) {
    // An axis with no range is skipped, which avoids dividing by zero. With a range of 400 at the
    // top, a delta of 100 moves the position from 1 to 0.75.
    if (vertical && _range.y > 0) {
        float offset = _range.y * (1 - _normalized.y) + delta.y;
        SetVerticalNormalizedPosition(1 - offset / _range.y);
    }
    if (horizontal && _range.x > 0) {
        float offset = _range.x * _normalized.x - delta.x;
        SetHorizontalNormalizedPosition(offset / _range.x);
    }
}

void ScrollView::OnDrag(const PointerEvent& e) {
    const UiRect* rect = GetComponent<UiRect>();
    float scale = rect && rect->GetCanvas() ? rect->GetCanvas()->ScaleFactor() : 1;
    if (scale <= 0) scale = 1;
    ScrollBy({e.delta.x / scale, -e.delta.y / scale});
}

void ScrollView::OnScroll(float notches) {
    ScrollBy({0, -notches * scrollSensitivity});
}

void ScrollView::ApplyToContent(const Rect& viewport) {
    if (!content) return;
    Rect c = content->LocalRect();
    _range = {std::max(0.0f, c.width - viewport.width), std::max(0.0f, c.height - viewport.height)};
    Vec2 p = content->AnchoredPosition();
    if (vertical) p.y = _range.y * (1 - _normalized.y);
    if (horizontal) p.x = -_range.x * _normalized.x;
    content->SetAnchoredPosition(p);
}

}  // namespace Runtime
