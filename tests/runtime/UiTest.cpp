#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Stepper.h"
#include "runtime/DrawList.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"
#include "runtime/World.h"

namespace {

using namespace Runtime;

// A 1080 x 1920 canvas on a 540 x 960 screen (half scale), with helpers to place elements.
struct UiTest : ::testing::Test {
    RuntimeTest::SteppedScene s;
    Canvas* canvas = nullptr;

    void SetUp() override {
        s.scene.SetScreenSize(540, 960);
        canvas = s.scene.CreateObject("Canvas")->AddComponent<Canvas>();
    }
    GameObject* Element(GameObject* parent, const char* name, Vec2 pos, Vec2 size) {
        GameObject* o = s.scene.CreateObject(name, parent ? parent : &canvas->Object());
        auto* r = o->AddComponent<UiRect>();
        r->size = size;
        r->SetAnchoredPosition(pos);
        return o;
    }
    Button* MakeButton(GameObject* parent, const char* name, Vec2 pos, Vec2 size, int* clicks) {
        GameObject* o = Element(parent, name, pos, size);
        o->AddComponent<Image>("button");
        auto* b = o->AddComponent<Button>();
        b->onClick.Add([clicks] { ++*clicks; });
        return b;
    }
    // A press and release at a screen point, one frame each.
    void Click(Vec2 screen) {
        s.scene.GetInput().SetPointer(screen, true, false);
        s.Step();
        s.scene.GetInput().SetPointer(screen, false, false);
        s.Step();
    }
};

TEST_F(UiTest, RectsFollowAnchorsPivotAndCanvasScale) {
    GameObject* corner = Element(nullptr, "corner", {-20, -20}, {200, 100});
    auto* r = corner->GetComponent<UiRect>();
    r->anchorMin = r->anchorMax = {1, 1};  // top right
    r->pivot = {1, 1};
    GameObject* child = Element(corner, "child", {0, 0}, {0, 0});
    child->GetComponent<UiRect>()->Stretch(10);
    s.Step();
    // Canvas (1060 - 200, 1900 - 100) .. (1060, 1900), y-up, times 0.5, y flipped.
    EXPECT_EQ(r->ScreenBounds(), (Rect{430, 10, 100, 50}));
    EXPECT_EQ(child->GetComponent<UiRect>()->ScreenBounds(), (Rect{435, 15, 90, 40}));

    // A wider screen letterboxes: the canvas keeps its aspect and is centred.
    s.scene.SetScreenSize(1080, 960);
    s.Step();
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 0.5f);
    EXPECT_EQ(r->ScreenBounds(), (Rect{700, 10, 100, 50}));

    // Scale and rotation act about the pivot.
    corner->transform.localScale = {2, 2, 1};
    s.Step();
    EXPECT_EQ(r->ScreenBounds(), (Rect{600, 10, 200, 100}));
    r->SetScreenPosition({540, 480});
    s.Step();
    EXPECT_NEAR(r->ScreenPivot().x, 540, 1e-3);
    EXPECT_NEAR(r->ScreenPivot().y, 480, 1e-3);
}

TEST_F(UiTest, ClickGoesToTheTopMostInteractableElementOnly) {
    int below = 0, above = 0;
    MakeButton(nullptr, "below", {0, 0}, {400, 400}, &below);
    Button* top = MakeButton(nullptr, "above", {0, 0}, {200, 200}, &above);
    Vec2 centre{270, 480};
    Click(centre);
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 0);
    Click({270 + 75, 480});  // inside the lower button only
    EXPECT_EQ(below, 1);

    // A non-interactable button on top takes the click and does nothing with it.
    top->SetInteractable(false);
    Click(centre);
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 1);

    // Release elsewhere: no click.
    top->SetInteractable(true);
    s.scene.GetInput().SetPointer(centre, true, false);
    s.Step();
    EXPECT_TRUE(top->IsPressed());
    s.scene.GetInput().SetPointer({10, 10}, false, false);
    s.Step();
    EXPECT_EQ(above, 1);
}

