#include "app/drivers/Scenario.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include <re2/re2.h>

namespace App::Scenarios {

namespace {

struct Token {
    enum class Type { Word, Quoted, Regex };
    Type type = Type::Word;
    std::string text;
    bool IsWord(std::string_view w) const { return type == Type::Word && text == w; }
};

// A bad line: the message goes out with the file, the line and the step.
struct BadLine {
    std::string message;
};

// Words split at blanks; "quoted text" and /regular expression/ are one token each, with \" (or
// \/) and \\ as escapes.
std::vector<Token> Tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        Token token;
        if (c == '"' || c == '/') {
            token.type = c == '"' ? Token::Type::Quoted : Token::Type::Regex;
            const char close = c;
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == close || line[i + 1] == '\\')) {
                    // In a regular expression "\\" stays as written: it is the expression's escape.
                    if (close == '/' && line[i + 1] == '\\') token.text += '\\';
                    token.text += line[++i];
                } else if (line[i] == close) {
                    closed = true;
                    ++i;
                    break;
                } else {
                    token.text += line[i];
                }
            }
            if (!closed)
                throw BadLine{std::string(close == '"' ? "a quoted text" : "a regular expression") +
                              " is not closed (" + close + " missing)"};
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                token.text += line[i++];
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

double Number(const Token& token, const char* what) {
    std::string_view text = token.text;
    // Seconds may carry their unit: "1.5s".
    if (!text.empty() && text.back() == 's') text.remove_suffix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (token.type != Token::Type::Word || text.empty() || error != std::errc() ||
        end != text.data() + text.size() || !std::isfinite(value))
        throw BadLine{"bad number \"" + token.text + "\" (" + what + ")"};
    return value;
}

double Seconds(const Token& token) {
    const double value = Number(token, "seconds");
    if (value < 0) throw BadLine{"bad number \"" + token.text + "\" (seconds cannot be negative)"};
    return value;
}

// The tokens of one line, taken from the front.
class Line {
public:
    explicit Line(std::vector<Token> tokens) : _tokens(std::move(tokens)) {}
    bool Empty() const { return _tokens.empty(); }
    std::size_t Size() const { return _tokens.size(); }
    const Token& operator[](std::size_t i) const { return _tokens[i]; }
    const Token& Front() const { return _tokens.front(); }
    Token Take() {
        Token t = std::move(_tokens.front());
        _tokens.erase(_tokens.begin());
        return t;
    }
    bool TakeWord(std::string_view word) {
        if (_tokens.empty() || !_tokens.front().IsWord(word)) return false;
        _tokens.erase(_tokens.begin());
        return true;
    }
    // Removes "KEYWORD VALUE" from the end, when it is there.
    std::optional<Token> TakeTrailing(std::string_view keyword) {
        if (_tokens.size() < 2 || !_tokens[_tokens.size() - 2].IsWord(keyword)) return std::nullopt;
        Token value = std::move(_tokens.back());
        _tokens.pop_back();
        _tokens.pop_back();
        return value;
    }
    // Splits at the first bare KEYWORD: the tokens before it stay, the rest is returned.
    std::optional<Line> SplitAt(std::string_view keyword) {
        for (std::size_t i = 0; i < _tokens.size(); ++i) {
            if (!_tokens[i].IsWord(keyword)) continue;
            std::vector<Token> rest(_tokens.begin() + static_cast<long>(i) + 1, _tokens.end());
            _tokens.erase(_tokens.begin() + static_cast<long>(i), _tokens.end());
            return Line(std::move(rest));
        }
        return std::nullopt;
    }
    void ExpectEnd(const char* after) const {
        if (!_tokens.empty()) throw BadLine{"unexpected \"" + _tokens.front().text + "\" after " + after};
    }

private:
    std::vector<Token> _tokens;
};

ElementRef Element(const Line& line, const char* what) {
    if (line.Empty())
        throw BadLine{std::string("missing ") + what + ": its visible text in quotes or its object name"};
    ElementRef ref;
    if (line.Size() == 1 && line.Front().type == Token::Type::Quoted) {
        ref.by = ElementRef::By::Text;
        ref.value = line.Front().text;
        return ref;
    }
    for (std::size_t i = 0; i < line.Size(); ++i) {
        if (line[i].type != Token::Type::Word)
            throw BadLine{std::string("bad ") + what +
                          ": either one visible text in quotes or an object name of plain words"};
        if (i) ref.value += ' ';
        ref.value += line[i].text;
    }
    return ref;
}

