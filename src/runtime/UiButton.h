#pragma once
// A button: a click (or Press) raises onClick.
#include "runtime/Hub.h"
#include "runtime/UiSelectable.h"

namespace Runtime {

class Button : public Selectable {
public:
    Signal<> onClick{"Button.onClick", false};
    // Presses the button as a click would (when it is interactable); for keyboard and tests.
    bool Press();

    void OnClick(const PointerEvent&) override { Press(); }
};

}  // namespace Runtime
