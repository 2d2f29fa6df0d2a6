/*
 * Checks the Qt side of the game: fitting the portrait picture into a window, running the scene
 * without a display, passing mouse and key events on, and turning the runtime's rich text into
 * Qt's. The host test drives one scene first through GameHost and then through GameWidget. Qt
 * events are sent straight to the widget, and the scene's input is read after the next Tick.
 * TestApp has to run before a widget is made, because Qt needs its application object first.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include "QtTestApp.h"
#include "platform/qt/GameHost.h"
#include "platform/qt/RichText.h"
#include "runtime/Input.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"

namespace {
QString SpritesDir() { return QString(CHESSPUZZLE_ASSETS_DIR) + "/sprites"; }
}  // namespace

namespace {

TEST(GameHost, LetterboxesToThePortraitAspect) {
    // The aspect is 540 / 960 = 0.5625. At full height the picture is 960 * 0.5625 = 540 wide,
    // which leaves (1000 - 540) / 2 = 230 on each side. The tall case keeps the width, is 960 high
    // and leaves (1200 - 960) / 2 = 120 above.
    QRectF wide = PlatformQt::FitAspect(QRectF(0, 0, 1000, 960), 540.0 / 960.0);
    EXPECT_DOUBLE_EQ(wide.height(), 960);
    EXPECT_DOUBLE_EQ(wide.width(), 540);
    EXPECT_DOUBLE_EQ(wide.x(), 230);
    QRectF tall = PlatformQt::FitAspect(QRectF(0, 0, 540, 1200), 540.0 / 960.0);
    EXPECT_DOUBLE_EQ(tall.width(), 540);
    EXPECT_DOUBLE_EQ(tall.y(), 120);
}

TEST(GameHost, HeadlessLoopTicksTheSceneAndMouseInputLandsInViewportPixels) {
    TestApp();
    Runtime::ManualClock clock;
    Runtime::Scene scene(clock.AsClock());
    PlatformQt::Renderer renderer(SpritesDir());
    PlatformQt::GameHost::Options options;
    // The clock moves only here, by a sixtieth of a second per frame, so 30 frames give 0.5
    // seconds however fast the machine is.
    options.beforeTick = [&] { clock.Advance(1.0 / 60.0); };
    PlatformQt::GameHost host(scene, renderer, options);
    QImage frame = host.RunHeadless(30);
    EXPECT_EQ(host.FrameCount(), 30);
    EXPECT_EQ(scene.GetTime().FrameCount(), 30);
    EXPECT_NEAR(scene.GetTime().TimeSinceStart(), 0.5, 1e-6);
    EXPECT_EQ(frame.size(), QSize(540, 960));
    EXPECT_EQ(scene.ScreenSize().x, 540);

    // A window wider than the game: the game sits in the middle, and a click is measured from
    // the game's own corner.
    PlatformQt::GameWidget widget(scene, renderer, 540.0 / 960.0);
    widget.resize(1000, 960);
    // The picture starts at x = 230 in this window, so a press at 330 must arrive as 330 - 230 =
    // 100; y has no offset.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(330, 100), QPointF(330, 100), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    scene.Tick();
    EXPECT_TRUE(scene.GetInput().PrimaryDown());
    EXPECT_FLOAT_EQ(scene.GetInput().PointerPosition().x, 100);
    EXPECT_FLOAT_EQ(scene.GetInput().PointerPosition().y, 100);
    // The release gets a Tick of its own, apart from the press, so that down and up are each seen
    // in their own frame.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(330, 100), QPointF(330, 100), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
    scene.Tick();
    EXPECT_TRUE(scene.GetInput().PrimaryUp());
    EXPECT_FALSE(scene.GetInput().PrimaryHeld());

    // Typed text goes to the scene as text; editing keys as keys, not as control characters.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // This event carries both a key and a control character as text. The character must not reach
    // TypedText, while the key must still count as pressed.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b");
    // Has no known key code, so its text alone must be enough. It is one character but two bytes
    // in UTF-8.
    QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xC3\xBC"));
    QApplication::sendEvent(&widget, &letter);
    QApplication::sendEvent(&widget, &backspace);
    QApplication::sendEvent(&widget, &umlaut);
    scene.Tick();
    EXPECT_EQ(scene.GetInput().TypedText(), "a\xC3\xBC");
    EXPECT_TRUE(scene.GetInput().KeyPressed(Runtime::Key::Backspace));
}

}  // namespace

namespace {

TEST(RichText, RunsBecomeQtRichTextAndTheirTextIsEscaped) {
    PlatformQt::RichTextOptions options;
    // Relative sizes and sprites are measured from this: 150% of 40 is 60px and a sprite is 40 by
    // 40, while size=20 is taken as pixels. In the colour case the alpha 80 is hexadecimal, 128 /
    // 255 = 0.502.
    options.basePixelSize = 40;
    // An empty result means that there is no such sprite; the tag then leaves just a space and no
    // image.
    options.spriteResource = [](const QString& name) { return name == "coin" ? QString("sprite:coin") : QString(); };
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain & simple", "plain &amp; simple"},
        {"<b>bold</b> <i>it</i>", "<span style=\"font-weight:bold;\">bold</span> <span style=\"font-style:italic;\">it</span>"},
        {"<color=#ff0000>red</color>", "<span style=\"color:#ff0000;\">red</span>"},
        {"<color=#ff000080>half</color>", "<span style=\"color:rgba(255,0,0,0.502);\">half</span>"},
        {"<size=150%>big</size>", "<span style=\"font-size:60px;\">big</span>"},
        {"<size=20>small</size>", "<span style=\"font-size:20px;\">small</span>"},
        {"<link=\"withdraw\">here</link>", "<a href=\"withdraw\">here</a>"},
        {"<sprite=coin> 5", "<img src=\"sprite:coin\" width=\"40\" height=\"40\" style=\"vertical-align:middle\"/> 5"},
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