TextPattern Pattern(Line& line, const char* what) {
    if (line.Empty() || line.Front().type == Token::Type::Word)
        throw BadLine{std::string("missing ") + what + ": a text in quotes or a /regular expression/"};
    Token t = line.Take();
    if (t.type == Token::Type::Regex) {
        RE2 re(t.text, RE2::Quiet);
        if (!re.ok()) throw BadLine{"bad regular expression /" + t.text + "/: " + re.error()};
    }
    return TextPattern{t.text, t.type == Token::Type::Regex};
}

std::string Word(Line& line, const char* what) {
    if (line.Empty()) throw BadLine{std::string("missing ") + what};
    Token t = line.Take();
    if (t.type == Token::Type::Regex) throw BadLine{std::string("bad ") + what + ": " + t.text};
    return t.text;
}

// "[in ELEMENT]" at the end.
void OptionalIn(Line& line, Step& step) {
    if (auto in = line.SplitAt("in")) {
        step.element = Element(*in, "element after \"in\"");
        step.hasElement = true;
    }
}

void OptionalAt(Line& line, Step& step) {
    if (auto at = line.SplitAt("at")) {
        step.name = Word(*at, "location after \"at\"");
        step.hasLocation = true;
        at->ExpectEnd("the location");
    }
}

void ParseWait(Line& line, Step& step) {
    if (!line.TakeWord("for")) {
        step.kind = StepKind::Advance;
        if (line.Empty()) throw BadLine{"missing the seconds to wait (wait 1.5, or wait for ...)"};
        step.seconds = Seconds(line.Take());
        line.ExpectEnd("the seconds");
        return;
    }
    step.seconds = kDefaultTimeout;
    if (auto timeout = line.TakeTrailing("timeout")) step.seconds = Seconds(*timeout);
    if (line.Empty())
        throw BadLine{"missing what to wait for (screen, turn, log, event, balance, a text or an element)"};
    if (line.TakeWord("screen")) {
        step.kind = StepKind::WaitScreen;
        step.name = Word(line, "screen name");
        line.ExpectEnd("the screen name");
    } else if (line.TakeWord("turn")) {
        step.kind = StepKind::WaitTurn;
        line.ExpectEnd("turn");
    } else if (line.TakeWord("log")) {
        step.kind = StepKind::WaitLog;
        step.pattern = Pattern(line, "log text");
        line.ExpectEnd("the log text");
    } else if (line.TakeWord("event")) {
        step.kind = StepKind::WaitEvent;
        OptionalAt(line, step);
        step.pattern = TextPattern{Word(line, "event description"), false};
        line.ExpectEnd("the event description");
    } else if (line.TakeWord("balance")) {
        step.kind = StepKind::WaitBalance;
        if (line.Empty()) throw BadLine{"missing the balance"};
        step.low = Number(line.Take(), "a balance");
        line.ExpectEnd("the balance");
    } else if (line.Front().type != Token::Type::Word) {
        step.kind = StepKind::WaitText;
        OptionalIn(line, step);
        step.pattern = Pattern(line, "text");
        line.ExpectEnd("the text");
    } else {
        step.kind = StepKind::WaitShown;
        step.element = Element(line, "element");
        step.hasElement = true;
    }
}

