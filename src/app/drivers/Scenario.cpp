/*
 * Reads a scenario text line by line into typed steps, each kept with its line number and source.
 * Parse cuts out a line, Tokenize splits it, and ParseStep takes the verb and picks the parser for
 * the rest. The parsers remove tokens from one shared Line, so order matters: optional parts at
 * the end are cut off before the element in front of them is read, since an element takes all the
 * tokens left. A bad line is thrown as BadLine, and Parse turns the first one into an error
 * result.
 */
#include "app/drivers/Scenario.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>

#include <re2/re2.h>

namespace App::Scenarios {

namespace {

// The type keeps the quoting known after the quotes themselves are gone: a bare in can act as a
// keyword, while "in" in quotes is just text, because IsWord matches Word tokens only.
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
                // A backslash is an escape only before the closing character or another backslash.
                // So \d in a regular expression keeps its backslash, and one at the very end of
                // the line is an ordinary character.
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
            // Quotes and slashes count only at the start of a token. Inside a word they are
            // ordinary characters, so a link with slashes in it stays one word.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                token.text += line[i++];
        }
        // An empty pair of quotes still gives a token, with empty text, so "" can be passed as a
        // value.
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// The whole token must be a finite number: 12abc fails because from_chars stops before the end of
// the text, and "5" in quotes fails because only bare words count.
double Number(const Token& token, const char* what) {
    std::string_view text = token.text;
    // Seconds may carry their unit: "1.5s".
    if (!text.empty() && text.back() == 's') text.remove_suffix(1);
    double value = 0;
    // from_chars also reads inf and nan, which is why isfinite is tested below; a number beyond
    // the range of a double comes back as an error.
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
    // Needs at least one token, since front() of an empty vector is undefined. The caller must
    // know the line is not empty.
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
        // Looks at the last two tokens only: from log "x" timeout 5 it returns 5 and leaves log
        // "x". The keyword must be bare, but the value may be a token of any type, which the
        // caller has to check.
        if (_tokens.size() < 2 || !_tokens[_tokens.size() - 2].IsWord(keyword)) return std::nullopt;
        Token value = std::move(_tokens.back());
        _tokens.pop_back();
        _tokens.pop_back();
        return value;
    }
    // Splits at the first bare KEYWORD: the tokens before it stay, the rest is returned.
    std::optional<Line> SplitAt(std::string_view keyword) {
        // With the keyword and, the tokens A and B and C leave A here and return B and C. A
        // keyword in last place returns an empty Line instead of nullopt, so the caller's own
        // check reports what is missing.
        for (std::size_t i = 0; i < _tokens.size(); ++i) {
            if (!_tokens[i].IsWord(keyword)) continue;
            // Copied out before the erase, which would destroy these tokens; the + 1 leaves the
            // keyword out of both halves.
            std::vector<Token> rest(_tokens.begin() + static_cast<long>(i) + 1, _tokens.end());
            _tokens.erase(_tokens.begin() + static_cast<long>(i), _tokens.end());
            return Line(std::move(rest));
        }
        return std::nullopt;
    }
    // Makes leftover tokens an error, so extra words in a step are reported and not silently
    // dropped.
    void ExpectEnd(const char* after) const {
        if (!_tokens.empty()) throw BadLine{"unexpected \"" + _tokens.front().text + "\" after " + after};
    }

private:
    std::vector<Token> _tokens;
};

// Reads the whole line without removing anything, so callers split off trailing parts first. One
// quoted token is a visible text; bare words are joined with single spaces, so a name typed with
// wider gaps comes out with one blank between its words.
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
        // Compiled only to check the syntax, so that a broken expression is reported with its line
        // while the scenario is being parsed. The pattern travels on as text, and Quiet stops RE2
        // from logging the error itself.
        RE2 re(t.text, RE2::Quiet);
        if (!re.ok()) throw BadLine{"bad regular expression /" + t.text + "/: " + re.error()};
    }
    return TextPattern{t.text, t.type == Token::Type::Regex};
}