TEST_F(UiTest, DestroyedElementsLeaveTheUiAtOnce) {
    int clicks = 0;
    Button* b = MakeButton(nullptr, "gone", {0, 0}, {200, 200}, &clicks);
    s.Step();
    EXPECT_EQ(s.scene.Ui().PaintOrder().size(), 2u);  // the canvas and the button
    b->Object().Destroy();
    EXPECT_TRUE(s.scene.Ui().PaintOrder().empty());
    EXPECT_EQ(s.scene.Ui().HandlerAt({270, 480}), nullptr);
    Click({270, 480});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(BuildDrawList(s.scene).commands.size(), 0u);
}

TEST_F(UiTest, FadingGroupsBlockOrPassThePointer) {
    int under = 0, inGroup = 0;
    MakeButton(nullptr, "under", {0, 0}, {400, 400}, &under);
    GameObject* popup = Element(nullptr, "popup", {0, 0}, {1080, 1920});
    popup->AddComponent<Image>();  // the dimmed backdrop
    auto* group = popup->AddComponent<FadingGroup>();
    Button* inside = MakeButton(popup, "inside", {0, 300}, {200, 100}, &inGroup);
    Vec2 centre{270, 480};

    Click(centre);
    EXPECT_EQ(under, 0);  // the popup's backdrop lies on top and blocks it

    group->SetVisible(false);  // hidden: transparent, not interactable, not hit
    Click(centre);
    EXPECT_EQ(under, 1);

    group->SetBlocksInput(true);
    group->SetInteractable(false);
    Click({270, 480 - 150});  // on the inside button
    EXPECT_EQ(inGroup, 0);
    EXPECT_FALSE(inside->IsInteractableNow());
    EXPECT_EQ(s.scene.Ui().HandlerAt(centre), nullptr);

    group->SetInteractable(true);
    Click({270, 480 - 150});
    EXPECT_EQ(inGroup, 1);
}

TEST_F(UiTest, DrawListPaintsWorldByOrderThenCanvasWithGroupAlpha) {
    auto* camObj = s.scene.CreateObject("Camera");
    camObj->AddComponent<Camera>()->SetOrthographicSize(5);
    auto addSprite = [&](const char* name, int order, float z) {
        GameObject* o = s.scene.CreateObject(name);
        o->transform.localPosition = {0, 0, z};
        auto* sr = o->AddComponent<SpriteRenderer>(name);
        sr->SetSortingOrder(order);
        return sr;
    };
    addSprite("top", 2, 0);
    addSprite("near", 1, -0.2f);
    addSprite("far", 1, 0);
    GameObject* panel = Element(nullptr, "panel", {0, 0}, {100, 100});
    panel->AddComponent<FadingGroup>()->SetAlpha(0.5f);
    auto* img = panel->AddComponent<Image>("badge");
    img->SetColor({1, 0, 0, 0.8f});
    Element(panel, "label", {0, 0}, {100, 40})->AddComponent<Text>("Hi");

    DrawList list = BuildDrawList(s.scene);
    std::vector<std::string> sprites;
    for (const auto& c : list.commands) sprites.push_back(c.kind == DrawKind::Text ? "text:" + c.text : c.sprite);
    EXPECT_EQ(sprites, (std::vector<std::string>{"far", "near", "top", "badge", "text:Hi"}));
    // One world unit is 96 px on a 960 px screen with orthographic size 5; the sprite is centred.
    EXPECT_EQ(list.commands[0].bounds, (Rect{270 - 48, 480 - 48, 96, 96}));
    EXPECT_FLOAT_EQ(list.commands[3].color.a, 0.4f);
    EXPECT_EQ(list.commands[3].bounds, (Rect{245, 455, 50, 50}));
}

TEST_F(UiTest, CameraMapsScreenAndWorldBothWays) {
    auto* cam = s.scene.CreateObject("Camera")->AddComponent<Camera>();
    cam->SetOrthographicSize(4);
    cam->GetTransform().localPosition = {1, 2, -10};
    Vec3 w = cam->ScreenToWorld({270, 480});
    EXPECT_FLOAT_EQ(w.x, 1);
    EXPECT_FLOAT_EQ(w.y, 2);
    Vec3 topLeft = cam->ScreenToWorld({0, 0});
    EXPECT_FLOAT_EQ(topLeft.y, 6);     // y up in the world
    EXPECT_FLOAT_EQ(topLeft.x, 1 - 2.25f);  // half width 4 * 540 / 960
    Vec2 back = cam->WorldToScreen({3, -1, 0});
    EXPECT_EQ(cam->ScreenToWorld(back).XY(), (Vec2{3, -1}));
    EXPECT_EQ(s.scene.MainCamera(), cam);
}

