#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <vector>

#include "platform/QtTestApp.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/SpriteLibrary.h"

namespace {

using PlatformQt::SpriteLibrary;

double Luminance(QRgb p) {
    return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
}

// Share of the opaque pixels whose luminance passes `test`, and how many pixels are opaque.
template <class Test>
double OpaqueShare(const QImage& image, Test test, int* opaque) {
    int passing = 0;
    *opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = image.pixel(x, y);
            if (qAlpha(p) < 250) continue;
            ++*opaque;
            if (test(Luminance(p))) ++passing;
        }
    }
    return *opaque ? static_cast<double>(passing) / *opaque : 0;
}

QImage DrawSprite(SpriteLibrary& library, const std::string& name, QColor tint = Qt::white, int size = 96) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_TRUE(library.Draw(painter, name, QRectF(0, 0, size, size), tint)) << name;
    return image;
}

TEST(SpriteLibrary, PiecesAreFilledGlyphsThatReadAsTheirColour) {
    TestApp();
    SpriteLibrary library(SpritesDir());
    for (const char* kind : {"king", "queen", "rook", "bishop", "knight", "pawn"}) {
        SCOPED_TRACE(kind);
        int whiteOpaque = 0, blackOpaque = 0;
        double white = OpaqueShare(
            DrawSprite(library, std::string("piece_white_") + kind), [](double l) { return l > 220; },
            &whiteOpaque);
        double black = OpaqueShare(
            DrawSprite(library, std::string("piece_black_") + kind), [](double l) { return l < 60; },
            &blackOpaque);
        // Filled shapes, not hairline outlines: a fifth of the box is covered...
        EXPECT_GT(whiteOpaque, 96 * 96 / 5);
        EXPECT_GT(blackOpaque, 96 * 96 / 5);
        // ...and most of the shape is in the piece's own colour, the outline being thin.
        EXPECT_GT(white, 0.5);
        EXPECT_GT(black, 0.5);
    }
}

TEST(SpriteLibrary, SvgArtIsTintedAndUnknownNamesDrawNothing) {
    TestApp();
    std::vector<std::string> errors;
    SpriteLibrary library(SpritesDir(), [&](const std::string& e) { errors.push_back(e); });
    QImage red = DrawSprite(library, "white", QColor(255, 0, 0));
    EXPECT_EQ(red.pixel(48, 48), qRgba(255, 0, 0, 255));
    QImage faded = DrawSprite(library, "white", QColor(255, 255, 255, 128));
    EXPECT_NEAR(qAlpha(faded.pixel(48, 48)), 128, 2);

    QImage square = DrawSprite(library, "square_dark");
    EXPECT_LT(Luminance(square.pixel(10, 10)), Luminance(DrawSprite(library, "square_light").pixel(10, 10)));

    QImage image(8, 8, QImage::Format_ARGB32);
    QPainter painter(&image);
    for (const char* bad : {"no_such_sprite", "../sprites/white", "piece_white_emperor", ""}) {
        EXPECT_FALSE(library.Draw(painter, bad, QRectF(0, 0, 8, 8), Qt::white)) << bad;
    }
    EXPECT_FALSE(library.Has("no_such_sprite"));
    EXPECT_EQ(errors.size(), 4u);  // once per name, not per draw
}

// The interface icons: white shapes (so an element's colour tints them) that fill a fair part of
// their square and keep a margin, as a glyph of a font would; the sheet is left in the build
// folder (icons.png) to look at.
TEST(SpriteLibrary, IconsAreTintableShapesWithAMargin) {
    TestApp();
    SpriteLibrary library(SpritesDir());
    const std::vector<std::string> icons = {"icon_gear", "icon_info",    "icon_coin",
                                            "icon_undo", "icon_restart", "icon_levels",
                                            "icon_home", "icon_close",   "icon_lock"};
    QImage sheet(96 * static_cast<int>(icons.size()), 96, QImage::Format_ARGB32);
    sheet.fill(QColor(0x17, 0x21, 0x2b));
    QPainter sheetPainter(&sheet);
    for (size_t i = 0; i < icons.size(); ++i) {
        SCOPED_TRACE(icons[i]);
        ASSERT_TRUE(library.Has(icons[i]));
        QImage icon = DrawSprite(library, icons[i]);
        int opaque = 0;
        // Every inked pixel is white (the art carries no colour of its own)...
        EXPECT_GT(OpaqueShare(
                      icon, [](double l) { return l > 250; }, &opaque),
                  0.99);
        // ...the shape is a solid mark, not a hairline, and does not fill the whole square...
        EXPECT_GT(opaque, 96 * 96 / 8);
        EXPECT_LT(opaque, 96 * 96 * 3 / 4);
        // ...and the outermost rows and columns stay clear, so icons never touch their button.
        for (int k = 0; k < 96; ++k)
            for (QPoint p : {QPoint(k, 0), QPoint(k, 95), QPoint(0, k), QPoint(95, k)})
                ASSERT_LT(qAlpha(icon.pixel(p)), 8) << p.x() << "," << p.y();
        QImage tinted = DrawSprite(library, icons[i], QColor(0xf2, 0xc1, 0x4e));
        sheetPainter.drawImage(static_cast<int>(i) * 96, 0, tinted);
    }
    sheetPainter.end();
    sheet.save(QString(CHESSPUZZLE_BUILD_DIR) + "/icons.png");
}

TEST(QtBrowser, OpensOnlyWebAndMailAddresses) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com/withdraw?x=1", true},
        {"http://example.com", true},
        {"mailto:help@example.com", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"", false},
        {"smb://host/share", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PlatformQt::QtBrowser::IsAllowed(c.url), c.allowed) << c.url;
}

}  // namespace
