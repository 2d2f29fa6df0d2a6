#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/QtTestApp.h"
#include "platform/Device.h"
#include "platform/qt/GameHost.h"
#include "platform/qt/RichText.h"
#include "runtime/DrawList.h"
#include "runtime/Input.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"
#include "runtime/Ui.h"

namespace {

TEST(GameHost, TheWindowRepaintsOnlyWhenTheFrameChanges) {
    TestApp();
    Runtime::ManualClock clock;
    Runtime::Scene scene(clock.AsClock());
    PlatformQt::Renderer renderer(SpritesDir());
    auto* canvasObject = scene.CreateObject("Canvas");
    canvasObject->AddComponent<Runtime::Canvas>();
    canvasObject->AddComponent<Runtime::UiRect>()->Stretch();
    auto* box = scene.CreateObject("Box", canvasObject);
    box->AddComponent<Runtime::UiRect>()->size = {200, 200};
    auto* image = box->AddComponent<Runtime::Image>();

    PlatformQt::GameWidget widget(scene, renderer, 540.0 / 960.0);
    widget.resize(540, 960);
    widget.show();
    auto tickAndShow = [&] {
        clock.Advance(1.0 / 60.0);
        scene.Tick();
        widget.ShowFrame(Runtime::BuildDrawList(scene));
        QApplication::processEvents();
    };
    tickAndShow();
    const int afterFirst = widget.RepaintCount();
    EXPECT_GE(afterFirst, 1);
    for (int i = 0; i < 30; ++i) tickAndShow();
    EXPECT_EQ(widget.RepaintCount(), afterFirst) << "nothing moved, so nothing is painted again";

    image->SetColor(Runtime::Color{1, 0, 0, 1});
    tickAndShow();
    EXPECT_EQ(widget.RepaintCount(), afterFirst + 1);
    box->transform.localPosition.x += 1;
    tickAndShow();
    EXPECT_EQ(widget.RepaintCount(), afterFirst + 2);
    tickAndShow();
    EXPECT_EQ(widget.RepaintCount(), afterFirst + 2);
}

TEST(GameHost, LetterboxesToThePortraitAspect) {
    QRectF wide = PlatformQt::FitAspect(QRectF(0, 0, 1000, 960), 540.0 / 960.0);
    EXPECT_DOUBLE_EQ(wide.height(), 960);
    EXPECT_DOUBLE_EQ(wide.width(), 540);
    EXPECT_DOUBLE_EQ(wide.x(), 230);
    QRectF tall = PlatformQt::FitAspect(QRectF(0, 0, 540, 1200), 540.0 / 960.0);
    EXPECT_DOUBLE_EQ(tall.width(), 540);
    EXPECT_DOUBLE_EQ(tall.y(), 120);
}

TEST(GameHost, AWideWindowIsUsedWholeAndATallOneKeepsThePortraitShape) {
    constexpr double kPortrait = 540.0 / 960.0;
    struct Case {
        QRectF window, viewport;
    } cases[] = {
        {{0, 0, 1600, 900}, {0, 0, 1600, 900}},    // landscape: the whole window
        {{0, 0, 961, 960}, {0, 0, 961, 960}},      // just wider than tall
        {{0, 0, 960, 960}, {210, 0, 540, 960}},    // square: the portrait column
        {{0, 0, 540, 1200}, {0, 120, 540, 960}},   // taller than the portrait shape
        {{10, 20, 800, 400}, {10, 20, 800, 400}},  // an offset area stays where it is
    };
    for (const Case& c : cases) {
        QRectF v = PlatformQt::GameViewport(c.window, kPortrait);
        EXPECT_EQ(v, c.viewport) << c.window.width() << "x" << c.window.height();
    }
}

TEST(GameHost, HeadlessLoopTicksTheSceneAndMouseInputLandsInViewportPixels) {
    TestApp();
    Runtime::ManualClock clock;
    Runtime::Scene scene(clock.AsClock());
    PlatformQt::Renderer renderer(SpritesDir());
    PlatformQt::GameHost::Options options;
    options.beforeTick = [&] { clock.Advance(1.0 / 60.0); };
    PlatformQt::GameHost host(scene, renderer, options);
    QImage frame = host.RunHeadless(30);
    EXPECT_EQ(host.FrameCount(), 30);
    EXPECT_EQ(scene.GetTime().FrameCount(), 30);
    EXPECT_NEAR(scene.GetTime().TimeSinceStart(), 0.5, 1e-6);
    EXPECT_EQ(frame.size(), QSize(540, 960));
    EXPECT_EQ(scene.ScreenSize().x, 540);

    // A square window, wider than the portrait game: the game sits in the middle, and a click
    // is measured from the game's own corner.
    PlatformQt::GameWidget widget(scene, renderer, 540.0 / 960.0);
    widget.resize(960, 960);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(310, 100), QPointF(310, 100), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    scene.Tick();
    EXPECT_TRUE(scene.GetInput().PrimaryDown());
    EXPECT_FLOAT_EQ(scene.GetInput().PointerPosition().x, 100);
    EXPECT_FLOAT_EQ(scene.GetInput().PointerPosition().y, 100);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(310, 100), QPointF(310, 100), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
    scene.Tick();
    EXPECT_TRUE(scene.GetInput().PrimaryUp());
    EXPECT_FALSE(scene.GetInput().PrimaryHeld());

    // Typed text goes to the scene as text; editing keys as keys, not as control characters.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b");
    QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xC3\xBC"));
    QApplication::sendEvent(&widget, &letter);
    QApplication::sendEvent(&widget, &backspace);
    QApplication::sendEvent(&widget, &umlaut);
    scene.Tick();
    EXPECT_EQ(scene.GetInput().TypedText(), "a\xC3\xBC");
    EXPECT_TRUE(scene.GetInput().KeyPressed(Runtime::Key::Backspace));

    // Minimising pauses the game once; restoring resumes it.
    struct PauseProbe : Runtime::Component {
        std::vector<bool> calls;
        void OnApplicationPause(bool paused) override { calls.push_back(paused); }
    };
    auto* probe = scene.CreateObject("Probe")->AddComponent<PauseProbe>();
    widget.show();
    widget.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    widget.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    widget.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_EQ(probe->calls, (std::vector<bool>{true, false}));

    // The editing chords become the field's keys (the field reads and writes the clipboard),
    // never typed control characters.
    const std::pair<Qt::Key, Runtime::Key> chords[] = {{Qt::Key_A, Runtime::Key::SelectAll},
                                                       {Qt::Key_C, Runtime::Key::Copy},
                                                       {Qt::Key_X, Runtime::Key::Cut},
                                                       {Qt::Key_V, Runtime::Key::Paste}};
    for (const auto& [qtKey, key] : chords) {
        const char control[2] = {static_cast<char>(qtKey - Qt::Key_A + 1), 0};
        QKeyEvent chord(QEvent::KeyPress, qtKey, Qt::ControlModifier, control);
        QApplication::sendEvent(&widget, &chord);
        scene.Tick();
        EXPECT_TRUE(scene.GetInput().KeyPressed(key)) << control[0] + 0;
        EXPECT_EQ(scene.GetInput().TypedText(), "");
    }
}

}  // namespace