TEST_F(UiTest, WorldCanvasStandsInTheWorldThroughItsCamera) {
    auto* cam = s.scene.CreateObject("Camera")->AddComponent<Camera>();
    cam->SetOrthographicSize(5);  // 96 px per world unit on this screen
    GameObject* worldCanvas = s.scene.CreateObject("Juice");
    auto* wc = worldCanvas->AddComponent<Canvas>();
    wc->mode = CanvasMode::World;
    wc->referenceResolution = {10, 10};
    wc->sortingOrder = 5;  // over the screen canvas
    worldCanvas->transform.localPosition = {1, 0, 0};
    GameObject* coin = s.scene.CreateObject("coin", worldCanvas);
    coin->AddComponent<UiRect>()->size = {2, 2};
    coin->AddComponent<Image>("coin");
    coin->transform.SetPosition({1, 1, 0});  // world placement agrees with the canvas
    s.Step();
    EXPECT_EQ(coin->GetComponent<UiRect>()->ScreenBounds(), (Rect{270, 288, 192, 192}));
    EXPECT_FLOAT_EQ(wc->ScaleFactor(), 96);
    EXPECT_EQ(s.scene.Ui().Raycast({366, 384}), coin->GetComponent<UiRect>());
    auto canvases = s.scene.Ui().Canvases();
    ASSERT_EQ(canvases.size(), 2u);
    EXPECT_EQ(canvases.back(), wc);
}

TEST_F(UiTest, SliderFollowsThePointerAndMovesItsFill) {
    GameObject* o = Element(nullptr, "slider", {0, 0}, {400, 40});
    auto* slider = o->AddComponent<Slider>();
    GameObject* fill = Element(o, "fill", {0, 0}, {0, 0});
    slider->fillRect = fill->GetComponent<UiRect>();
    slider->minValue = 0;
    slider->maxValue = 10;
    slider->wholeNumbers = true;
    std::vector<float> seen;
    slider->onValueChanged.Add([&](float v) { seen.push_back(v); });
    s.Step();
    // The slider spans screen x 170..370; press at a quarter, drag to the end and beyond.
    s.scene.GetInput().SetPointer({220, 480}, true, false);
    s.Step();
    s.scene.GetInput().SetPointer({500, 480}, true, false);
    s.Step();
    s.scene.GetInput().SetPointer({500, 480}, false, false);
    s.Step();
    EXPECT_EQ(seen, (std::vector<float>{3, 10}));  // 2.5 rounds to a whole 3 (away from zero)
    EXPECT_EQ(fill->GetComponent<UiRect>()->ScreenBounds().width, 200);
    slider->SetValueWithoutNotify(5);
    EXPECT_FLOAT_EQ(slider->NormalizedValue(), 0.5f);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(UiTest, InputFieldTakesTypedTextWhileFocused) {
    GameObject* o = Element(nullptr, "field", {0, 0}, {400, 80});
    o->AddComponent<Image>();
    auto* field = o->AddComponent<InputField>();
    field->textComponent = Element(o, "text", {0, 0}, {400, 80})->AddComponent<Text>();
    field->placeholder = Element(o, "hint", {0, 0}, {400, 80})->AddComponent<Text>("Enter gamertag");
    field->characterLimit = 6;
    std::vector<std::string> changes, ends;
    field->onValueChanged.Add([&](const std::string& t) { changes.push_back(t); });
    field->onEndEdit.Add([&](const std::string& t) { ends.push_back(t); });

    Input& in = s.scene.GetInput();
    in.AddText("ignored");  // not focused yet
    s.Step();
    EXPECT_EQ(field->GetText(), "");
    Click({270, 480});
    EXPECT_TRUE(field->IsFocused());
    in.AddText("h\xC3\xA9llo<b>");  // é is one character; the limit of 6 cuts the rest
    s.Step();
    EXPECT_EQ(field->GetText(), "h\xC3\xA9llo<");
    EXPECT_FALSE(field->placeholder->Object().ActiveSelf());
    EXPECT_FALSE(field->textComponent->RichText());  // typed tags are shown, never applied
    in.AddKey(Key::Backspace);
    in.AddKey(Key::Backspace);
    s.Step();
    EXPECT_EQ(field->GetText(), "h\xC3\xA9ll");
    in.AddKey(Key::Backspace);
    in.AddKey(Key::Backspace);
    in.AddKey(Key::Backspace);
    in.AddKey(Key::Enter);
    s.Step();
    EXPECT_EQ(field->GetText(), "h");
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"h"}));
    EXPECT_EQ(changes.front(), "h\xC3\xA9llo<");

    // Editing at the caret.
    field->characterLimit = 0;
    field->SetText("ab\xC3\xA9" "d");
    Click({270, 480});
    in.AddKey(Key::Left);
    in.AddKey(Key::Left);
    s.Step();
    in.AddText("Z");
    in.AddKey(Key::Delete);  // removes the two-byte é after the caret
    s.Step();
    EXPECT_EQ(field->GetText(), "abZd");
    EXPECT_EQ(field->Caret(), 3u);
    in.AddKey(Key::Home);
    in.AddKey(Key::Backspace);  // nothing before the caret
    in.AddKey(Key::End);
    in.AddKey(Key::Backspace);
    s.Step();
    EXPECT_EQ(field->GetText(), "abZ");

    // A click elsewhere ends the edit too; digits-only fields drop other characters.
    field->contentType = ContentType::Integer;
    field->SetText("");
    Click({270, 480});
    in.AddText("-12a3.4");
    s.Step();
    EXPECT_EQ(field->GetText(), "-1234");
    Click({20, 20});
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ends.back(), "-1234");
}

