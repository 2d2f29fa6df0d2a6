/*
 * Looks up the button on its own object once, on awakening; without one it logs an error and never
 * subscribes to clicks.
 */
#include "game/levels/RestartButton.h"

#include "game/match/BoardControls.h"
#include "runtime/Log.h"
#include "runtime/Ui.h"

namespace Chess::Game {

void RestartButton::Awake() {
    _button = Object().GetComponent<Runtime::Button>();
    if (!_button) {
        Runtime::LogError("RestartButton: no button on \"" + Object().Name() + "\"");
        return;
    }
    Listen(_button->onClick, [] { BoardControls::Restart(); });
}

}  // namespace Chess::Game
