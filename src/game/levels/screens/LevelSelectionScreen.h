/*
 * Declares the level list screen, which is given its template and scene objects at construction
 * and creates its buttons later, in Start. Until then Buttons() is empty.
 */
#pragma once
#include <vector>

#include "game/levels/screens/LevelButton.h"
#include "game/match/Level.h"
#include "runtime/Object.h"
#include "runtime/Ui.h"
#include "game/levels/screens/ScreenDeclarations.h"
#include "screens/GameScreen.h"

namespace Chess::Game {

// The level list.
class LevelSelectionScreen : public GameScreen {
public:
    LevelSelectionScreen(Runtime::Template<LevelButton> prefab, Runtime::GameObject* holder,
                         Runtime::ScrollView* scroll, Runtime::Text* emptyText = nullptr)
        : _prefab(std::move(prefab)), _holder(holder), _scroll(scroll), _emptyText(emptyText) {}

    // In level list order, without the levels whose button could not be made.
    const std::vector<LevelButton*>& Buttons() const { return _buttons; }
    void PickLevel(const Level& level);

protected:
    void Start() override;
    void OnShow() override;

private:
    Runtime::Template<LevelButton> _prefab;
    // The grid's content object, parent of the instantiated buttons.
    Runtime::Ref<Runtime::GameObject> _holder;
    Runtime::Ref<Runtime::ScrollView> _scroll;
    Runtime::Ref<Runtime::Text> _emptyText;
    std::vector<LevelButton*> _buttons;
    // Set at the beginning of Start; OnShow does not scroll while it is false.
    bool _setup = false;
};

// Builds the level list under `parent`, inactive until shown.
LevelSelectionScreen* BuildLevelSelectionScreen(const Torvan::Screens::Kit::Builder& b,
                                                Runtime::GameObject* parent, const ScreenValues& values);

}  // namespace Chess::Game