void ParseExpect(Line& line, Step& step) {
    if (line.Empty()) throw BadLine{"missing what to expect"};
    const Token what = line.Take();
    const std::string& w = what.text;
    if (what.type != Token::Type::Word)
        throw BadLine{"expect what? (expect text \"" + w + "\" looks for a text)"};
    if (w == "screen") {
        step.kind = StepKind::ExpectScreen;
        step.name = Word(line, "screen name");
        line.ExpectEnd("the screen name");
    } else if (w == "text" || (w == "no" && line.TakeWord("text"))) {
        step.kind = w == "text" ? StepKind::ExpectText : StepKind::ExpectNoText;
        OptionalIn(line, step);
        step.pattern = Pattern(line, "text");
        line.ExpectEnd("the text");
    } else if (w == "shown" || w == "hidden" || w == "enabled" || w == "disabled") {
        step.kind = w == "shown"     ? StepKind::ExpectShown
                    : w == "hidden"  ? StepKind::ExpectHidden
                    : w == "enabled" ? StepKind::ExpectEnabled
                                     : StepKind::ExpectDisabled;
        step.element = Element(line, "element");
        step.hasElement = true;
    } else if (w == "log") {
        step.kind = StepKind::ExpectLog;
        if (auto times = line.TakeTrailing("times")) {
            const double n = Number(*times, "how many lines");
            if (n < 0 || n != std::floor(n)) throw BadLine{"bad number \"" + times->text + "\" (lines)"};
            step.times = static_cast<int>(n);
        }
        step.pattern = Pattern(line, "log text");
        line.ExpectEnd("the log text");
    } else if (w == "event") {
        step.kind = StepKind::ExpectEvent;
        OptionalAt(line, step);
        step.pattern = TextPattern{Word(line, "event description"), false};
        line.ExpectEnd("the event description");
    } else if (w == "balance") {
        step.kind = StepKind::ExpectBalance;
        if (line.Empty()) throw BadLine{"missing the balance"};
        step.low = Number(line.Take(), "a balance");
        line.ExpectEnd("the balance");
    } else if (w == "moving") {
        step.kind = StepKind::ExpectMoving;
        step.element = Element(line, "element");
        step.hasElement = true;
    } else if (w == "apart") {
        step.kind = StepKind::ExpectApart;
        auto second = line.SplitAt("and");
        if (!second) throw BadLine{"expect apart ELEMENT and ELEMENT"};
        step.element = Element(line, "first element");
        step.hasElement = true;
        step.target = Element(*second, "second element");
    } else if (w == "board") {
        step.kind = StepKind::ExpectAligned;
        if (!line.TakeWord("aligned")) throw BadLine{"expect board aligned"};
        line.ExpectEnd("expect board aligned");
    } else if (w == "alpha" || w == "scale" || w == "x" || w == "y") {
        step.kind = StepKind::ExpectProperty;
        step.name = w;
        if (!line.TakeWord("of")) throw BadLine{"expect " + w + " of ELEMENT between LOW HIGH"};
        auto bounds = line.SplitAt("between");
        if (!bounds || bounds->Size() != 2) throw BadLine{"expect " + w + " of ELEMENT between LOW HIGH"};
        step.low = Number((*bounds)[0], "the low end");
        step.high = Number((*bounds)[1], "the high end");
        if (step.low > step.high) throw BadLine{"the low end is above the high end"};
        step.element = Element(line, "element");
        step.hasElement = true;
    } else {
        throw BadLine{
            "unknown expectation \"" + w +
            "\" (expect: screen, text, no text, shown, hidden, enabled, disabled, log, event, balance, "
            "moving, apart, board aligned, or alpha/scale/x/y of an element)"};
    }
}

