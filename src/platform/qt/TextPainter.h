#pragma once
// Lays out and paints the UI's rich text with Qt's rich text, and answers the runtime's text
// measuring and link look-up from the same layout, so what is measured is what is painted.
#include <QImage>
#include <QString>
#include <QTextDocument>

#include <map>
#include <memory>
#include <string>

#include "runtime/Math.h"
#include "runtime/Ui.h"

class QPainter;

namespace Runtime {
struct DrawCommand;
}

namespace PlatformQt {

class SpriteLibrary;

// What the layout of one text depends on.
struct TextSpec {
    const void* source = nullptr;  // the text component (layouts are cached per component)
    std::string text;
    bool richText = true;
    float fontSize = 40;
    Runtime::TextAlign align = Runtime::TextAlign::MiddleCenter;
    bool wrap = true;
    bool bold = false;
    std::string font;

    static TextSpec From(const Runtime::Text& text);
    static TextSpec From(const Runtime::DrawCommand& command);
};

class TextPainter {
public:
    explicit TextPainter(SpriteLibrary& sprites) : _sprites(sprites) {}

    // Paints the text into `rect`; the painter is in the element's own space, y down, one unit
    // per canvas unit (font sizes are in those units).
    void Paint(QPainter& painter, const TextSpec& text, const QRectF& rect, const QColor& colour);

    // The size the text needs, in its own units, within maxWidth (<= 0: no limit).
    Runtime::Vec2 Measure(const TextSpec& text, float maxWidth);

    // The link id at a point of the element's rectangle (same space as Paint), "" if none.
    std::string LinkAt(const TextSpec& text, const QRectF& rect, QPointF point);

    // Forgets cached layouts not used since the last call (called once per frame).
    void EndFrame();

private:
    struct Layout {
        std::unique_ptr<QTextDocument> doc;
        QString key;
        double width = -1;
        QRgb colour = 0;
        bool used = false;
    };

    Layout& Prepare(const TextSpec& text, double width, const QColor& colour);
    static QPointF Origin(const TextSpec& text, const QRectF& rect, const QSizeF& docSize);
    void Configure(QTextDocument& doc, const TextSpec& text, double width, const QColor& colour);

    SpriteLibrary& _sprites;
    std::map<const void*, Layout> _layouts;
    std::map<std::string, QImage> _inlineSprites;
};

}  // namespace PlatformQt