// Takes a quoted token as well as a bare one, so a value with blanks in it can be given in quotes.
std::string Word(Line& line, const char* what) {
    if (line.Empty()) throw BadLine{std::string("missing ") + what};
    Token t = line.Take();
    if (t.type == Token::Type::Regex) throw BadLine{std::string("bad ") + what + ": " + t.text};
    return t.text;
}

// "[in ELEMENT]" at the end.
std::optional<ElementRef> OptionalIn(Line& line) {
    // For "Won" in Score Panel this returns the element Score Panel and leaves "Won" on the line
    // for Pattern to take.
    if (auto in = line.SplitAt("in")) return Element(*in, "element after \"in\"");
    return std::nullopt;
}

// "DESCRIPTION [at LOCATION]".
EventPattern Event(Line& line) {
    EventPattern event;
    // The location is cut off first, so what stays must be exactly one token; a description of
    // several words needs quotes.
    if (auto at = line.SplitAt("at")) {
        event.location = Word(*at, "location after \"at\"");
        at->ExpectEnd("the location");
    }
    event.description = Word(line, "event description");
    line.ExpectEnd("the event description");
    return event;
}

double Balance(Line& line) {
    if (line.Empty()) throw BadLine{"missing the balance"};
    const double balance = Number(line.Take(), "a balance");
    line.ExpectEnd("the balance");
    return balance;
}

// The press of tap and quick-tap: a square alone, or an element.
PressTarget Press(const Line& line) {
    PressTarget at;
    // Only a bare square name counts as a square: e4 becomes square 28, while "e4" in quotes goes
    // to the element branch as a visible text.
    if (line.Size() == 1 && line.Front().type == Token::Type::Word && ParseSquare(line.Front().text) >= 0)
        at.square = ParseSquare(line.Front().text);
    else
        at.element = Element(line, "element to tap");
    return at;
}

Action ParseWait(Line& line) {
    // Without for, the step is the same Advance that the advance verb makes.
    if (!line.TakeWord("for")) {
        if (line.Empty()) throw BadLine{"missing the seconds to wait (wait 1.5, or wait for ...)"};
        Steps::Advance advance{Seconds(line.Take())};
        line.ExpectEnd("the seconds");
        return advance;
    }
    double timeout = kDefaultTimeout;
    // Cut off before anything else is read; otherwise an element name would swallow timeout 5 as
    // two more words.
    if (auto given = line.TakeTrailing("timeout")) timeout = Seconds(*given);
    if (line.Empty())
        throw BadLine{"missing what to wait for (screen, turn, log, event, balance, a text or an element)"};
    if (line.TakeWord("screen")) {
        Steps::WaitScreen wait{Word(line, "screen name"), timeout};
        line.ExpectEnd("the screen name");
        return wait;
    }
    if (line.TakeWord("turn")) {
        line.ExpectEnd("turn");
        return Steps::WaitTurn{timeout};
    }
    if (line.TakeWord("log")) {
        Steps::WaitLog wait{Pattern(line, "log text"), timeout};
        line.ExpectEnd("the log text");
        return wait;
    }
    if (line.TakeWord("event")) return Steps::WaitEvent{Event(line), timeout};
    if (line.TakeWord("balance")) return Steps::WaitBalance{Balance(line), timeout};
    // The keywords have been tried by now. A token in quotes or slashes is a text to wait for, and
    // bare words that matched no keyword fall through to the element below.
    if (line.Front().type != Token::Type::Word) {
        Steps::WaitText wait;
        wait.timeout = timeout;
        // Must come before Pattern and ExpectEnd, which would take the words of the element for
        // leftovers.
        wait.in = OptionalIn(line);
        wait.text = Pattern(line, "text");
        line.ExpectEnd("the text");
        return wait;
    }
    return Steps::WaitShown{Element(line, "element"), timeout};
}

// "TEXT [in ELEMENT]" of expect text and expect no text.
template <class Expectation>
Expectation TextExpectation(Line& line) {
    // Works for a step type that has `in` and `text` members, which lets the two expectations
    // share one grammar.
    Expectation expect;
    expect.in = OptionalIn(line);
    expect.text = Pattern(line, "text");
    line.ExpectEnd("the text");
    return expect;
}

