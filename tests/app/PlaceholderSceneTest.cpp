#include "app/support/PlaceholderScene.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "platform/QtTestApp.h"
#include "platform/qt/GameHost.h"
#include "runtime/Input.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"
#include "runtime/Ui.h"
#include "runtime/World.h"

namespace {

// The placeholder scene driven headless with a 60 Hz stepped clock.
class PlaceholderTest : public ::testing::Test {
protected:
    PlaceholderTest()
        : _scene(_clock.AsClock()),
          _placeholder((TestApp(), _scene),
                       R"({"placeholder": {"buttonText": "Play", "clickedText": "Clicked {0} times",
                                                  "background": "#102030", "buttonColour": "#208040"}})"),
          _renderer(QString(CHESSPUZZLE_ASSETS_DIR) + "/sprites"),
          _host(_scene, _renderer, Options()) {}

    PlatformQt::GameHost::Options Options() {
        PlatformQt::GameHost::Options options;
        options.beforeTick = [this] { _clock.Advance(1.0 / 60.0); };
        return options;
    }

    QPoint WorldPixel(Runtime::SpriteRenderer* renderer) {
        Runtime::Vec2 p = _placeholder.GetCamera()->WorldToScreen(renderer->GetTransform().Position());
        return {static_cast<int>(p.x), static_cast<int>(p.y)};
    }

    // Share of the pixels of a square's 60 x 60 screen box (one world unit) that pass `test`.
    template <class Test>
    double Share(const QImage& frame, Runtime::SpriteRenderer* square, Test test) {
        QPoint centre = WorldPixel(square);
        int passing = 0, total = 0;
        for (int y = centre.y() - 27; y < centre.y() + 27; ++y) {
            for (int x = centre.x() - 27; x < centre.x() + 27; ++x, ++total)
                passing += test(frame.pixelColor(x, y)) ? 1 : 0;
        }
        return static_cast<double>(passing) / total;
    }

    Runtime::Rect ButtonBounds() {
        return _placeholder.GetButton()->GetComponent<Runtime::UiRect>()->ScreenBounds();
    }

    // Pixels inside the button's rectangle that are close to the label colour (white).
    int LabelPixels(const QImage& frame) {
        Runtime::Rect b = ButtonBounds();
        int count = 0;
        for (int y = static_cast<int>(b.y) + 4; y < static_cast<int>(b.YMax()) - 4; ++y) {
            for (int x = static_cast<int>(b.x) + 4; x < static_cast<int>(b.XMax()) - 4; ++x) {
                QColor c = frame.pixelColor(x, y);
                if (c.red() > 220 && c.green() > 220 && c.blue() > 220) ++count;
            }
        }
        return count;
    }

    void ClickAt(Runtime::Vec2 screen) {
        _scene.GetInput().SetPointer(screen, true, false);
        _host.RunHeadless(1);
        _scene.GetInput().SetPointer(screen, false, false);
        _host.RunHeadless(1);
    }

    Runtime::ManualClock _clock;
    Runtime::Scene _scene;
    TestSupport::PlaceholderScene _placeholder;
    PlatformQt::Renderer _renderer;
    PlatformQt::GameHost _host;
};

TEST_F(PlaceholderTest, BoardAndPiecesArePaintedWhereTheCameraPutsThem) {
    QImage frame = _host.RunHeadless(5);
    frame.save(QString(CHESSPUZZLE_BUILD_DIR) + "/app_placeholder.png");
    ASSERT_EQ(frame.size(), QSize(540, 960));

    // The start position: a white king on e1 (square 4), a black king on e8 (60), e4 (28) empty.
    EXPECT_EQ(_placeholder.PieceRenderer(4)->Sprite(), "piece_white_king");
    EXPECT_EQ(_placeholder.PieceRenderer(60)->Sprite(), "piece_black_king");
    EXPECT_EQ(_placeholder.PieceRenderer(28)->Sprite(), "");
    int pieces = 0;
    for (int s = 0; s < 64; ++s) pieces += _placeholder.PieceRenderer(s)->Sprite().empty() ? 0 : 1;
    EXPECT_EQ(pieces, 32);

    // The kings' bodies: a white king fills its square with near-white that no square art has,
    // a black king with near-black; an empty square has neither.
    EXPECT_GT(Share(frame, _placeholder.SquareRenderer(4), [](QColor c) { return c.lightness() > 235; }),
              0.15);
    EXPECT_GT(Share(frame, _placeholder.SquareRenderer(60), [](QColor c) { return c.lightness() < 50; }),
              0.15);
    EXPECT_EQ(Share(frame, _placeholder.SquareRenderer(28),
                    [](QColor c) { return c.lightness() > 235 || c.lightness() < 50; }),
              0.0);

    // Empty squares show their art: e4 is light, d4 dark (a1 is dark), both opaque board colours.
    QColor e4 = frame.pixelColor(WorldPixel(_placeholder.SquareRenderer(28)));
    QColor d4 = frame.pixelColor(WorldPixel(_placeholder.SquareRenderer(27)));
    EXPECT_GT(e4.lightness(), d4.lightness() + 40);
    // The background is the camera's colour from the scene values.
    EXPECT_EQ(frame.pixelColor(5, 5), QColor("#102030"));
}

TEST_F(PlaceholderTest, ButtonShowsItsLabelAndReactsToAClick) {
    QImage before = _host.RunHeadless(5);
    Runtime::Rect b = ButtonBounds();
    ASSERT_GT(b.width, 100);
    // The button's colour around the label, and the label's white text inside it.
    QColor edge = before.pixelColor(static_cast<int>(b.x + 20), static_cast<int>(b.Center().y));
    EXPECT_EQ(edge, QColor("#208040"));
    int labelBefore = LabelPixels(before);
    EXPECT_GT(labelBefore, 200);

    // A click beside the button does nothing; a click on it counts and changes the label.
    ClickAt({b.x - 30, b.Center().y});
    EXPECT_EQ(_placeholder.Clicks(), 0);
    ClickAt(b.Center());
    EXPECT_EQ(_placeholder.Clicks(), 1);
    EXPECT_EQ(_placeholder.ButtonLabel()->GetText(), "Clicked 1 times");
    QImage after = _host.RunHeadless(1);
    after.save(QString(CHESSPUZZLE_BUILD_DIR) + "/app_placeholder_clicked.png");
    // "Clicked 1 times" is longer than "Play": more label pixels.
    EXPECT_GT(LabelPixels(after), labelBefore * 2);
}

}  // namespace
