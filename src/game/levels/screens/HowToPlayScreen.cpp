/*
 * Builds the scrolling how-to-play page and fits its texts each time it is shown.
 * BuildHowToPlayScreen creates a heading and a body per section with provisional heights, then
 * hands them to the screen component together with the width they may fill. OnShow measures the
 * texts at that width, sets the real heights and scrolls to the top.
 */
#include "game/levels/screens/HowToPlayScreen.h"

#include "game/levels/screens/ScreenValues.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/NavigateScreens.h"
#include "screens/UiKit.h"

namespace Chess::Game {

HowToPlayScreen::HowToPlayScreen(Runtime::ScrollView* scroll, const std::vector<Runtime::Text*>& blocks,
                                 float textWidth)
    : _scroll(scroll), _textWidth(textWidth) {
    // Held as Refs, so OnShow can skip a block that has been destroyed.
    for (Runtime::Text* block : blocks) _blocks.emplace_back(block);
}

void HowToPlayScreen::OnShow() {
    // Only the height changes: a text that measures 100 units high at _textWidth gets a block of
    // 108, the extra 8 being slack below the last line.
    for (const auto& ref : _blocks) {
        Runtime::Text* text = ref.Get();
        if (!text) continue;
        if (auto* rect = text->GetComponent<Runtime::UiRect>())
            rect->size.y = Runtime::UiSystem::MeasureText(*text, _textWidth).y + 8;
    }
    // 1 is the top of the list. It is set after the sizing, and again on each show, so the page
    // does not reopen where it was left.
    if (auto* scroll = _scroll.Get()) scroll->SetVerticalNormalizedPosition(1);
}

namespace {

using Runtime::GameObject;
using Nav = Torvan::Screens::NavigateScreens::Navigation;
namespace Kit = Torvan::Screens::Kit;

}  // namespace

HowToPlayScreen* BuildHowToPlayScreen(const Kit::Builder& b, GameObject* parent, const ScreenValues& v) {
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    const HelpValues& h = v.help;
    GameObject* screen = b.MakeScreen(parent, "How To Play Screen", &c.background);
    // Titles sit below the wallet badge in the top-right corner.
    b.MakeLabel(screen, "Title", h.howToPlayTitle, {t.screenTitle, c.text, true}, {0, 620}, {900, 120});

    // The list: on a card between the title and the close button, clipped a little inside the
    // card's rounded edge.
    constexpr float kCardWidth = 960, kInset = 24, kPadding = 30;
    // The widths nest: 960 less 24 on each side gives a viewport of 912, and less 30 of padding on
    // each side gives 852 for the text, the figure passed to the constructor below. Change them
    // together through the constants.
    GameObject* card = b.MakeCard(screen, "Card", {0, -40}, {kCardWidth, 1120});
    GameObject* viewport = b.Stretched(card, "Scroll View", kInset);
    auto* scroll = viewport->AddComponent<Runtime::ScrollView>();
    GameObject* content = b.Node(viewport, "Content", {0, 1}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 1});
    auto* layout = content->AddComponent<Runtime::VerticalLayout>();
    layout->padding = {kPadding, kPadding, kPadding, kPadding};
    layout->spacing = 14;
    layout->fitContentHeight = true;
    scroll->content = content->GetComponent<Runtime::UiRect>();

    std::vector<Runtime::Text*> blocks;
    auto block = [&](const std::string& name, const std::string& text, const Kit::LabelStyle& style) {
        // The width of 0 and the height of 1.5 font sizes are provisional; the screen corrects the
        // height in OnShow.
        Runtime::Text* label = b.MakeLabel(content, name, text, style, {0, 0}, {0, style.size * 1.5f});
        label->SetAlignment(Runtime::TextAlign::UpperLeft);
        label->SetWrap(true);
        label->SetRichText(false);
        blocks.push_back(label);
    };
    int n = 0;
    for (const HowToPlayScreen::Section& section : h.howToPlay) {
        std::string index = std::to_string(++n);
        block("Heading " + index, section.heading, {t.button, c.highlight, true});
        block("Body " + index, section.body, {t.small, c.text, false});
    }

    GameObject* close = b.MakeRoundButton(screen, "Close Button", v.closeLabel, {0, -790}, b.Space().wideButton,
                                          c.accent, t.button);
    Torvan::Screens::NavigateScreens::AddTo<HowToPlayScreen>(*close, Nav::Return);
    // The content is the viewport's width less its padding.
    return screen->AddComponent<HowToPlayScreen>(scroll, blocks, kCardWidth - 2 * kInset - 2 * kPadding);
}

}  // namespace Chess::Game
