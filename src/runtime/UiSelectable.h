#pragma once
// The base of the UI elements that take pointer input.
#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Runtime {

class UiSystem;

struct PointerEvent {
    Vec2 position;       // screen pixels
    Vec2 delta;          // since the previous frame
    Vec2 pressPosition;  // where the press began
};

// A UI element that takes pointer input. Tints the Image on its own object by state.
class Selectable : public Component {
public:
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool on) { _interactable = on; }
    // Its own flag, every enclosing group, and active in the scene.
    bool IsInteractableNow() const;
    bool IsPressed() const { return _pressed; }

    Color normalColor = Color::White();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    Color CurrentTint() const;

    // Pointer handlers, called by the UI system.
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnClick(const PointerEvent&) {}
    // Whether a drag that begins on it belongs to it (otherwise the enclosing scroll view takes it).
    virtual bool WantsDrag() const { return false; }
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnEndDrag(const PointerEvent&) {}
    virtual void OnScroll(float /*notches*/) {}

private:
    friend class UiSystem;
    bool _interactable = true;
    bool _pressed = false;
};

}  // namespace Runtime