Action ParseExpect(Line& line) {
    if (line.Empty()) throw BadLine{"missing what to expect"};
    const Token what = line.Take();
    // Refers to the local `what`, not to the line, so it stays valid while the branches below take
    // more tokens.
    const std::string& w = what.text;
    if (what.type != Token::Type::Word)
        throw BadLine{"expect what? (expect text \"" + w + "\" looks for a text)"};
    if (w == "screen") {
        Steps::ExpectScreen expect{Word(line, "screen name")};
        line.ExpectEnd("the screen name");
        return expect;
    }
    if (w == "text") return TextExpectation<Steps::ExpectText>(line);
    // TakeWord runs only once w is no. If another word follows, nothing is removed and the line
    // ends in the unknown expectation error.
    if (w == "no" && line.TakeWord("text")) return TextExpectation<Steps::ExpectNoText>(line);
    if (w == "shown") return Steps::ExpectShown{Element(line, "element")};
    if (w == "hidden") return Steps::ExpectHidden{Element(line, "element")};
    if (w == "enabled") return Steps::ExpectEnabled{Element(line, "element")};
    if (w == "disabled") return Steps::ExpectDisabled{Element(line, "element")};
    if (w == "log") {
        Steps::ExpectLog expect;
        // Taken from the end first, so that log "x" times 2 leaves just the pattern; without it
        // the step keeps its default count.
        if (auto times = line.TakeTrailing("times")) {
            const double n = Number(*times, "how many lines");
            // Zero and whole numbers pass, also when written 2.0; 2.5 differs from its floor and
            // is refused.
            if (n < 0 || n != std::floor(n)) throw BadLine{"bad number \"" + times->text + "\" (lines)"};
            expect.times = static_cast<int>(n);
        }
        expect.text = Pattern(line, "log text");
        line.ExpectEnd("the log text");
        return expect;
    }
    if (w == "event") return Steps::ExpectEvent{Event(line)};
    if (w == "balance") return Steps::ExpectBalance{Balance(line)};
    if (w == "moving") return Steps::ExpectMoving{Element(line, "element")};
    if (w == "apart") {
        // Play Button and Score Panel gives Play Button as the first element and Score Panel as
        // the second.
        auto second = line.SplitAt("and");
        if (!second) throw BadLine{"expect apart ELEMENT and ELEMENT"};
        Steps::ExpectApart expect;
        expect.first = Element(line, "first element");
        expect.second = Element(*second, "second element");
        return expect;
    }
    if (w == "board") {
        if (!line.TakeWord("aligned")) throw BadLine{"expect board aligned"};
        line.ExpectEnd("expect board aligned");
        return Steps::ExpectAligned{};
    }
    if (w == "alpha" || w == "scale" || w == "x" || w == "y" || w == "left" || w == "right" || w == "top" ||
        w == "bottom") {
        Steps::ExpectProperty expect;
        // The property is handed on as its word, so one step type serves all of these names.
        expect.property = w;
        if (!line.TakeWord("of")) throw BadLine{"expect " + w + " of ELEMENT between LOW HIGH"};
        // For alpha of Play Button between 0.5 1, the bounds are 0.5 and 1, and Play Button stays
        // on the line for Element. Equal ends are accepted; only a low end above the high end is
        // refused.
        auto bounds = line.SplitAt("between");
        if (!bounds || bounds->Size() != 2) throw BadLine{"expect " + w + " of ELEMENT between LOW HIGH"};
        expect.low = Number((*bounds)[0], "the low end");
        expect.high = Number((*bounds)[1], "the high end");
        if (expect.low > expect.high) throw BadLine{"the low end is above the high end"};
        expect.element = Element(line, "element");
        return expect;
    }
    throw BadLine{
        "unknown expectation \"" + w +
        "\" (expect: screen, text, no text, shown, hidden, enabled, disabled, log, event, balance, "
        "moving, apart, board aligned, or alpha/scale/x/y/left/right/top/bottom of an element)"};
}

