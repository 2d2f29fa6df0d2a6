#pragma once
// The in-game restart button: clicks go to BoardControls.Restart. It is never disabled.
// Placed on an object with a button. A scene component; main thread only.
#include "runtime/Object.h"

namespace Runtime {
class Button;
}

namespace Chess::Game {

class RestartButton : public Runtime::Component {
public:
    Runtime::Button* GetButton() const { return _button; }

protected:
    void Awake() override;

private:
    Runtime::Button* _button = nullptr;
};

}  // namespace Chess::Game