TEST_F(UiTest, InputFieldSelectsAllCopiesCutsAndPastes) {
    GameObject* o = Element(nullptr, "field", {0, 0}, {400, 80});
    o->AddComponent<Image>();
    auto* field = o->AddComponent<InputField>();
    field->textComponent = Element(o, "text", {0, 0}, {400, 80})->AddComponent<Text>();
    Input& in = s.scene.GetInput();
    auto keys = [&](std::initializer_list<Key> list, const std::string& typed = "") {
        for (Key k : list) in.AddKey(k);
        if (!typed.empty()) in.AddText(typed);
        s.Step();
    };
    Click({270, 480});
    keys({}, "someone");
    keys({Key::SelectAll});
    EXPECT_TRUE(field->AllSelected());
    keys({}, "player");  // typing replaces the selection
    EXPECT_EQ(field->GetText(), "player");
    EXPECT_FALSE(field->AllSelected());

    struct Row {
        const char* why;
        std::vector<Key> keys;
        std::string clipboard;  // before the keys
        std::string text;       // after them
        std::string clipboardAfter;
    } rows[] = {
        {"paste at the caret", {Key::Paste}, "@x.org", "player@x.org", "@x.org"},
        {"a pasted line end and blanks go on one line", {Key::SelectAll, Key::Paste}, " a@b.co\n", "a@b.co", " a@b.co\n"},
        {"copy keeps the text", {Key::SelectAll, Key::Copy}, "", "player", "player"},
        {"cut empties it", {Key::SelectAll, Key::Cut}, "", "", "player"},
        {"backspace clears a selection", {Key::SelectAll, Key::Backspace}, "", "", ""},
        {"a caret key ends the selection", {Key::SelectAll, Key::Home, Key::Delete}, "", "layer", ""},
        {"copy without a selection copies nothing", {Key::Copy}, "kept", "player", "kept"},
        {"an empty paste changes nothing", {Key::SelectAll, Key::Paste}, "", "player", ""},
    };
    for (const Row& row : rows) {
        field->SetText("player");
        UiSystem::SetClipboardText(row.clipboard);
        for (Key k : row.keys) in.AddKey(k);
        s.Step();
        EXPECT_EQ(field->GetText(), row.text) << row.why;
        EXPECT_EQ(UiSystem::ClipboardText(), row.clipboardAfter) << row.why;
    }

    // A message box takes Enter as a line break (and a pasted one) and stays focused.
    field->multiLine = true;
    field->SetText("one");
    keys({Key::Enter}, "");
    keys({}, "two");
    UiSystem::SetClipboardText("\r\nthree");
    keys({Key::Paste});
    EXPECT_EQ(field->GetText(), "one\ntwo\nthree");
    EXPECT_TRUE(field->IsFocused());
    keys({Key::Escape});
    EXPECT_FALSE(field->IsFocused());
    UiSystem::SetClipboardText("");
}

