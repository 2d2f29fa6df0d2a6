#pragma once
// The rich-text tags of Text: <b>, <i>, <color=#RRGGBB[AA]> or <color=name>, <size=N%> (relative)
// or <size=N> (absolute), <link="id"> or <link=id>, <sprite=N> or <sprite name="x"> (inline
// sprite), each closed by </tag> (sprite needs none). A tag that is not one of these, or is
// malformed, stays in the text as typed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Math.h"

namespace Runtime {

struct TextRun {
    std::string text;              // empty for an inline sprite
    bool bold = false;
    bool italic = false;
    std::optional<Color> color;    // none: the text component's colour
    float sizeScale = 1;           // relative to the component's font size
    std::optional<float> sizeAbsolute;
    std::string link;              // link id, empty outside links
    std::string sprite;            // inline sprite index or name
    bool operator==(const TextRun&) const = default;
};

std::vector<TextRun> ParseRichText(std::string_view text);
// The text without its tags (inline sprites dropped).
std::string StripRichText(std::string_view text);
// Makes user-supplied text show as typed inside rich text (tags become inert).
std::string EscapeRichText(std::string_view text);
std::optional<Color> ParseColor(std::string_view value);

}  // namespace Runtime
