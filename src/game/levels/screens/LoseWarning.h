#pragma once
#include "runtime/Object.h"
#include "runtime/Ui.h"

namespace Chess::Game {

// A panel with the result's name and a retry button, shown while a level is lost.
class LoseWarning : public Runtime::Component {
public:
    LoseWarning(Runtime::GameObject* popup, Runtime::Text* resultText)
        : _popup(popup), _resultText(resultText) {}
    // Starts the current level again.
    void Retry();

protected:
    void Awake() override;

private:
    Runtime::Ref<Runtime::GameObject> _popup;
    Runtime::Ref<Runtime::Text> _resultText;
};

}  // namespace Chess::Game
