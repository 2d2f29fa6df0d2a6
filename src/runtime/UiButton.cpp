#include "runtime/UiButton.h"

#include "runtime/Scene.h"

namespace Runtime {

bool Button::Press() {
    if (!IsInteractableNow()) return false;
    Scene::DeferDestruction guard(GetScene());  // handlers may destroy this button and go on
    onClick.Invoke();
    return true;
}

}  // namespace Runtime
