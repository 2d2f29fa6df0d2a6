#pragma once
// A slider between two values, dragged by the pointer; shows its value by a fill and a handle.
#include "runtime/Hub.h"
#include "runtime/UiRect.h"
#include "runtime/UiSelectable.h"

namespace Runtime {

class Slider : public Selectable {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    UiRect* fillRect = nullptr;    // stretched from the left edge to the value
    UiRect* handleRect = nullptr;  // placed at the value
    Signal<float> onValueChanged{"Slider.onValueChanged", false};

    float Value() const { return _value; }
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    float NormalizedValue() const;
    void SetNormalizedValue(float normalized) {
        SetValue(minValue + (maxValue - minValue) * Clamp01(normalized));
    }

    bool WantsDrag() const override { return true; }
    void OnPointerDown(const PointerEvent& e) override { SetFromPointer(e.position); }
    void OnDrag(const PointerEvent& e) override { SetFromPointer(e.position); }

protected:
    void Awake() override { UpdateVisuals(); }

private:
    float Clamped(float value) const;
    void SetFromPointer(Vec2 screen);
    void UpdateVisuals();
    float _value = 0;
};

}  // namespace Runtime
