#pragma once
// A scenario: a plain-text list of steps that plays the game as a person does (taps, drags,
// typing, waiting) and checks what the person would see (screens, texts, the balance) and what
// the game records (log lines, analytics events). The step language is described in
// docs/scenarios.md. Parsing is a pure function from text to steps; running is ScenarioRunner.
#include <string>
#include <string_view>
#include <vector>

namespace App::Scenarios {

enum class StepKind {
    WaitScreen,      // wait for screen NAME
    WaitText,        // wait for "text" [in ELEMENT]
    WaitShown,       // wait for ELEMENT
    WaitLog,         // wait for log "text"
    WaitEvent,       // wait for event DESCRIPTION [at LOCATION]
    WaitTurn,        // wait for turn
    WaitBalance,     // wait for balance N
    Advance,         // wait SECONDS
    Tap,             // tap ELEMENT | tap SQUARE
    QuickTap,        // quick-tap ELEMENT | quick-tap SQUARE (press and release in one frame)
    LongPress,       // long-press ELEMENT [for SECONDS]
    DragSquares,     // drag SQUARE SQUARE
    DragElements,    // drag ELEMENT to ELEMENT
    Type,            // type "text"
    Back,            // press back
    OpenLink,        // open link URL
    SetPref,         // set pref KEY VALUE
    ExpectScreen,    // expect screen NAME
    ExpectText,      // expect text "text" [in ELEMENT]
    ExpectNoText,    // expect no text "text" [in ELEMENT]
    ExpectShown,     // expect shown ELEMENT
    ExpectHidden,    // expect hidden ELEMENT
    ExpectEnabled,   // expect enabled ELEMENT
    ExpectDisabled,  // expect disabled ELEMENT
    ExpectLog,       // expect log "text" [times N]
    ExpectEvent,     // expect event DESCRIPTION [at LOCATION]
    ExpectBalance,   // expect balance N
    ExpectMoving,    // expect moving ELEMENT
    ExpectProperty,  // expect alpha|scale|x|y of ELEMENT between LOW HIGH
    Screenshot,      // screenshot FILE
    Window,          // window WIDTH HEIGHT
    ExpectApart,     // expect apart ELEMENT and ELEMENT
    ExpectAligned,   // expect board aligned
};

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

enum class PrefType { Int, Float, String };

struct Step {
    StepKind kind = StepKind::Advance;
    int line = 0;
    std::string source;  // the step as written, for messages

    ElementRef element;  // the element the step acts on or checks
    bool hasElement = false;
    ElementRef target;    // the element a drag ends on; the second element of "apart"
    TextPattern pattern;  // texts, log lines, event descriptions, typed text
    std::string name;     // a screen, a prefs key, a link, an event's location, a file, a property
    bool hasLocation = false;
    std::string value;  // a prefs value
    PrefType prefType = PrefType::String;
    int fromSquare = -1;  // board squares, 0 = a1
    int toSquare = -1;
    double seconds = 0;  // Advance, LongPress; the time-out of the waits
    double low = 0;      // ExpectProperty bounds, the balance; Window: width, height
    double high = 0;
    int times = -1;  // ExpectLog: how many lines must match; -1: at least one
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

// The time-out of a wait step that names none, in seconds of game time.
constexpr double kDefaultTimeout = 10;
// How long a long-press holds when it names no time.
constexpr double kDefaultLongPress = 1;

// Parses a scenario; `file` names it in messages. Blank lines and lines starting with '#' are
// skipped. Stops at the first bad line.
ParseResult Parse(std::string_view text, const std::string& file);

// "e2" -> 12; -1 when the text is no square.
int ParseSquare(std::string_view name);

}  // namespace App::Scenarios
