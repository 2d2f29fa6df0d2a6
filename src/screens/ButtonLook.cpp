/*
 * Swaps a button's fill and content colours when its usable state flips, saving each colour on the
 * way into the disabled look and restoring it on the way out. Apply does this on awake, on enable
 * and every late update.
 */
#include "screens/ButtonLook.h"

#include "runtime/Ui.h"

namespace Torvan::Screens {

ButtonLook::ButtonLook(Runtime::Button* button, Runtime::Image* fill, std::vector<Runtime::Graphic*> content,
                       Disabled disabled)
    : _button(button), _disabled(disabled) {
    _fill.graphic = fill;
    for (Runtime::Graphic* graphic : content) _content.push_back({graphic, {}});
}

void ButtonLook::Awake() {
    // The look replaces the button's own dimming; pressing still tints it.
    if (Runtime::Button* button = _button.Get()) button->disabledColor = Runtime::Color::White();
    Apply();
}

void ButtonLook::Apply() {
    Runtime::Button* button = _button.Get();
    if (!button) return;
    const bool disabled = !button->Interactable();
    // Without this return, a repeated call while disabled would save the disabled colour as the
    // usable one.
    if (disabled == _showsDisabled) return;
    _showsDisabled = disabled;
    auto swap = [&](Part& part, Runtime::Color disabledColour) {
        Runtime::Graphic* graphic = part.graphic.Get();
        if (!graphic) return;
        if (disabled) {
            part.usable = graphic->GetColor();
            graphic->SetColor(disabledColour);
        } else {
            graphic->SetColor(part.usable);
        }
    };
    swap(_fill, _disabled.fill);
    for (Part& part : _content) swap(part, _disabled.content);
}

}  // namespace Torvan::Screens
