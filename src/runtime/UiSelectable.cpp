/*
 * Decides whether an element can be used now and picks its tint from that, with the disabled
 * colour winning over the pressed one.
 */
#include "runtime/UiSelectable.h"

#include "runtime/UiRect.h"

namespace Runtime {

bool Selectable::IsInteractableNow() const {
    if (!_interactable || !IsActiveAndEnabled()) return false;
    const UiRect* rect = GetComponent<UiRect>();
    return !rect || rect->EffectiveInteractable();
}

Color Selectable::CurrentTint() const {
    if (!IsInteractableNow()) return disabledColor;
    return _pressed ? pressedColor : normalColor;
}

}  // namespace Runtime
