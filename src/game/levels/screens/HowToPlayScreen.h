#pragma once
// "How to play": the puzzle rules and how earning works, in a list that scrolls when it is
// longer than the screen. Reached from the settings screen.
#include <string>
#include <vector>

#include "runtime/Object.h"
#include "game/levels/screens/ScreenDeclarations.h"
#include "screens/GameScreen.h"

namespace Runtime {
class ScrollView;
class Text;
}  // namespace Runtime

namespace Chess::Game {

class HowToPlayScreen : public Torvan::Screens::GameScreen {
public:
    struct Section {
        std::string heading;
        std::string body;
    };
    // `blocks`: the headings and bodies in the scrolled list, each as tall as its text needs
    // within `textWidth` canvas units.
    HowToPlayScreen(Runtime::ScrollView* scroll, const std::vector<Runtime::Text*>& blocks, float textWidth);

protected:
    // Sizes the texts (the renderer's measure is known by then) and starts at the top.
    void OnShow() override;

private:
    Runtime::Ref<Runtime::ScrollView> _scroll;
    std::vector<Runtime::Ref<Runtime::Text>> _blocks;
    float _textWidth;
};

// Builds the page under `parent`, inactive until shown.
HowToPlayScreen* BuildHowToPlayScreen(const Torvan::Screens::Kit::Builder& b, Runtime::GameObject* parent,
                                      const ScreenValues& values);

}  // namespace Chess::Game