namespace {

TEST(RichText, RunsBecomeQtRichTextAndTheirTextIsEscaped) {
    PlatformQt::RichTextOptions options;
    options.basePixelSize = 40;
    options.spriteResource = [](const QString& name) {
        return name == "coin" ? QString("sprite:coin") : QString();
    };
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain & simple", "plain &amp; simple"},
        {"<b>bold</b> <i>it</i>",
         "<span style=\"font-weight:bold;\">bold</span> <span style=\"font-style:italic;\">it</span>"},
        {"<color=#ff0000>red</color>", "<span style=\"color:#ff0000;\">red</span>"},
        {"<color=#ff000080>half</color>", "<span style=\"color:rgba(255,0,0,0.502);\">half</span>"},
        {"<size=150%>big</size>", "<span style=\"font-size:60px;\">big</span>"},
        {"<size=20>small</size>", "<span style=\"font-size:20px;\">small</span>"},
        {"<link=\"withdraw\">here</link>", "<a href=\"withdraw\">here</a>"},
        {"<sprite=coin> 5",
         "<img src=\"sprite:coin\" width=\"40\" height=\"40\" style=\"vertical-align:middle\"/> 5"},
        {"<sprite=nothing>x", " x"},
        // Tags the runtime does not know stay as text and reach Qt escaped, never as markup.
        {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
        {"<img src=x onerror=y>", "&lt;img src=x onerror=y&gt;"},
        {"line\nnext", "line<br/>next"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlatformQt::RichTextToHtml(c.in, options).toStdString(), c.out) << c.in;
    }
}

}  // namespace

