#include "game/levels/screens/HowToPlayScreen.h"

#include "runtime/Ui.h"

namespace Chess::Game {

void HowToPlayScreen::OnShow() {
    for (const auto& ref : _blocks) {
        Runtime::Text* text = ref.Get();
        if (!text) continue;
        if (auto* rect = text->GetComponent<Runtime::UiRect>())
            rect->size.y = Runtime::UiSystem::MeasureText(*text, _textWidth).y + 8;
    }
    if (auto* scroll = _scroll.Get()) scroll->SetVerticalNormalizedPosition(1);
}

}  // namespace Chess::Game
