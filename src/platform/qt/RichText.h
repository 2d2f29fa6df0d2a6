#pragma once
// The runtime's rich text (its tags are parsed by the runtime) in Qt's rich-text form: one
// span per run with its weight, style, colour and size, links as anchors, inline sprites as
// images. Run texts are escaped, so text from a server cannot bring markup of its own.
#include <QString>

#include <functional>
#include <string_view>

namespace PlatformQt {

struct RichTextOptions {
    double basePixelSize = 32;  // the element's font size, in painter pixels
    // The resource name an inline sprite gets (the text painter registers the image under it);
    // empty when the sprite has no art.
    std::function<QString(const QString& spriteName)> spriteResource;
};

QString RichTextToHtml(std::string_view text, const RichTextOptions& options);

// Plain text as Qt rich text: escaped, line breaks kept.
QString PlainTextToHtml(std::string_view text);

}  // namespace PlatformQt