Action ParseSetPref(Line& line) {
    if (line.TakeWord("clipboard")) {
        if (line.Empty() || line.Front().type != Token::Type::Quoted)
            throw BadLine{"set clipboard \"the text in quotes\""};
        Steps::SetClipboard set{line.Take().text};
        line.ExpectEnd("the text");
        return set;
    }
    if (!line.TakeWord("pref")) throw BadLine{"set pref KEY VALUE (or set clipboard \"TEXT\")"};
    Steps::SetPref set;
    set.key = Word(line, "prefs key");
    if (line.Empty()) throw BadLine{"missing the value of " + set.key};
    const Token value = line.Take();
    line.ExpectEnd("the value");
    // The value is handed on as text with its type beside it; the conversions below only check
    // that the text fits the type.
    set.value = value.text;
    if (value.type == Token::Type::Quoted) {
        set.type = PrefType::String;
    } else if (value.type == Token::Type::Word && value.text.find_first_of(".eE") == std::string::npos) {
        // Wider than the target type, so that 3000000000 is read in full and then refused by the
        // range test; numbers too long even for this come back as an error.
        long long n = 0;
        auto [end, error] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), n);
        if (error != std::errc() || end != value.text.data() + value.text.size() || n < INT32_MIN ||
            n > INT32_MAX)
            throw BadLine{"bad number \"" + value.text + "\" (a whole number; put a text in quotes)"};
        set.type = PrefType::Int;
    } else {
        // A double reaches much further than a float: 1e39 gets through Number and is stopped
        // here.
        if (std::abs(Number(value, "a decimal number; put a text in quotes")) > FLT_MAX)
            throw BadLine{"bad number \"" + value.text + "\" (too large for a decimal)"};
        set.type = PrefType::Float;
    }
    return set;
}

// Needs at least one token, which Parse ensures by skipping blank lines. The line comes by value,
// so the parsers may use it up; each branch returns a step or throws.
Action ParseStep(Line line) {
    const Token verb = line.Take();
    const std::string& v = verb.text;
    if (verb.type != Token::Type::Word) throw BadLine{"a step starts with a word, not \"" + v + "\""};
    if (v == "wait") return ParseWait(line);
    if (v == "advance") {
        if (line.Empty()) throw BadLine{"missing the seconds to advance"};
        Steps::Advance advance{Seconds(line.Take())};
        line.ExpectEnd("the seconds");
        return advance;
    }
    if (v == "tap") return Steps::Tap{Press(line)};
    if (v == "quick-tap") return Steps::QuickTap{Press(line)};
    if (v == "long-press") {
        Steps::LongPress press;
        // The hold time is optional: Play for 2 sets 2 seconds and leaves Play as the element, and
        // without it the step keeps its default.
        if (auto hold = line.TakeTrailing("for")) press.seconds = Seconds(*hold);
        press.element = Element(line, "element to press");
        return press;
    }
    if (v == "drag") {
        // Two bare squares are tried first, so e2 e4 becomes squares 12 and 28. ParseSquare sees
        // only the text, hence the type tests, which send quoted names on to the element form.
        if (line.Size() == 2 && ParseSquare(line[0].text) >= 0 && ParseSquare(line[1].text) >= 0 &&
            line[0].type == Token::Type::Word && line[1].type == Token::Type::Word)
            return Steps::DragSquares{ParseSquare(line[0].text), ParseSquare(line[1].text)};
        auto to = line.SplitAt("to");
        if (!to) throw BadLine{"drag SQUARE SQUARE (drag e2 e4) or drag ELEMENT to ELEMENT"};
        Steps::DragElements drag;
        drag.from = Element(line, "element to drag from");
        drag.to = Element(*to, "element to drag to");
        return drag;
    }
    if (v == "type") {
        if (line.Empty() || line.Front().type != Token::Type::Quoted) throw BadLine{"type \"the text in quotes\""};
        Steps::Type type{line.Take().text};
        line.ExpectEnd("the text");
        return type;
    }
    if (v == "press") {
        if (line.TakeWord("back")) {
            line.ExpectEnd("press back");
            return Steps::Back{};
        }
        static constexpr const char* keys[] = {"enter", "ctrl+a", "ctrl+c", "ctrl+x", "ctrl+v"};
        // An empty line gives an empty key, which matches nothing in the list, so the Take further
        // down has a token to remove.
        const std::string key = line.Empty() ? std::string() : line.Front().text;
        if (std::find(std::begin(keys), std::end(keys), key) == std::end(keys))
            throw BadLine{"press what? (press back, enter, ctrl+a, ctrl+c, ctrl+x or ctrl+v)"};
        line.Take();
        line.ExpectEnd("the key");
        return Steps::Key{key};
    }
    if (v == "open") {
        if (!line.TakeWord("link")) throw BadLine{"open link URL"};
        Steps::OpenLink open{Word(line, "link")};
        line.ExpectEnd("the link");
        return open;
    }
    if (v == "set") return ParseSetPref(line);
    if (v == "expect") return ParseExpect(line);
    if (v == "screenshot") {
        Steps::Screenshot shot{Word(line, "file name")};
        line.ExpectEnd("the file name");
        return shot;
    }
    if (v == "window") {
        if (line.Size() != 2) throw BadLine{"window WIDTH HEIGHT (in pixels: window 960 540)"};
        // Read in separate statements so that the width is taken before the height; as arguments
        // of one function call their order would be open.
        const double width = Number(line.Take(), "a width in pixels");
        const double height = Number(line.Take(), "a height in pixels");
        // The range is tested before the cast, so the conversion to int cannot overflow. 960.5
        // fails because the cast makes it 960.
        for (double size : {width, height})
            if (size < 90 || size > 4096 || size != static_cast<int>(size))
                throw BadLine{"a window side is a whole number of pixels from 90 to 4096"};
        return Steps::Window{static_cast<int>(width), static_cast<int>(height)};
    }
    throw BadLine{"unknown step \"" + v +
                  "\" (steps: wait, advance, tap, quick-tap, long-press, drag, type, press back, open "
                  "link, set pref, expect, screenshot, window)"};
}

}  // namespace

