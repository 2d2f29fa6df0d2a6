/*
 * Turns tagged text into a flat list of runs, each with its full style. ParseRichText scans once,
 * gathering plain characters in a pending string and keeping a stack of styles whose top applies
 * to them. A recognised tag flushes the pending text and then pushes or pops a style, so each
 * stretch gets the style it was typed under. What is not recognised falls back into the text.
 * StripRichText is built on the same parser, so both agree on what counts as a tag.
 */
#include "runtime/RichText.h"

#include <cctype>
#include <cstdlib>

namespace Runtime {

namespace {

// The complete style at one nesting depth, not just what the last tag changed, so closing a tag
// needs no more than a pop.
struct Style {
    bool bold = false;
    bool italic = false;
    std::optional<Color> color;
    float sizeScale = 1;
    std::optional<float> sizeAbsolute;
    std::string link;
};

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast matters because tolower is undefined for negative char values, which UTF-8 bytes
    // can be.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips one pair of matching quotes; a lone or mismatched quote stays part of the value.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

// The number must take up the whole string: "12" is read, "12px" is refused because strtof stops
// at the 'p'.
std::optional<float> ParseNumber(std::string_view v) {
    std::string s(v);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    float f = std::strtof(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return f;
}

}  // namespace

std::optional<Color> ParseColor(std::string_view value) {
    value = Unquote(value);
    std::string v = Lower(value);
    if (v == "white") return Color::White();
    if (v == "black") return Color::Black();
    if (v == "red") return Color::Red();
    if (v == "green") return Color{0, 1, 0, 1};
    if (v == "blue") return Color{0, 0, 1, 1};
    if (v == "yellow") return Color{1, 0.92f, 0.016f, 1};
    if (v == "orange") return Color{1, 0.65f, 0, 1};
    if (v == "grey" || v == "gray") return Color{0.5f, 0.5f, 0.5f, 1};
    // A tag's colour is a name or starts with '#'.
    if (v.empty() || v[0] != '#') return std::nullopt;
    return Color::FromHexText(v);
}

std::vector<TextRun> ParseRichText(std::string_view text) {
    std::vector<TextRun> runs;
    // Holds one entry more than the list of open tags. The plain base style is never popped, so
    // back() is valid throughout.
    std::vector<Style> stack{Style{}};
    std::vector<std::string> open;  // names of open tags, to match closers
    std::string pending;

    // Emits the pending text in the style on top of the stack, so it has to run before that stack
    // changes. Text equal in style to the last run is joined to it: "a<b></b>b" gives the single
    // run "ab". Sprite runs are not extended.
    auto flush = [&] {
        if (pending.empty()) return;
        const Style& s = stack.back();
        TextRun run{pending, s.bold, s.italic, s.color, s.sizeScale, s.sizeAbsolute, s.link, {}};
        if (!runs.empty()) {
            TextRun& last = runs.back();
            if (last.sprite.empty() && last.bold == run.bold && last.italic == run.italic && last.color == run.color &&
                last.sizeScale == run.sizeScale && last.sizeAbsolute == run.sizeAbsolute && last.link == run.link) {
                last.text += pending;
                pending.clear();
                return;
            }
        }
        runs.push_back(std::move(run));
        pending.clear();
    };

    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            pending += text[i++];
            continue;
        }
        std::size_t close = text.find('>', i + 1);
        // No '>' is left, so no further tag is possible and the rest is plain text.
        if (close == std::string_view::npos) {
            pending += text.substr(i);
            break;
        }
        std::string_view body = text.substr(i + 1, close - i - 1);
        bool handled = false;
        if (!body.empty() && body[0] == '/') {
            std::string name = Lower(body.substr(1));
            // Only the innermost open tag can be closed, in any letter case. In "<b><i>x</b>" the
            // closer does not match "i" and stays in the text.
            if (!open.empty() && open.back() == name) {
                flush();
                open.pop_back();
                stack.pop_back();
                handled = true;
            }
        } else {
            std::string_view nameView = body, value;
            if (auto eq = body.find('='); eq != std::string_view::npos) {
                nameView = body.substr(0, eq);
                value = body.substr(eq + 1);
            } else if (auto sp = body.find(' '); sp != std::string_view::npos) {
                nameView = body.substr(0, sp);
                value = body.substr(sp + 1);
            }
            std::string name = Lower(nameView);
            // Starts from the enclosing style, so nested tags add to it.
            Style next = stack.back();
            bool push = true;
            if (name == "b" && value.empty()) {
                next.bold = true;
                handled = true;
            } else if (name == "i" && value.empty()) {
                next.italic = true;
                handled = true;
            } else if (name == "color") {
                if (auto c = ParseColor(value)) {
                    next.color = c;
                    handled = true;
                }
            } else if (name == "size") {
                std::string_view v = Unquote(value);
                if (!v.empty() && v.back() == '%') {
                    if (auto n = ParseNumber(v.substr(0, v.size() - 1)); n && *n >= 0) {
                        // Nested percentages multiply: 50% inside 50% gives 0.25. Inside an
                        // absolute size they scale it, as the absolute value is inherited.
                        next.sizeScale = stack.back().sizeScale * *n / 100.0f;
                        handled = true;
                    }
                } else if (auto n = ParseNumber(v); n && *n >= 0) {
                    next.sizeAbsolute = *n;
                    // An absolute size starts afresh, so an enclosing percentage does not apply to
                    // it.
                    next.sizeScale = 1;
                    handled = true;
                }
            } else if (name == "link") {
                std::string_view v = Unquote(value);
                if (!v.empty()) {
                    next.link = std::string(v);
                    handled = true;
                }
            } else if (name == "sprite") {
                std::string_view v = value;
                if (v.substr(0, 5) == "name=") v = v.substr(5);
                v = Unquote(v);
                if (!v.empty()) {
                    // Text before the sprite must come out first to keep the order. The sprite
                    // takes the current style but opens no level, since it has no closer.
                    flush();
                    const Style& s = stack.back();
                    runs.push_back(TextRun{{}, s.bold, s.italic, s.color, s.sizeScale, s.sizeAbsolute, s.link, std::string(v)});
                    handled = true;
                    push = false;
                }
            }
            if (handled && push) {
                flush();
                stack.push_back(next);
                open.push_back(name);
            }
        }
        if (handled) {
            i = close + 1;
        } else {
            // Gives up only the '<' and scans on from the next character, so in "<<b>x</b>" the
            // first '<' is text and "<b>" still works.
            pending += '<';
            ++i;
        }
    }
    // Emits the tail. Tags left open simply apply up to the end of the text.
    flush();
    return runs;
}

std::string StripRichText(std::string_view text) {
    std::string out;
    for (const TextRun& run : ParseRichText(text)) out += run.text;
    return out;
}

std::string EscapeRichText(std::string_view text) {
    // A zero-width space after '<' keeps any tag from being recognised.
    std::string out;
    // "<b>" then has a body starting with the zero-width space, which matches no tag name and no
    // '/'. The extra character stays in the shown text.
    for (char c : text) {
        out += c;
        if (c == '<') out += "\xE2\x80\x8B";
    }
    return out;
}

}  // namespace Runtime
