#pragma once
// A group that fades, disables or lets the pointer through everything under it.
#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Runtime {

// Fades everything under it and controls whether it can be used and hit.
class FadingGroup : public Component {
public:
    float Alpha() const { return _alpha; }
    void SetAlpha(float alpha) { _alpha = Clamp01(alpha); }
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool on) { _interactable = on; }
    // When false, the pointer passes through to what lies below.
    bool BlocksInput() const { return _blocksInput; }
    void SetBlocksInput(bool on) { _blocksInput = on; }
    // Shows or hides the whole group at once (alpha, interactable, hit by the pointer).
    void SetVisible(bool visible) {
        _alpha = visible ? 1.0f : 0.0f;
        _interactable = visible;
        _blocksInput = visible;
    }

private:
    float _alpha = 1;
    bool _interactable = true;
    bool _blocksInput = true;
};

}  // namespace Runtime
