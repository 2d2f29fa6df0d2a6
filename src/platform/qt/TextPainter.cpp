/*
 * Builds a QTextDocument from a TextSpec and uses it to paint, measure and find links. Paint and
 * LinkAt share documents cached per text source through Prepare, which rebuilds one when its key,
 * width or colour changes. Measure sets up a throwaway document with the same Configure, so it
 * leaves the cache alone. Paint and LinkAt mark the layouts they touch, and EndFrame drops the
 * unmarked ones, so it belongs after a frame's last text.
 */
#include "platform/qt/TextPainter.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextFrame>
#include <QTextOption>

#include "platform/qt/RichText.h"
#include "platform/qt/SpriteLibrary.h"
#include "runtime/DrawList.h"
#include "runtime/Ui.h"

namespace PlatformQt {

namespace {

bool IsLeft(Runtime::TextAlign a) {
    return a == Runtime::TextAlign::UpperLeft || a == Runtime::TextAlign::MiddleLeft ||
           a == Runtime::TextAlign::LowerLeft;
}
bool IsRight(Runtime::TextAlign a) {
    return a == Runtime::TextAlign::UpperRight || a == Runtime::TextAlign::MiddleRight ||
           a == Runtime::TextAlign::LowerRight;
}
bool IsUpper(Runtime::TextAlign a) {
    return a == Runtime::TextAlign::UpperLeft || a == Runtime::TextAlign::UpperCenter ||
           a == Runtime::TextAlign::UpperRight;
}
bool IsLower(Runtime::TextAlign a) {
    return a == Runtime::TextAlign::LowerLeft || a == Runtime::TextAlign::LowerCenter ||
           a == Runtime::TextAlign::LowerRight;
}

}  // namespace

// The values are matched to TextSpec's fields by position, here and in the overload below, so a
// change to the field order must be made in both.
TextSpec TextSpec::From(const Runtime::Text& text) {
    return {&text,       text.GetText(), text.RichText(), text.FontSize(), text.Alignment(),
            text.Wrap(), text.Bold(),    text.Font()};
}

TextSpec TextSpec::From(const Runtime::DrawCommand& c) {
    return {c.source, c.text, c.richText, c.fontSize, c.align, c.wrap, c.bold, c.font};
}

// The order matters: Qt applies the default style sheet while it reads the HTML, so the sheet must
// be set before setHtml. A width of 0 or less means no limit.
void TextPainter::Configure(QTextDocument& doc, const TextSpec& text, double width, const QColor& colour) {
    QFont font(text.font.empty() ? QString("DejaVu Sans") : QString::fromStdString(text.font));
    font.setPixelSize(std::max(1, static_cast<int>(text.fontSize + 0.5f)));
    font.setBold(text.bold);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    QTextOption option;
    Qt::Alignment h = IsLeft(text.align)    ? Qt::AlignLeft
                      : IsRight(text.align) ? Qt::AlignRight
                                            : Qt::AlignHCenter;
    option.setAlignment(h);
    option.setWrapMode(text.wrap && width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                              : QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    doc.setDefaultStyleSheet(QString("a { color: %1; text-decoration: underline; }").arg(colour.name()));
    QString body;
    if (text.richText) {
        RichTextOptions options;
        options.basePixelSize = text.fontSize;
        options.spriteResource = [this, &doc, &text](const QString& name) -> QString {
            std::string key = name.toStdString();
            if (!_sprites.Has(key)) return {};
            // The raster has twice the font size, while the HTML gives the size shown: at font
            // size 40 an 80-pixel image is displayed at 40. The size is in the cache key, so each
            // size gets its own copy.
            int px = std::max(8, static_cast<int>(text.fontSize * 2));
            QImage& image = _inlineSprites[key + "@" + std::to_string(px)];
            if (image.isNull()) {
                image = QImage(px, px, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter p(&image);
                _sprites.Draw(p, key, QRectF(0, 0, px, px), Qt::white);
            }
            QString url = "sprite:" + name;
            // Resources belong to one document, so the image must be registered in every new one,
            // even when it comes from the cache.
            doc.addResource(QTextDocument::ImageResource, QUrl(url), image);
            return url;
        };
        body = RichTextToHtml(text.text, options);
    } else {
        body = PlainTextToHtml(text.text);
    }
    doc.setHtml(QString("<span style=\"color:%1\">%2</span>").arg(colour.name(QColor::HexArgb), body));
    doc.setTextWidth(text.wrap && width > 0 ? width : -1);
    if (!(text.wrap && width > 0) && width > 0) {
        // Unwrapped text is still aligned within its rectangle.
        doc.setTextWidth(std::max(width, doc.idealWidth()));
    }
}

TextPainter::Layout& TextPainter::Prepare(const TextSpec& text, double width, const QColor& colour) {
    // A source seen for the first time gets an empty entry, whose null document forces the build
    // below.
    Layout& layout = _layouts[text.source];
    layout.used = true;
    // Everything that changes the layout is part of the key.
    QString key = QString::fromStdString(text.text) + QChar(0) + QString::fromStdString(text.font) +
                  QString("|%1|%2|%3|%4|%5")
                      .arg(text.bold)
                      .arg(static_cast<int>(text.align))
                      .arg(text.wrap)
                      .arg(text.richText)
                      .arg(text.fontSize);
    // The colour counts too, because it is written into the document's HTML.
    if (!layout.doc || layout.key != key || layout.width != width || layout.colour != colour.rgba()) {
        layout.doc = std::make_unique<QTextDocument>();
        Configure(*layout.doc, text, width, colour);
        layout.key = key;
        layout.width = width;
        layout.colour = colour.rgba();
    }
    return layout;
}

// The document already aligns its lines within its own width, so x moves only when it is wider
// than the rectangle, with half a unit of tolerance. A centred 260-wide document on a 200-wide
// rectangle starts 30 to its left.
QPointF TextPainter::Origin(const TextSpec& text, const QRectF& rect, const QSizeF& docSize) {
    double y = rect.top();
    if (IsLower(text.align)) {
        y = rect.bottom() - docSize.height();
    } else if (!IsUpper(text.align)) {
        y = rect.center().y() - docSize.height() / 2;
    }
    double x = rect.left();
    if (docSize.width() > rect.width() + 0.5) {
        if (IsRight(text.align)) {
            x = rect.right() - docSize.width();
        } else if (!IsLeft(text.align)) {
            x = rect.center().x() - docSize.width() / 2;
        }
    }
    return {x, y};
}

void TextPainter::Paint(QPainter& painter, const TextSpec& text, const QRectF& rect, const QColor& colour) {
    // This returns before Prepare, so a text that turns empty or transparent is not marked, and
    // its old layout can go at the next EndFrame.
    if (text.text.empty() || colour.alpha() == 0) return;
    Layout& layout = Prepare(text, rect.width(), colour);
    QSizeF size = layout.doc->size();
    painter.save();
    painter.translate(Origin(text, rect, size));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, colour);
    layout.doc->documentLayout()->draw(&painter, context);
    painter.restore();
}

Runtime::Vec2 TextPainter::Measure(const TextSpec& text, float maxWidth) {
    QTextDocument doc;
    // Black is arbitrary here, as colour does not affect size.
    Configure(doc, text, maxWidth > 0 ? maxWidth : -1, Qt::black);
    if (maxWidth > 0 && text.wrap) {
        doc.setTextWidth(maxWidth);
        // Reports the width the lines really take: 220 if the longest wrapped line is 220 within a
        // limit of 300.
        double ideal = doc.idealWidth();
        return {static_cast<float>(std::min<double>(ideal, maxWidth)),
                static_cast<float>(doc.size().height())};
    }
    // Undoes the width that Configure gives unwrapped text when there is a limit.
    doc.setTextWidth(-1);
    return {static_cast<float>(doc.idealWidth()), static_cast<float>(doc.size().height())};
}

std::string TextPainter::LinkAt(const TextSpec& text, const QRectF& rect, QPointF point) {
    auto known = _layouts.find(text.source);
    // Reuses the colour of the last layout, so that a look-up does not rebuild the document just
    // because it has no colour to pass.
    QColor colour = known != _layouts.end() ? QColor::fromRgba(known->second.colour) : QColor(Qt::black);
    Layout& layout = Prepare(text, rect.width(), colour);
    QPointF origin = Origin(text, rect, layout.doc->size());
    // Subtracting the origin takes the point into the document's coordinates. A point outside any
    // anchor gives an empty string.
    return layout.doc->documentLayout()->anchorAt(point - origin).toStdString();
}

void TextPainter::EndFrame() {
    for (auto it = _layouts.begin(); it != _layouts.end();) {
        // Sources are raw pointers used as keys, so entries for texts no longer painted must not
        // linger. Clearing the flag on the others makes them earn their place again in the next
        // frame.
        if (!it->second.used) {
            it = _layouts.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
    // Documents hold their own QImage handles, so clearing this cache does not take images from
    // layouts that are still in use.
    if (_inlineSprites.size() > 128) _inlineSprites.clear();
}

}  // namespace PlatformQt
