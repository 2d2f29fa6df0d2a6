// The disabled look of a button, as painted: the fill and the caption take the disabled colours
// at full opacity while the button cannot be used and get their own colours back after, and a
// caption coloured by code while the button is usable keeps that colour.
#include <gtest/gtest.h>

#include "runtime/DrawList.h"
#include "runtime/Stepper.h"
#include "runtime/Ui.h"
#include "screens/ButtonLook.h"

namespace {

using Runtime::Color;

struct LookedButton {
    RuntimeTest::SteppedScene stepped;
    Runtime::Button* button = nullptr;
    Runtime::Image* fill = nullptr;
    Runtime::Text* caption = nullptr;
    Runtime::Image* icon = nullptr;
    Torvan::Screens::ButtonLook* look = nullptr;
    const Color primary = Color::FromHex(0x4cc38a), onPrimary = Color::FromHex(0x0e2a1c);
    const Torvan::Screens::ButtonLook::Disabled disabled{Color::FromHex(0x26323e), Color::FromHex(0x5d6e7d)};

    LookedButton() {
        Runtime::GameObject* canvas = stepped.scene.CreateObject("Canvas");
        canvas->AddComponent<Runtime::UiRect>();
        canvas->AddComponent<Runtime::Canvas>();
        Runtime::GameObject* object = stepped.scene.CreateObject("Button", canvas);
        object->AddComponent<Runtime::UiRect>()->size = {400, 120};
        fill = object->AddComponent<Runtime::Image>();
        fill->SetColor(primary);
        button = object->AddComponent<Runtime::Button>();
        Runtime::GameObject* label = stepped.scene.CreateObject("Label", object);
        label->AddComponent<Runtime::UiRect>()->Stretch();
        caption = label->AddComponent<Runtime::Text>("Next Level");
        caption->SetColor(onPrimary);
        Runtime::GameObject* glyph = stepped.scene.CreateObject("Icon", object);
        glyph->AddComponent<Runtime::UiRect>()->size = {64, 64};
        icon = glyph->AddComponent<Runtime::Image>("icon_undo");
        icon->SetColor(onPrimary);
        look = object->AddComponent<Torvan::Screens::ButtonLook>(
            button, fill, std::vector<Runtime::Graphic*>{caption, icon}, disabled);
        stepped.Step();
    }
    // The painted colour of a graphic in the frame's draw list.
    Color Painted(const Runtime::Component* source) {
        for (const Runtime::DrawCommand& c : Runtime::BuildDrawList(stepped.scene).commands)
            if (c.source == source) return c.color;
        ADD_FAILURE() << "not painted";
        return {};
    }
};

TEST(ButtonLook, ADisabledButtonShowsTheDisabledColoursAtFullOpacity) {
    LookedButton t;
    EXPECT_EQ(t.Painted(t.fill), t.primary);
    EXPECT_EQ(t.Painted(t.caption), t.onPrimary);

    t.button->SetInteractable(false);
    t.stepped.Step();
    EXPECT_TRUE(t.look->ShowsDisabled());
    EXPECT_EQ(t.Painted(t.fill), t.disabled.fill) << "no half-transparent tint on top";
    EXPECT_EQ(t.Painted(t.caption), t.disabled.content);
    EXPECT_EQ(t.Painted(t.icon), t.disabled.content);

    t.button->SetInteractable(true);
    t.stepped.Step();
    EXPECT_FALSE(t.look->ShowsDisabled());
    EXPECT_EQ(t.Painted(t.fill), t.primary);
    EXPECT_EQ(t.Painted(t.caption), t.onPrimary);
    EXPECT_EQ(t.Painted(t.icon), t.onPrimary);
}

TEST(ButtonLook, ColoursSetWhileUsableAreKeptAndAHiddenButtonCatchesUpWhenShown) {
    LookedButton t;
    const Color warning = Color::FromHex(0xef6b6b);
    t.caption->SetColor(warning);  // code colours the caption while the button is usable
    t.button->SetInteractable(false);
    t.stepped.Step();
    t.button->SetInteractable(true);
    t.stepped.Step();
    EXPECT_EQ(t.Painted(t.caption), warning);

    // Disabled while hidden: the first frame it shows already has the disabled look.
    t.button->Object().SetActive(false);
    t.button->SetInteractable(false);
    t.button->Object().SetActive(true);
    EXPECT_EQ(t.Painted(t.fill), t.disabled.fill);
}

}  // namespace
