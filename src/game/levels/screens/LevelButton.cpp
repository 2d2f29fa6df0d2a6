/*
 * Runs one button of the level list, from its creation to a press. MakeLevelButton assembles the
 * object in the unlocked look, Setup gives it a level and a callback, and UpdateState repaints it
 * from the level's state. A press reaches the callback through Pick.
 */
#include "game/levels/screens/LevelButton.h"

#include "game/levels/Levels.h"
#include "game/levels/screens/ScreenValues.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/UiKit.h"

namespace Chess::Game {

void LevelButton::Start() {
    if (auto* button = _button.Get()) {
        // A Ref instead of `this`, so a press that arrives after the component has gone is
        // ignored.
        Runtime::Ref<LevelButton> self(this);
        button->onClick.Add([self] {
            if (auto* me = self.Get()) me->Pick();
        });
    }
}

void LevelButton::Setup(const Level& level, std::function<void(const Level&)> callback) {
    // Stored before UpdateState runs, which finds the fresh record by this level's Index.
    _level = level;
    _callback = std::move(callback);
    if (auto* text = _text.Get()) text->SetText(std::to_string(level.Index));
    UpdateState();
}

void LevelButton::UpdateState() {
    // Our level records are values: read the state from the service's own list.
    if (Levels::GetListOfLevels.IsAssigned()) {
        // Both the answer and the pointer inside it may be empty. In that case, or when no Index
        // matches, the copy already held decides the look.
        if (std::optional<std::vector<Level>*> list = Levels::GetListOfLevels(); list && *list) {
            for (const Level& l : **list)
                if (l.Index == _level.Index) _level = l;
        }
    }
    // Unlocked is the starting point: Current changes only the art and colour, while Locked also
    // blocks presses.
    const std::string* sprite = &_look.unlockedBackground;
    Runtime::Color colour = _look.unlockedTextColor;
    bool interactable = true;
    switch (_level.State) {
        case LevelState::Locked:
            sprite = &_look.lockedBackground;
            colour = _look.lockedTextColor;
            interactable = false;
            break;
        case LevelState::Current:
            sprite = &_look.currentBackground;
            colour = _look.currentTextColor;
            break;
        case LevelState::Unlocked:
            break;
    }
    if (auto* background = _background.Get()) background->SetSprite(*sprite);
    if (auto* text = _text.Get()) text->SetColor(colour);
    if (auto* button = _button.Get()) button->SetInteractable(interactable);
}

void LevelButton::Pick() {
    if (_callback) _callback(_level);
}

namespace {

using Runtime::Color;
using Runtime::GameObject;
namespace Kit = Torvan::Screens::Kit;

}  // namespace

LevelButton* MakeLevelButton(Runtime::Scene& scene, GameObject* parent, const ScreenValues& values) {
    const Kit::Builder b(scene, values.theme);
    GameObject* object = b.Centered(parent, "Level Button", {0, 0}, {values.levelCell, values.levelCell});
    Runtime::Image* background = b.Fill(object, Color::White(), values.levelButton.unlockedBackground);
    auto* button = object->AddComponent<Runtime::Button>();
    button->disabledColor = Color::White();  // the locked art says it all
    // The number is sized to the cell, so a cell of 200 gives a font size of 72. It stays blank
    // until Setup.
    Runtime::Text* text = b.MakeFillLabel(
        object, "Number", "", {values.levelCell * 0.36f, values.levelButton.unlockedTextColor, true});
    return object->AddComponent<LevelButton>(button, text, background, values.levelButton);
}

}  // namespace Chess::Game
