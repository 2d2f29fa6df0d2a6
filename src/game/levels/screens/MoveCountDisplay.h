#pragma once
#include "runtime/Math.h"
#include "runtime/Object.h"
#include "runtime/Ui.h"

namespace Chess::Game {

// "Moves:{left}/{limit}", in the out-of-moves colour when none are left.
class MoveCountDisplay : public Runtime::Component {
public:
    MoveCountDisplay(Runtime::Text* text, Runtime::Color outOfMovesColor, Runtime::Color baseColor)
        : _text(text), _outOfMovesColor(outOfMovesColor), _baseColor(baseColor) {}

protected:
    void Awake() override;

private:
    Runtime::Ref<Runtime::Text> _text;
    Runtime::Color _outOfMovesColor, _baseColor;
};

}  // namespace Chess::Game
