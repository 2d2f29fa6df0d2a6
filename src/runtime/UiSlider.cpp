/*
 * Clamps a value and shows it through the anchors of the fill and the handle. A pointer position
 * becomes a fraction of the rectangle's width, then a value passed to SetValue, which updates the
 * visuals before it raises onValueChanged, and raises it only on a change.
 */
#include "runtime/UiSlider.h"

#include <algorithm>
#include <cmath>

namespace Runtime {

float Slider::Clamped(float value) const {
    // The ends may be given in reverse, while std::clamp needs them in order.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    value = std::clamp(value, lo, hi);
    if (wholeNumbers) value = std::round(value);
    return value;
}

void Slider::SetValue(float value) {
    float v = Clamped(value);
    bool changed = v != _value;
    _value = v;
    UpdateVisuals();
    if (changed) onValueChanged.Invoke(v);
}

void Slider::SetValueWithoutNotify(float value) {
    _value = Clamped(value);
    UpdateVisuals();
}

float Slider::NormalizedValue() const {
    // Equal ends would divide by zero. Reversed ends work: from 10 to 0, a value of 2.5 gives
    // 0.75.
    if (maxValue == minValue) return 0;
    return Clamp01((_value - minValue) / (maxValue - minValue));
}

void Slider::SetFromPointer(Vec2 screen) {
    const UiRect* rect = GetComponent<UiRect>();
    if (!rect || rect->LocalRect().width <= 0) return;
    Vec2 local = rect->ScreenToLocal(screen);
    SetNormalizedValue((local.x - rect->LocalRect().x) / rect->LocalRect().width);
}

void Slider::UpdateVisuals() {
    float n = NormalizedValue();
    if (fillRect) {
        fillRect->anchorMin = {0, 0};
        fillRect->anchorMax = {n, 1};
        fillRect->size = {0, 0};
        fillRect->SetAnchoredPosition({0, 0});
    }
    if (handleRect) {
        handleRect->anchorMin = {n, 0};
        handleRect->anchorMax = {n, 1};
        handleRect->SetAnchoredPosition({0, 0});
    }
}

}  // namespace Runtime
