/*
 * Turns a press into a write of the opposite value, then repaints from a fresh read, so a refused
 * write shows as unchanged.
 */
#include "game/levels/screens/SettingSwitch.h"

#include "runtime/Ui.h"

namespace Chess::Game {

void SettingSwitch::Toggle() {
    if (_write) _write(!IsOn());
    Refresh();
}

void SettingSwitch::Refresh() {
    bool on = IsOn();
    if (auto* label = _label.Get()) label->SetText(on ? _look.onLabel : _look.offLabel);
    if (auto* fill = _fill.Get()) fill->SetColor(on ? _look.onColor : _look.offColor);
}

}  // namespace Chess::Game