namespace {

// Text laid out by the renderer answers the runtime's measuring and link look-up: a click on
// the linked word raises the link, a click on the plain words does not.
TEST(Renderer, TextLinksAndMeasuresWithThePaintedLayout) {
    TestApp();
    Runtime::ManualClock clock;
    Runtime::Scene scene(clock.AsClock());
    PlatformQt::Renderer renderer(SpritesDir());
    PlatformQt::GameHost::Options options;
    options.beforeTick = [&] { clock.Advance(1.0 / 60.0); };
    PlatformQt::GameHost host(scene, renderer, options);

    Runtime::GameObject* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<Runtime::UiRect>();
    canvas->AddComponent<Runtime::Canvas>();
    Runtime::GameObject* label = scene.CreateObject("Label", canvas);
    auto* rect = label->AddComponent<Runtime::UiRect>();
    rect->size = {1000, 200};
    auto* text = label->AddComponent<Runtime::Text>("plain words <link=\"go\">LINKED</link>");
    text->SetFontSize(80);
    text->SetAlignment(Runtime::TextAlign::MiddleLeft);
    text->SetRaycastTarget(true);
    std::vector<std::string> links;
    text->onLinkClicked.Add([&](const std::string& id) { links.push_back(id); });

    // A wider text needs more room, and wrapping at a narrow width makes it taller.
    Runtime::Vec2 one = Runtime::UiSystem::MeasureText(*text, 0);
    Runtime::Text shortText("plain");
    shortText.SetFontSize(80);
    EXPECT_GT(one.x, Runtime::UiSystem::MeasureText(shortText, 0).x * 3);
    EXPECT_GT(Runtime::UiSystem::MeasureText(*text, 300).y, one.y * 1.5f);

    host.RunHeadless(2);
    Runtime::Rect b = rect->ScreenBounds();
    auto click = [&](float xFraction) {
        Runtime::Vec2 p{b.x + b.width * xFraction, b.Center().y};
        scene.GetInput().SetPointer(p, true, false);
        host.RunHeadless(1);
        scene.GetInput().SetPointer(p, false, false);
        host.RunHeadless(1);
    };
    click(0.05f);  // on "plain"
    EXPECT_TRUE(links.empty());
    // "LINKED" starts after "plain words ": measure where, as a share of the element's width.
    Runtime::Text prefix("plain words ");
    prefix.SetFontSize(80);
    float start = Runtime::UiSystem::MeasureText(prefix, 0).x / 1000.0f;
    click(start + 0.05f);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], "go");
}

// Rounded corners are drawn at the radius asked for, in the element's units, however the
// rectangle is stretched; a radius over half the smaller side makes a pill; a sprite is clipped.
TEST(Renderer, ImagesRoundTheirCornersAtTheirRadius) {
    TestApp();
    Runtime::ManualClock clock;
    Runtime::Scene scene(clock.AsClock());
    scene.SetScreenSize(540, 960);  // half the canvas: 1 pixel is 2 units
    PlatformQt::Renderer renderer(SpritesDir());
    Runtime::GameObject* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<Runtime::UiRect>();
    canvas->AddComponent<Runtime::Canvas>();
    auto box = [&](const char* name, Runtime::Vec2 position, Runtime::Vec2 size, float radius,
                   const std::string& sprite) {
        Runtime::GameObject* o = scene.CreateObject(name, canvas);
        auto* rect = o->AddComponent<Runtime::UiRect>();
        rect->size = size;
        rect->SetAnchoredPosition(position);
        auto* image = o->AddComponent<Runtime::Image>(sprite);
        image->SetColor(Runtime::Color{1, 0, 0, 1});
        image->SetCornerRadius(radius);
        return rect;
    };
    Runtime::UiRect* wide = box("Wide", {0, 500}, {800, 200}, 40, "");  // stretched: 4 to 1
    Runtime::UiRect* pill = box("Pill", {0, 0}, {600, 120}, 1000, "");  // radius over half
    Runtime::UiRect* art = box("Art", {0, -500}, {400, 400}, 100, "white");
    Runtime::UiRect* square = box("Square", {0, -800}, {400, 100}, 0, "");

    QImage frame(540, 960, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    renderer.Paint(painter, scene, QRectF(0, 0, 540, 960));
    painter.end();
    auto red = [&](Runtime::UiRect* r, float dx, float dy) {
        Runtime::Rect b = r->ScreenBounds();
        return qRed(frame.pixel(int(b.x + dx), int(b.y + dy))) > 128;
    };
    for (Runtime::UiRect* r : {wide, pill, art}) {
        SCOPED_TRACE(r->Object().Name());
        Runtime::Rect b = r->ScreenBounds();
        EXPECT_TRUE(red(r, b.width / 2, b.height / 2));
        EXPECT_FALSE(red(r, 1, 1)) << "the corner is cut";
        EXPECT_FALSE(red(r, b.width - 2, b.height - 2));
        EXPECT_TRUE(red(r, b.width / 2, 1)) << "the straight edge is kept";
    }
    // The wide box's corner is a circle of 20 pixels (40 units), not an ellipse stretched with
    // the box: 4 pixels in from both edges is outside it, 10 pixels in is inside.
    EXPECT_FALSE(red(wide, 4, 4));
    EXPECT_TRUE(red(wide, 10, 10));
    EXPECT_TRUE(red(wide, 30, 3));
    // The pill's ends are half circles: the middle of its left end is reached.
    EXPECT_TRUE(red(pill, 1.5f, pill->ScreenBounds().height / 2));
    EXPECT_TRUE(red(square, 1, 1));

    // A changed radius is a changed frame.
    Runtime::DrawList before = Runtime::BuildDrawList(scene);
    wide->GetComponent<Runtime::Image>()->SetCornerRadius(10);
    EXPECT_FALSE(Runtime::SameFrame(before, Runtime::BuildDrawList(scene)));
}

}  // namespace