Step ParseStep(Line line) {
    Step step;
    const Token verb = line.Take();
    const std::string& v = verb.text;
    if (verb.type != Token::Type::Word) throw BadLine{"a step starts with a word, not \"" + v + "\""};
    if (v == "wait") {
        ParseWait(line, step);
    } else if (v == "advance") {
        step.kind = StepKind::Advance;
        if (line.Empty()) throw BadLine{"missing the seconds to advance"};
        step.seconds = Seconds(line.Take());
        line.ExpectEnd("the seconds");
    } else if (v == "tap" || v == "quick-tap") {
        step.kind = v == "tap" ? StepKind::Tap : StepKind::QuickTap;
        if (line.Size() == 1 && line.Front().type == Token::Type::Word &&
            ParseSquare(line.Front().text) >= 0) {
            step.fromSquare = ParseSquare(line.Front().text);
        } else {
            step.element = Element(line, "element to tap");
            step.hasElement = true;
        }
    } else if (v == "long-press") {
        step.kind = StepKind::LongPress;
        step.seconds = kDefaultLongPress;
        if (auto hold = line.TakeTrailing("for")) step.seconds = Seconds(*hold);
        step.element = Element(line, "element to press");
        step.hasElement = true;
    } else if (v == "drag") {
        if (line.Size() == 2 && ParseSquare(line[0].text) >= 0 && ParseSquare(line[1].text) >= 0 &&
            line[0].type == Token::Type::Word && line[1].type == Token::Type::Word) {
            step.kind = StepKind::DragSquares;
            step.fromSquare = ParseSquare(line[0].text);
            step.toSquare = ParseSquare(line[1].text);
        } else {
            step.kind = StepKind::DragElements;
            auto to = line.SplitAt("to");
            if (!to) throw BadLine{"drag SQUARE SQUARE (drag e2 e4) or drag ELEMENT to ELEMENT"};
            step.element = Element(line, "element to drag from");
            step.hasElement = true;
            step.target = Element(*to, "element to drag to");
        }
    } else if (v == "type") {
        step.kind = StepKind::Type;
        if (line.Empty() || line.Front().type != Token::Type::Quoted)
            throw BadLine{"type \"the text in quotes\""};
        step.pattern = TextPattern{line.Take().text, false};
        line.ExpectEnd("the text");
    } else if (v == "press") {
        step.kind = StepKind::Back;
        if (!line.TakeWord("back")) throw BadLine{"press what? (press back)"};
        line.ExpectEnd("press back");
    } else if (v == "open") {
        step.kind = StepKind::OpenLink;
        if (!line.TakeWord("link")) throw BadLine{"open link URL"};
        step.name = Word(line, "link");
        line.ExpectEnd("the link");
    } else if (v == "set") {
        step.kind = StepKind::SetPref;
        if (!line.TakeWord("pref")) throw BadLine{"set pref KEY VALUE"};
        step.name = Word(line, "prefs key");
        if (line.Empty()) throw BadLine{"missing the value of " + step.name};
        const Token value = line.Take();
        line.ExpectEnd("the value");
        step.value = value.text;
        if (value.type == Token::Type::Quoted) {
            step.prefType = PrefType::String;
        } else if (value.type == Token::Type::Word && value.text.find_first_of(".eE") == std::string::npos) {
            long long n = 0;
            auto [end, error] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), n);
            if (error != std::errc() || end != value.text.data() + value.text.size() || n < INT32_MIN ||
                n > INT32_MAX)
                throw BadLine{"bad number \"" + value.text + "\" (a whole number; put a text in quotes)"};
            step.prefType = PrefType::Int;
        } else {
            if (std::abs(Number(value, "a decimal number; put a text in quotes")) > FLT_MAX)
                throw BadLine{"bad number \"" + value.text + "\" (too large for a decimal)"};
            step.prefType = PrefType::Float;
        }
    } else if (v == "expect") {
        ParseExpect(line, step);
    } else if (v == "screenshot") {
        step.kind = StepKind::Screenshot;
        step.name = Word(line, "file name");
        line.ExpectEnd("the file name");
    } else if (v == "window") {
        step.kind = StepKind::Window;
        if (line.Size() != 2) throw BadLine{"window WIDTH HEIGHT (in pixels: window 960 540)"};
        step.low = Number(line.Take(), "a width in pixels");
        step.high = Number(line.Take(), "a height in pixels");
        for (double size : {step.low, step.high})
            if (size < 90 || size > 4096 || size != static_cast<int>(size))
                throw BadLine{"a window side is a whole number of pixels from 90 to 4096"};
    } else {
        throw BadLine{"unknown step \"" + v +
                      "\" (steps: wait, advance, tap, quick-tap, long-press, drag, type, press back, open "
                      "link, set pref, expect, screenshot, window)"};
    }
    return step;
}

}  // namespace

std::string TextPattern::Describe() const {
    return regex ? "/" + text + "/" : "\"" + text + "\"";
}

std::string ElementRef::Describe() const {
    return by == By::Text ? "\"" + value + "\"" : value;
}

int ParseSquare(std::string_view name) {
    if (name.size() != 2 || name[0] < 'a' || name[0] > 'h' || name[1] < '1' || name[1] > '8') return -1;
    return (name[1] - '1') * 8 + (name[0] - 'a');
}

ParseResult Parse(std::string_view text, const std::string& file) {
    ParseResult result;
    result.scenario.file = file;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        std::size_t first = raw.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || raw[first] == '#') continue;
        std::size_t last = raw.find_last_not_of(" \t\r");
        std::string source(raw.substr(first, last - first + 1));
        try {
            Step step = ParseStep(Line(Tokenize(source)));
            step.line = lineNumber;
            step.source = source;
            result.scenario.steps.push_back(std::move(step));
        } catch (const BadLine& bad) {
            result.error = file + ":" + std::to_string(lineNumber) + ": " + bad.message + "\n  in: " + source;
            result.scenario.steps.clear();
            return result;
        }
        if (end == text.size()) break;
    }
    return result;
}

}  // namespace App::Scenarios