// Shows the pattern in the scenario's own notation, though escapes removed by Tokenize are not put
// back.
std::string TextPattern::Describe() const {
    return regex ? "/" + text + "/" : "\"" + text + "\"";
}

std::string ElementRef::Describe() const {
    return by == By::Text ? "\"" + value + "\"" : value;
}

int ParseSquare(std::string_view name) {
    // Returns -1 for anything but a lower-case file and a rank, so E4 is no square. Callers use
    // this as a test and then try the name as an element.
    if (name.size() != 2 || name[0] < 'a' || name[0] > 'h' || name[1] < '1' || name[1] > '8') return -1;
    // c3 gives (3 - 1) * 8 + 2 = 18; the results run from 0 to 63.
    return (name[1] - '1') * 8 + (name[0] - 'a');
}

ParseResult Parse(std::string_view text, const std::string& file) {
    ParseResult result;
    result.scenario.file = file;
    int lineNumber = 0;
    std::size_t start = 0;
    // With <= an empty text, or one that ends in a newline, gets a last pass over an empty line,
    // which is skipped; start is then size() + 1 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank lines and comments are skipped, so the numbers match those an
        // editor shows.
        ++lineNumber;
        std::size_t first = raw.find_first_not_of(" \t\r");
        // Only a # that comes first on its line makes a comment; a later one belongs to the step.
        if (first == std::string_view::npos || raw[first] == '#') continue;
        std::size_t last = raw.find_last_not_of(" \t\r");
        // An own copy, since raw only points into `text`, which may be gone while the steps are
        // still in use.
        std::string source(raw.substr(first, last - first + 1));
        try {
            result.scenario.steps.push_back(Step{ParseStep(Line(Tokenize(source))), lineNumber, source});
        } catch (const BadLine& bad) {
            result.error = file + ":" + std::to_string(lineNumber) + ": " + bad.message + "\n  in: " + source;
            // The steps read so far are dropped, so a failed parse carries an error and no half
            // scenario that could be run by mistake.
            result.scenario.steps.clear();
            return result;
        }
        if (end == text.size()) break;
    }
    return result;
}

}  // namespace App::Scenarios