TEST_F(UiTest, ScrollViewDragsWheelsAndClipsItsLongList) {
    GameObject* view = Element(nullptr, "scroll", {0, 0}, {600, 800});
    view->AddComponent<Image>();
    auto* scroll = view->AddComponent<ScrollView>();
    GameObject* content = Element(view, "content", {0, 0}, {0, 0});
    auto* layout = content->AddComponent<VerticalLayout>();
    layout->spacing = 20;
    layout->padding = {10, 10, 30, 30};
    layout->fitContentHeight = true;
    scroll->content = content->GetComponent<UiRect>();
    std::vector<int> clicks(10, 0);
    std::vector<Button*> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(MakeButton(content, "row", {0, 0}, {0, 100}, &clicks[i]));
    s.Step();

    auto* contentRect = content->GetComponent<UiRect>();
    EXPECT_FLOAT_EQ(contentRect->RectSize().y, 30 + 10 * 100 + 9 * 20 + 30);
    auto* first = rows[0]->GetComponent<UiRect>();
    // The viewport spans canvas x 240..840, y 560..1360; row 0 is 10 in and 30 down from its top.
    EXPECT_EQ(first->ScreenBounds(), (Rect{125, 295, 290, 50}));
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1);

    // Dragging up by 100 px (200 canvas units) over a range of 440 units.
    Input& in = s.scene.GetInput();
    in.SetPointer({270, 600}, true, false);
    s.Step();
    in.SetPointer({270, 500}, true, false);
    s.Step();
    in.SetPointer({270, 500}, false, false);
    s.Step();
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 1 - 200.0f / 440.0f, 1e-4);
    EXPECT_EQ(std::count(clicks.begin(), clicks.end(), 1), 0);  // a drag is not a click
    EXPECT_NEAR(first->ScreenBounds().y, 195, 1e-3);

    // Row 0 is now above the viewport (which starts at screen y 280): clipped there.
    Click({270, 200});
    EXPECT_EQ(clicks[0], 0);
    in.SetPointerPosition({270, 480});
    in.AddScroll(-10);  // wheel down past the end
    s.Step();
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 0);
    auto commands = BuildDrawList(s.scene).commands;
    EXPECT_TRUE(commands.back().hasClip);
    EXPECT_EQ(commands.back().clip, (Rect{120, 280, 300, 400}));

    // A speed-based tween brings it back to the top at 1 per second.
    Tweens::Float(*scroll, &ScrollView::VerticalNormalizedPosition, &ScrollView::SetVerticalNormalizedPosition, 1.0f,
                  1.0f)
        ->SetSpeedBased()
        ->SetEase(Ease::Linear);
    s.Step(0.25, 2);
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.5f, 1e-3);
}

TEST_F(UiTest, GridLayoutFillsRowsFromTheTopLeft) {
    GameObject* grid = Element(nullptr, "grid", {0, 0}, {500, 0});
    auto* layout = grid->AddComponent<GridLayout>();
    layout->cellSize = {100, 50};
    layout->spacing = {20, 10};
    layout->fitContentHeight = true;  // 4 columns fit into 500 units
    std::vector<UiRect*> cells;
    for (int i = 0; i < 7; ++i) cells.push_back(Element(grid, "cell", {0, 0}, {1, 1})->GetComponent<UiRect>());
    s.Step();
    EXPECT_FLOAT_EQ(grid->GetComponent<UiRect>()->RectSize().y, 2 * 50 + 10);
    Rect g = grid->GetComponent<UiRect>()->ScreenBounds();
    Rect c0 = cells[0]->ScreenBounds(), c5 = cells[5]->ScreenBounds();
    // Used width 4 * 100 + 3 * 20 = 460 of 500: centred, 20 units (10 px) in.
    EXPECT_NEAR(c0.x - g.x, 10, 1e-3);
    EXPECT_NEAR(c0.y - g.y, 0, 1e-3);
    EXPECT_NEAR(c5.x - c0.x, 60, 1e-3);  // column 1: 120 units over
    EXPECT_NEAR(c5.y - c0.y, 30, 1e-3);  // row 1: 60 units down
    EXPECT_EQ(c5.width, 50);
}

}  // namespace
