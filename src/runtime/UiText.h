#pragma once
// A label and the alignment of text and layouts.
#include <string>

#include "runtime/Hub.h"
#include "runtime/UiGraphic.h"

namespace Runtime {

enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// A label. With rich text on, the string may hold <b>, <i>, <color=#RRGGBB>, <size=50%>,
// <link="id">, <sprite=N> tags (see RichText.h). Does not catch the pointer unless asked to
// (it needs to for its links).
class Text : public Graphic {
public:
    Text() { _raycastTarget = false; }
    explicit Text(std::string text) : Text() { _text = std::move(text); }

    const std::string& GetText() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    float FontSize() const { return _fontSize; }
    void SetFontSize(float size) { _fontSize = size; }
    TextAlign Alignment() const { return _align; }
    void SetAlignment(TextAlign align) { _align = align; }
    bool Wrap() const { return _wrap; }
    void SetWrap(bool wrap) { _wrap = wrap; }
    bool RichText() const { return _richText; }
    void SetRichText(bool on) { _richText = on; }
    bool Bold() const { return _bold; }
    void SetBold(bool on) { _bold = on; }
    const std::string& Font() const { return _font; }
    void SetFont(std::string font) { _font = std::move(font); }

    // Raised with the link id when a click lands on a <link> of this text.
    Signal<const std::string&> onLinkClicked{"Text.onLinkClicked", false};

private:
    std::string _text;
    float _fontSize = 40;
    TextAlign _align = TextAlign::MiddleCenter;
    bool _wrap = true;
    bool _richText = true;
    bool _bold = false;
    std::string _font;
};

}  // namespace Runtime
