#pragma once
#include "game/levels/screens/ScreenDeclarations.h"
#include <functional>
#include <string>

#include "game/match/Level.h"
#include "runtime/Math.h"
#include "runtime/Object.h"
#include "runtime/Ui.h"

namespace Runtime {
class Scene;
}  // namespace Runtime

namespace Chess::Game {

// One button of the level list.
class LevelButton : public Runtime::Component {
public:
    struct Look {
        std::string unlockedBackground, currentBackground, lockedBackground;
        Runtime::Color unlockedTextColor, currentTextColor, lockedTextColor;
    };
    LevelButton(Runtime::Button* button, Runtime::Text* text, Runtime::Image* background, Look look)
        : _button(button), _text(text), _background(background), _look(std::move(look)) {}

    void Setup(const Level& level, std::function<void(const Level&)> callback);
    // Shows the level's state: locked ones cannot be picked.
    void UpdateState();
    void Pick();

    // The level as last read from the service's list.
    const Level& GetLevel() const { return _level; }

protected:
    void Start() override;

private:
    Runtime::Ref<Runtime::Button> _button;
    Runtime::Ref<Runtime::Text> _text;
    Runtime::Ref<Runtime::Image> _background;
    Look _look;
    Level _level;
    std::function<void(const Level&)> _callback;
};

// One button of the level list, in the list's look.
LevelButton* MakeLevelButton(Runtime::Scene& scene, Runtime::GameObject* parent, const ScreenValues& values);

}  // namespace Chess::Game
