/*
 * Rewrites parsed text runs as the HTML subset that Qt's text documents read. RichTextToHtml takes
 * the runs in order and appends an image, a space or an escaped text for them, while
 * PlainTextToHtml does the escaping for both entry points. Nothing is kept between calls; sprite
 * names are resolved through the callback in the options.
 */
#include "platform/qt/RichText.h"

#include <algorithm>

#include "runtime/RichText.h"

namespace PlatformQt {

namespace {

QString CssColour(const Runtime::Color& c) {
    auto channel = [](float v) { return std::clamp(static_cast<int>(v * 255.0f + 0.5f), 0, 255); };
    // Opaque colours take the short hex form, two digits per channel: (1, 0.5, 0) gives #ff8000.
    // At alpha 0.5 the same colour gives rgba(255,128,0,0.500).
    if (c.a >= 1.0f) {
        return QString("#%1%2%3")
            .arg(channel(c.r), 2, 16, QChar('0'))
            .arg(channel(c.g), 2, 16, QChar('0'))
            .arg(channel(c.b), 2, 16, QChar('0'));
    }
    return QString("rgba(%1,%2,%3,%4)")
        .arg(channel(c.r))
        .arg(channel(c.g))
        .arg(channel(c.b))
        .arg(c.a, 0, 'f', 3);
}

}  // namespace

QString PlainTextToHtml(std::string_view text) {
    // Escaping has to come before the line breaks are replaced, or the inserted tags would be
    // escaped too and show as text.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toHtmlEscaped()
        .replace('\n', "<br/>");
}

QString RichTextToHtml(std::string_view text, const RichTextOptions& options) {
    QString out;
    for (const Runtime::TextRun& run : Runtime::ParseRichText(text)) {
        // An absolute size wins over the scale: base 32 with scale 1.5 gives 48. The result is at
        // least 1 pixel.
        double px = run.sizeAbsolute ? *run.sizeAbsolute : options.basePixelSize * run.sizeScale;
        int pixels = std::max(1, static_cast<int>(px + 0.5));
        if (!run.sprite.empty()) {
            QString name = QString::fromStdString(run.sprite);
            QString resource = options.spriteResource ? options.spriteResource(name) : QString();
            if (resource.isEmpty()) {
                out += " ";  // a sprite without art leaves a space
            } else {
                out += QString("<img src=\"%1\" width=\"%2\" height=\"%2\" style=\"vertical-align:middle\"/>")
                           .arg(resource.toHtmlEscaped())
                           .arg(pixels);
            }
            continue;
        }
        if (run.text.empty()) continue;
        QString style;
        if (run.bold) style += "font-weight:bold;";
        if (run.italic) style += "font-style:italic;";
        if (run.color) style += "color:" + CssColour(*run.color) + ";";
        // A run at the base size carries no font size and inherits the document's default font.
        if (pixels != static_cast<int>(options.basePixelSize + 0.5))
            style += QString("font-size:%1px;").arg(pixels);
        QString body = PlainTextToHtml(run.text);
        if (!style.isEmpty()) body = "<span style=\"" + style + "\">" + body + "</span>";
        if (!run.link.empty()) {
            body = "<a href=\"" + QString::fromStdString(run.link).toHtmlEscaped() + "\">" + body + "</a>";
        }
        out += body;
    }
    return out;
}

}  // namespace PlatformQt
