#pragma once
// A scenario: a plain-text list of steps that plays the game as a person does (taps, drags,
// typing, waiting) and checks what the person would see (screens, texts, the balance) and what
// the game records (log lines, analytics events). The step language is described in
// docs/scenarios.md. Parsing is a pure function from text to steps; running is ScenarioRunner,
// which has one handler per kind of step.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace App::Scenarios {

// The time-out of a wait step that names none, in seconds of game time.
constexpr double kDefaultTimeout = 10;
// How long a long-press holds when it names no time.
constexpr double kDefaultLongPress = 1;

// A text to look for: the exact text (rich-text tags aside, surrounding blanks ignored) or an
// RE2 regular expression that must match somewhere in it.
struct TextPattern {
    std::string text;
    bool regex = false;
    std::string Describe() const;  // as written: "text" or /text/
};

// An element of the screen: by its visible text ("Play") or by its object's name or the end of
// its path of names (Play Button, Next Level Group/Next Level Button).
struct ElementRef {
    enum class By { Text, Name };
    By by = By::Name;
    std::string value;
    std::string Describe() const;  // as written
};

// Where a press lands: a board square (0 = a1), or else an element.
struct PressTarget {
    int square = -1;
    ElementRef element;
    bool OnBoard() const { return square >= 0; }
};

// An analytics record to look for: its description, and its location when one is named.
struct EventPattern {
    std::string description;
    std::optional<std::string> location;
};

enum class PrefType { Int, Float, String };

// The steps, one type each, with what that step needs and nothing else.
namespace Steps {

struct WaitScreen {  // wait for screen NAME
    std::string screen;
    double timeout = kDefaultTimeout;
};
struct WaitText {  // wait for "text" [in ELEMENT]
    TextPattern text;
    std::optional<ElementRef> in;
    double timeout = kDefaultTimeout;
};
struct WaitShown {  // wait for ELEMENT
    ElementRef element;
    double timeout = kDefaultTimeout;
};
struct WaitLog {  // wait for log "text"
    TextPattern text;
    double timeout = kDefaultTimeout;
};
struct WaitEvent {  // wait for event DESCRIPTION [at LOCATION]
    EventPattern event;
    double timeout = kDefaultTimeout;
};
struct WaitTurn {  // wait for turn
    double timeout = kDefaultTimeout;
};
struct WaitBalance {  // wait for balance N
    double balance = 0;
    double timeout = kDefaultTimeout;
};
struct Advance {  // wait SECONDS
    double seconds = 0;
};
struct Tap {  // tap ELEMENT | tap SQUARE
    PressTarget at;
};
struct QuickTap {  // quick-tap ELEMENT | quick-tap SQUARE (press and release in one frame)
    PressTarget at;
};
struct LongPress {  // long-press ELEMENT [for SECONDS]
    ElementRef element;
    double seconds = kDefaultLongPress;
};
struct DragSquares {  // drag SQUARE SQUARE
    int from = -1;
    int to = -1;
};
struct DragElements {  // drag ELEMENT to ELEMENT
    ElementRef from;
    ElementRef to;
};
struct Type {  // type "text"
    std::string text;
};
struct Back {};  // press back
struct Key {  // press enter | ctrl+a | ctrl+c | ctrl+x | ctrl+v
    std::string key;  // as written
};
struct SetClipboard {  // set clipboard "text"
    std::string text;
};
struct OpenLink {  // open link URL
    std::string url;
};
struct SetPref {  // set pref KEY VALUE
    std::string key;
    std::string value;
    PrefType type = PrefType::String;
};
struct ExpectScreen {  // expect screen NAME
    std::string screen;
};
struct ExpectText {  // expect text "text" [in ELEMENT]
    TextPattern text;
    std::optional<ElementRef> in;
};
struct ExpectNoText {  // expect no text "text" [in ELEMENT]
    TextPattern text;
    std::optional<ElementRef> in;
};
struct ExpectShown {  // expect shown ELEMENT
    ElementRef element;
};
struct ExpectHidden {  // expect hidden ELEMENT
    ElementRef element;
};
struct ExpectEnabled {  // expect enabled ELEMENT
    ElementRef element;
};
struct ExpectDisabled {  // expect disabled ELEMENT
    ElementRef element;
};
struct ExpectLog {  // expect log "text" [times N]
    TextPattern text;
    std::optional<int> times;  // how many lines must match; none: at least one
};
struct ExpectEvent {  // expect event DESCRIPTION [at LOCATION]
    EventPattern event;
};
struct ExpectBalance {  // expect balance N
    double balance = 0;
};
struct ExpectMoving {  // expect moving ELEMENT
    ElementRef element;
};
struct ExpectProperty {  // expect alpha|scale|x|y|left|right|top|bottom of ELEMENT between LOW HIGH
    std::string property;
    ElementRef element;
    double low = 0;
    double high = 0;
};
struct Screenshot {  // screenshot FILE
    std::string file;
};
struct Window {  // window WIDTH HEIGHT
    int width = 0;
    int height = 0;
};
struct ExpectApart {  // expect apart ELEMENT and ELEMENT
    ElementRef first;
    ElementRef second;
};
struct ExpectAligned {};  // expect board aligned

}  // namespace Steps

// What a step does: one of the step types.
using Action =
    std::variant<Steps::WaitScreen, Steps::WaitText, Steps::WaitShown, Steps::WaitLog, Steps::WaitEvent,
                 Steps::WaitTurn, Steps::WaitBalance, Steps::Advance, Steps::Tap, Steps::QuickTap,
                 Steps::LongPress, Steps::DragSquares, Steps::DragElements, Steps::Type, Steps::Back,
                 Steps::OpenLink, Steps::SetPref, Steps::ExpectScreen, Steps::ExpectText, Steps::ExpectNoText,
                 Steps::ExpectShown, Steps::ExpectHidden, Steps::ExpectEnabled, Steps::ExpectDisabled,
                 Steps::ExpectLog, Steps::ExpectEvent, Steps::ExpectBalance, Steps::ExpectMoving,
                 Steps::ExpectProperty, Steps::Screenshot, Steps::Window, Steps::ExpectApart,
                 Steps::ExpectAligned, Steps::Key, Steps::SetClipboard>;

struct Step {
    Action action;
    int line = 0;
    std::string source;  // the step as written, for messages

    template <class T>
    bool Is() const {
        return std::holds_alternative<T>(action);
    }
};

struct Scenario {
    std::string file;
    std::vector<Step> steps;
};

struct ParseResult {
    Scenario scenario;
    // Empty on success; otherwise "FILE:LINE: what is wrong", naming the step.
    std::string error;
    bool Ok() const { return error.empty(); }
};

// Parses a scenario; `file` names it in messages. Blank lines and lines starting with '#' are
// skipped. Stops at the first bad line.
ParseResult Parse(std::string_view text, const std::string& file);

// "e2" -> 12; -1 when the text is no square.
int ParseSquare(std::string_view name);

}  // namespace App::Scenarios
