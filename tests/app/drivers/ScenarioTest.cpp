// The scenario language and its runner: the parser's steps and errors, and the runner on a small
// scene of its own (a button, a field, a label that slides), so each step's effect and each
// failure's report are seen without the whole game.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/DesktopLaunchLinks.h"
#include "app/drivers/Scenario.h"
#include "app/drivers/ScenarioRunner.h"
#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "framework/TorvanEvents.h"
#include "platform/KeyValueStore.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"
#include "runtime/World.h"

namespace {

using App::Scenarios::ElementRef;
using App::Scenarios::Parse;
using App::Scenarios::PrefType;
using App::Scenarios::Step;
namespace Steps = App::Scenarios::Steps;

// The step's own type (a failed test when it is of another).
template <class T>
const T& As(const Step& step) {
    // The function returns a reference, so a step of the wrong type needs an object that outlives
    // the call. The check is an EXPECT because an ASSERT cannot be used in a function that returns
    // a value; the test then goes on with default fields.
    static const T none{};
    const T* typed = std::get_if<T>(&step.action);
    EXPECT_TRUE(typed) << step.source << ": a step of another kind";
    return typed ? *typed : none;
}

// The index of each step type in the steps' variant, to compare a scenario's kinds in one table.
template <class... T>
std::vector<std::size_t> KindsOf() {
    // Each type is default-constructed and put into the variant, which then tells its own index.
    // The braces keep the order of the template arguments, and a type listed twice gives its index
    // twice, so the result can be laid beside a script step by step.
    return {App::Scenarios::Action(T{}).index()...};
}

TEST(ScenarioParser, ReadsAQuickTapOfAnElementOrASquare) {
    const auto result = Parse("quick-tap \"Next Level\"\nquick-tap e3\n", "quick.scenario");
    // A failed parse stops the test here, since the checks below index into the steps.
    ASSERT_TRUE(result.Ok()) << result.error;
    const auto& s = result.scenario.steps;
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(s[0].Is<Steps::QuickTap>());
    EXPECT_FALSE(As<Steps::QuickTap>(s[0]).at.OnBoard());
    EXPECT_EQ(As<Steps::QuickTap>(s[0]).at.element.value, "Next Level");
    EXPECT_TRUE(s[1].Is<Steps::QuickTap>());
    // Squares count from a1 = 0 along the ranks: file e is 4 and rank 3 adds 2 * 8, which gives
    // 20.
    EXPECT_EQ(As<Steps::QuickTap>(s[1]).at.square, 20);  // e3
}

// Parses one script with many forms of the language and checks it in two passes: first the kind of
// each step against a table, then chosen fields by step index. A line added in the middle of the
// script shifts the indices of the steps after it, in the table and in the checks below.
TEST(ScenarioParser, ReadsEveryStep) {
    const auto result = Parse(R"(# a comment, then a blank line

wait for screen LobbyScreen timeout 20
wait for "Next Level" in Card/Next Level Button timeout 5s
wait for /Lvl \d+/
wait for Play Button
wait for log "[App] ready"
wait for event Loading_Completed at Loading
wait for turn
wait for balance 10
wait 1.5
advance 2s
tap "Play"
tap e2
long-press Play Button for 2
drag e2 e4
drag "Coin" to Wallet Badge
type "hello \"you\""
press back
open link chesspuzzle://invite?code=AB12
set pref maxLevel 3
set pref volume 0.5
set pref name "Ann Lee"
expect screen GameplayScreen
expect text "Lvl 1" in Counter
expect no text /Win Not Ready/
expect shown Play Button
expect hidden "Saving"
expect enabled Undo Button
expect disabled Next Level Button
expect log /link activated: .*AB12/
expect event Sat_Collected
expect balance 10.00
expect moving Next Level Group
expect alpha of Undo Button between 0.1 0.9
screenshot out/win.png
window 960 540
expect apart State and Wallet Display
expect board aligned
press ctrl+a
set clipboard "player@wallet.example"
expect left of h6/Piece between 10 40
)",
                              "all.scenario");
    ASSERT_TRUE(result.Ok()) << result.error;
    const auto& s = result.scenario.steps;
    // The table follows the script line by line. Different wordings can share a kind: "wait 1.5"
    // and "advance 2s" are both Advance, and a quoted text and a /pattern/ are both WaitText,
    // while bare words after "wait for" make a WaitShown.
    const std::vector<std::size_t> kinds = KindsOf<
        Steps::WaitScreen, Steps::WaitText, Steps::WaitText, Steps::WaitShown, Steps::WaitLog, Steps::WaitEvent,
        Steps::WaitTurn, Steps::WaitBalance, Steps::Advance, Steps::Advance, Steps::Tap, Steps::Tap,
        Steps::LongPress, Steps::DragSquares, Steps::DragElements, Steps::Type, Steps::Back, Steps::OpenLink,
        Steps::SetPref, Steps::SetPref, Steps::SetPref, Steps::ExpectScreen, Steps::ExpectText, Steps::ExpectNoText,
        Steps::ExpectShown, Steps::ExpectHidden, Steps::ExpectEnabled, Steps::ExpectDisabled, Steps::ExpectLog,
        Steps::ExpectEvent, Steps::ExpectBalance, Steps::ExpectMoving, Steps::ExpectProperty, Steps::Screenshot,
        Steps::Window, Steps::ExpectApart, Steps::ExpectAligned, Steps::Key, Steps::SetClipboard,
        Steps::ExpectProperty>();
    // Must stop the test on a mismatch: the loop and the indices up to 39 rely on this size.
    ASSERT_EQ(s.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(s[i].action.index(), kinds[i]) << s[i].source;

    EXPECT_EQ(s[0].line, 3);
    EXPECT_EQ(As<Steps::WaitScreen>(s[0]).screen, "LobbyScreen");
    EXPECT_EQ(As<Steps::WaitScreen>(s[0]).timeout, 20);
    EXPECT_EQ(As<Steps::WaitText>(s[1]).text.text, "Next Level");
    ASSERT_TRUE(As<Steps::WaitText>(s[1]).in);
    EXPECT_EQ(As<Steps::WaitText>(s[1]).in->value, "Card/Next Level Button");
    // The unit is optional: "5s" here and the plain "20" above both read as seconds.
    EXPECT_EQ(As<Steps::WaitText>(s[1]).timeout, 5);
    EXPECT_TRUE(As<Steps::WaitText>(s[2]).text.regex);
    // The slashes are taken off and the backslash stays, so the pattern reaches the regular
    // expression as written.
    EXPECT_EQ(As<Steps::WaitText>(s[2]).text.text, "Lvl \\d+");
    EXPECT_EQ(As<Steps::WaitText>(s[2]).timeout, App::Scenarios::kDefaultTimeout);
    // Bare words name an element, while a quoted text finds it by what it displays, as in the tap
    // on "Play" below.
    EXPECT_EQ(As<Steps::WaitShown>(s[3]).element.by, ElementRef::By::Name);
    EXPECT_EQ(As<Steps::WaitShown>(s[3]).element.value, "Play Button");
    EXPECT_EQ(As<Steps::WaitEvent>(s[5]).event.description, "Loading_Completed");
    EXPECT_EQ(As<Steps::WaitEvent>(s[5]).event.location, "Loading");
    EXPECT_EQ(As<Steps::WaitBalance>(s[7]).balance, 10);
    EXPECT_EQ(As<Steps::Advance>(s[8]).seconds, 1.5);
    EXPECT_EQ(As<Steps::Tap>(s[10]).at.element.by, ElementRef::By::Text);
    EXPECT_EQ(As<Steps::Tap>(s[11]).at.square, 12);  // e2
    EXPECT_EQ(As<Steps::LongPress>(s[12]).seconds, 2);
    EXPECT_EQ(As<Steps::DragSquares>(s[13]).from, 12);
    EXPECT_EQ(As<Steps::DragSquares>(s[13]).to, 28);  // e4
    EXPECT_EQ(As<Steps::DragElements>(s[14]).from.value, "Coin");
    EXPECT_EQ(As<Steps::DragElements>(s[14]).to.value, "Wallet Badge");
    // The script is a raw string, so the parser itself sees the backslashes and has to turn each
    // \" into a plain quote.
    EXPECT_EQ(As<Steps::Type>(s[15]).text, "hello \"you\"");
    EXPECT_EQ(As<Steps::OpenLink>(s[17]).url, "chesspuzzle://invite?code=AB12");
    // The preference's type comes from how the value is written: 3 is an Int, 0.5 a Float, and a
    // quoted value a String.
    EXPECT_EQ(As<Steps::SetPref>(s[18]).type, PrefType::Int);
    EXPECT_EQ(As<Steps::SetPref>(s[19]).type, PrefType::Float);
    EXPECT_EQ(As<Steps::SetPref>(s[20]).type, PrefType::String);
    EXPECT_EQ(As<Steps::SetPref>(s[20]).value, "Ann Lee");
    EXPECT_EQ(As<Steps::ExpectProperty>(s[32]).property, "alpha");
    EXPECT_EQ(As<Steps::ExpectProperty>(s[32]).low, 0.1);
    EXPECT_EQ(As<Steps::ExpectProperty>(s[32]).high, 0.9);
    EXPECT_EQ(As<Steps::ExpectProperty>(s[32]).element.value, "Undo Button");
    EXPECT_EQ(As<Steps::Window>(s[34]).width, 960);
    EXPECT_EQ(As<Steps::Window>(s[34]).height, 540);
    // The word "and" divides the two names, so each may hold spaces.
    EXPECT_EQ(As<Steps::ExpectApart>(s[35]).first.value, "State");
    EXPECT_EQ(As<Steps::ExpectApart>(s[35]).second.value, "Wallet Display");
    EXPECT_EQ(As<Steps::Key>(s[37]).key, "ctrl+a");
    EXPECT_EQ(As<Steps::SetClipboard>(s[38]).text, "player@wallet.example");
    EXPECT_EQ(As<Steps::ExpectProperty>(s[39]).property, "left");
    // The name begins like a square, but the path after it keeps it an element.
    EXPECT_EQ(As<Steps::ExpectProperty>(s[39]).element.value, "h6/Piece");
    EXPECT_EQ(As<Steps::ExpectProperty>(s[39]).high, 40);
}

TEST(ScenarioParser, BadLinesNameTheFileTheLineAndWhatIsWrong) {
    // Each error is looked for as a part of the message. The first two rows spell out the file and
    // the line; the others give only the wording. Some values sit just outside what a type can
    // hold: 99999999999 is above the largest 32-bit integer, 2147483647, and 1e50 is above the
    // largest float, about 3.4e38.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"jump e2", "x.scenario:3: unknown step \"jump\""},
        {"wait 1x", "x.scenario:3: bad number \"1x\" (seconds)"},
        {"wait -1", "seconds cannot be negative"},
        {"wait for \"Play\" timeout soon", "bad number \"soon\" (seconds)"},
        {"expect glowing Play Button", "unknown expectation \"glowing\""},
        {"expect colour of Play between 0 1", "unknown expectation \"colour\""},
        {"expect alpha of Play between 1 0", "the low end is above the high end"},
        {"expect alpha of Play", "expect alpha of ELEMENT between LOW HIGH"},
        {"tap", "missing element to tap"},
        {"tap \"Play\" Button", "bad element to tap"},
        {"wait for \"Play", "a quoted text is not closed"},
        {"expect log /a(/", "bad regular expression /a(/"},
        {"expect log \"a\" times 1.5", "bad number \"1.5\" (lines)"},
        {"expect text Play", "missing text: a text in quotes or a /regular expression/"},
        {"set pref maxLevel 1.2.3", "bad number \"1.2.3\""},
        {"set pref maxLevel 99999999999", "bad number \"99999999999\" (a whole number"},
        {"set pref volume 1e50", "bad number \"1e50\" (too large for a decimal)"},
        {"drag e2", "drag SQUARE SQUARE (drag e2 e4) or drag ELEMENT to ELEMENT"},
        {"press home", "press what? (press back, enter, ctrl+a, ctrl+c, ctrl+x or ctrl+v)"},
        {"set clipboard hello", "set clipboard \"the text in quotes\""},
        {"type hello", "type \"the text in quotes\""},
        {"expect screen LobbyScreen now", "unexpected \"now\" after the screen name"},
        {"window 960", "window WIDTH HEIGHT"},
        {"window 960 40", "a window side is a whole number of pixels from 90 to 4096"},
        {"window 960.5 540", "a window side is a whole number"},
        {"expect apart State", "expect apart ELEMENT and ELEMENT"},
        {"expect apart and Badge", "missing first element"},
        {"expect board straight", "expect board aligned"},
    };
    for (const auto& c : cases) {
        // Two lines before the bad one: a comment and a good step.
        const auto result = Parse(std::string("# start\nwait 1\n") + c.text + "\nwait 2\n", "x.scenario");
        // A good step also follows the bad line, and it must not hide the error.
        EXPECT_FALSE(result.Ok()) << c.text;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.text << "\n  gave: " << result.error;
        EXPECT_NE(result.error.find(std::string("in: ") + c.text), std::string::npos) << result.error;
        // One bad line drops the whole script, even the good "wait 1" before it, so a caller
        // cannot play half a scenario.
        EXPECT_TRUE(result.scenario.steps.empty());
    }
}

// A small scene: a "Press me" button that writes "Pressed N" into a label and logs, a field, a
// label that slides across in one second once the button is pressed, and a disabled button.
class RunnerScene : public ::testing::Test {
protected:
    void SetUp() override {
        // Preferences go to memory for the test, so a "set pref" step leaves nothing in the
        // player's store.
        Torvan::LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>());
        _scene.MakeCurrent();
        Runtime::GameObject* canvas = _scene.CreateObject("Canvas");
        canvas->AddComponent<Runtime::UiRect>();
        canvas->AddComponent<Runtime::Canvas>();
        canvas->GetComponent<Runtime::UiRect>()->Stretch();

        Runtime::GameObject* button = Element(canvas, "Press Button", {0, 400}, {500, 150});
        button->AddComponent<Runtime::Image>();
        auto* press = button->AddComponent<Runtime::Button>();
        Label(button, "Label", "Press me");
        // The text sits in a child of Status, so "in Status" has to look below the named element.
        Runtime::Text* status = Label(Element(canvas, "Status", {0, 200}, {800, 100}), "Text", "Waiting");
        // Positions count from the middle of the canvas. With the middle at x = 540 on screen, the
        // slider starts at 540 - 300 = 240 and comes to rest at 540 + 300 = 840.
        _slider = Element(canvas, "Slider", {-300, -200}, {200, 100});
        Label(_slider, "Text", "Sliding");
        press->onClick.Add([this, status] {
            ++_presses;
            // The bold tags are there for the matching: scenarios expect "Pressed 1", so a text is
            // compared and reported as a player reads it, without its markup.
            status->SetText("Pressed <b>" + std::to_string(_presses) + "</b>");
            Torvan::Debug::Log("[Test] pressed " + std::to_string(_presses), Torvan::LogLevel::Message);
            Runtime::Tweens::LocalMove(_slider->transform, {300, -200, 0}, 1.0f);
            // The place comes first here and the event second, the reverse of the script's "event
            // Button_Pressed at TestScreen".
            Torvan::TorvanEvents::RecordEvent(std::string("TestScreen"), std::string("Button_Pressed"));
        });

        Runtime::GameObject* fieldObject = Element(canvas, "Name Field", {0, 0}, {600, 120});
        fieldObject->AddComponent<Runtime::Image>();
        _field = fieldObject->AddComponent<Runtime::InputField>();
        // The typed text is shown through this child label, which lies inside Name Field for the
        // scenario's text check.
        _field->textComponent = Label(fieldObject, "Text", "");

        Runtime::GameObject* volume = Element(canvas, "Volume", {0, -350}, {600, 60});
        volume->AddComponent<Runtime::Image>();
        _volume = volume->AddComponent<Runtime::Slider>();
        // Marks where to let go of the volume bar. The bar runs from -300 to 300, and this
        // element's middle at 290 lies 590 of 600 units along it, about 0.98, which clears the
        // 0.95 that the test asks for.
        Element(canvas, "Right End", {290, -350}, {20, 60});

        Runtime::GameObject* off = Element(canvas, "Off Button", {0, -500}, {400, 120});
        off->AddComponent<Runtime::Image>();
        off->AddComponent<Runtime::Button>()->SetInteractable(false);
        Label(off, "Label", "Off");
    }
    void TearDown() override {
        // Recorded events and the chosen store are global and outlive the scene, so without these
        // resets they would carry over into the next test.
        Torvan::TorvanEvents::ResetForTests();
        Torvan::LocalStore::Reset();
    }

    Runtime::GameObject* Element(Runtime::GameObject* parent, const char* name, Runtime::Vec2 at,
                                 Runtime::Vec2 size) {
        Runtime::GameObject* object = _scene.CreateObject(name, parent);
        auto* rect = object->AddComponent<Runtime::UiRect>();
        rect->size = size;
        rect->SetAnchoredPosition(at);
        return object;
    }
    // The label fills its parent, so a text and the button that holds it cover the same area; the
    // failing "expect apart" case builds on that overlap.
    Runtime::Text* Label(Runtime::GameObject* parent, const char* name, const char* text) {
        Runtime::GameObject* object = _scene.CreateObject(name, parent);
        object->AddComponent<Runtime::UiRect>()->Stretch();
        return object->AddComponent<Runtime::Text>(text);
    }

    // Runs a scenario on the scene; returns the exit code, the report lines in `_printed`.
    int Play(const std::string& text) {
        // The parse is checked with EXPECT because the function returns a value. A script that
        // fails to parse has no steps left to play.
        auto parsed = Parse(text, "t.scenario");
        EXPECT_TRUE(parsed.Ok()) << parsed.error;
        App::ScenarioRunner::Options options;
        // Lines are appended, so a test that plays more than once has to clear _printed in
        // between.
        options.print = [this](const std::string& line) { _printed += line + "\n"; };
        options.echoSteps = false;
        App::ScenarioRunner runner(std::move(parsed.scenario), options);
        // Only a scene and a frame function are given. Steps that need more, such as a board or a
        // window that can change size, fail with a report of what this run lacks.
        App::ScenarioTarget target;
        target.scene = &_scene;
        target.frame = [this] {
            // The clock moves before the tick, so the scene sees the new time in that same frame.
            // Time passes only when the runner asks for a frame: "wait 2" is about 120 frames and
            // does not depend on the machine's speed.
            _clock.Advance(1.0 / 60.0);
            _scene.Tick();
        };
        return runner.Run(target);
    }

    // Must stay declared before the scene, whose initializer takes the clock; members are built in
    // this order and destroyed in reverse.
    Runtime::ManualClock _clock;
    Runtime::Scene _scene{_clock.AsClock()};
    Runtime::GameObject* _slider = nullptr;
    Runtime::InputField* _field = nullptr;
    Runtime::Slider* _volume = nullptr;
    int _presses = 0;
    std::string _printed;
};

TEST_F(RunnerScene, PlaysThePointerTheKeyboardAndTheChecks) {
    // Has to live through the whole play: the "open link" step goes through it, and without such
    // an object the step fails, as a case in the next test shows.
    App::DesktopLaunchLinks links("");
    // The order of the steps matters. The log is counted as one press before the second tap adds
    // another. The slider is checked 0.25 s into its one-second slide, when it is still between
    // its ends at 240 and 840, and again after two more seconds, when it must rest within a pixel
    // of 840.
    const int code = Play(R"(
set pref maxLevel 4
expect text "Waiting" in Status
expect hidden "Pressed 1"
tap "Press me"
expect text "Pressed 1" in Status
expect log "[Test] pressed 1"
expect log "[Test] pressed" times 1
expect log "[Test] never said" times 0
expect event Button_Pressed at TestScreen
wait 0.25
expect moving Slider
expect x of Slider between 300 700
tap Press Button
wait for /Pressed [2-9]/ timeout 1
tap Name Field
type "Ann"
expect text "Ann" in Name Field
press back
expect disabled "Off"
expect enabled Press Button
expect apart Press Button and Name Field
open link chesspuzzle://invite?code=AB12
expect log /link activated: chesspuzzle:\/\/invite\?code=AB12/
wait 2
expect x of Slider between 839 841
long-press "Press me" for 0.5
expect text "Pressed 3" in Status
drag Volume to Right End
)");
    EXPECT_EQ(code, 0) << _printed;
    // A tap by text, a tap by name and the long press; holding the button for half a second still
    // counts as one click.
    EXPECT_EQ(_presses, 3);
    EXPECT_GT(_volume->Value(), 0.95f) << "dragged from the middle to the right end";
    // Every frame was one 60 Hz step: the waits, the half-second press and the pointer's frames.
    EXPECT_GT(_clock.Now(), 0.25 + 2 + 0.5);
    // The waits and the long press add up to 2.75 s. The bound leaves 2 s more, or 120 frames, for
    // the frames of the other steps.
    EXPECT_LT(_clock.Now(), 0.25 + 2 + 0.5 + 2);
    // Back closes the field but keeps what was typed.
    EXPECT_EQ(_field->GetText(), "Ann");
    EXPECT_FALSE(_field->IsFocused()) << "Back (Escape) ends the edit";
    EXPECT_EQ(Torvan::Prefs::GetInt("maxLevel", 0), 4);
    EXPECT_NE(_printed.find("scenario passed: t.scenario"), std::string::npos) << _printed;
}

TEST_F(RunnerScene, AFailureReportsTheStepWhatWasExpectedAndWhatShows) {
    const struct {
        const char* scenario;
        int line;
        const char* expected;
        const char* found;
    } cases[] = {
        {"tap \"Press me\"\nexpect text \"Pressed 2\" in Status", 2, "expected: text \"Pressed 2\" in Status",
         "found:    Status holds \"Pressed 1\""},
        {"wait for \"Done\" timeout 0.1", 1, "expected: text \"Done\" on screen within 0.1 s",
         "found:    not among the visible texts"},
        {"expect no text /Press/", 1, "expected: no text /Press/ on screen", "found:    it is shown"},
        {"tap \"Nowhere\"", 1, "expected: \"Nowhere\" shown, to press it",
         "found:    no element \"Nowhere\""},
        {"expect enabled Off Button", 1, "expected: Off Button enabled", "found:    Off Button is disabled"},
        {"expect moving Slider", 1, "expected: Slider moving", "found:    at rest"},
        {"type \"x\"", 1, "no field has the focus", ""},
        {"wait for turn", 1, "a game with a board", ""},
        {"expect event Lobby_Ready", 1, "an analytics event Lobby_Ready", ""},
        {"wait 0.5\nexpect log \"[Test] pressed\"", 2, "a log line with \"[Test] pressed\"", ""},
        {"open link x://y", 1, "the platform's launch links", "none in this run"},
        {"tap \"Press me\"\ntap \"Press me\"\nexpect log \"[Test] pressed\" times 1", 3,
         "expected: 1 log lines with \"[Test] pressed\"", "found:    more than that"},
        {"expect log \"[Test] pressed\" times 2", 1, "expected: 2 log lines with", "found:    0"},
        {"expect apart Press Button and \"Press me\"", 1, "expected: Press Button and \"Press me\" apart",
         "found:    they overlap by"},
        {"window 960 540", 1, "a window of another size", "this run has a fixed size"},
    };
    for (const auto& c : cases) {
        // Play appends to the report, so without this a row could pass on the text of an earlier
        // one.
        _printed.clear();
        EXPECT_EQ(Play(c.scenario), 1) << c.scenario;
        EXPECT_NE(_printed.find("scenario FAILED at t.scenario:" + std::to_string(c.line)), std::string::npos)
            << _printed;
        EXPECT_NE(_printed.find(c.expected), std::string::npos) << _printed;
        EXPECT_NE(_printed.find(c.found), std::string::npos) << _printed;
        // What a person sees, to tell what went wrong.
        EXPECT_NE(_printed.find("visible texts: \"Press me\""), std::string::npos) << _printed;
        EXPECT_NE(_printed.find("screens: "), std::string::npos) << _printed;
    }
}

TEST_F(RunnerScene, PressesAWorldObjectWhereTheCameraShowsIt) {
    Runtime::Camera* camera = _scene.CreateObject("Camera")->AddComponent<Runtime::Camera>();
    // Moves the camera ten units back along z, away from the marker's plane at z = 0.
    camera->Object().transform.localPosition = {0, 0, -10};
    Runtime::GameObject* marker = _scene.CreateObject("Marker");
    marker->transform.localPosition = {2, 3, 0};
    EXPECT_EQ(Play("tap Marker\n"), 0) << _printed;
    // The marker has no UI rectangle, so the runner has to project its position. The same
    // projection is worked out here and compared with where the tap left the pointer.
    const Runtime::Vec2 expected = camera->WorldToScreen({2, 3, 0});
    EXPECT_NEAR(_scene.GetInput().PointerPosition().x, expected.x, 0.01f);
    EXPECT_NEAR(_scene.GetInput().PointerPosition().y, expected.y, 0.01f);
    // Guards the two checks above: 540 is the middle of the screen, and a marker that projected
    // there would also match a pointer that was simply sent to the centre.
    EXPECT_GT(std::abs(expected.x - 540), 10.0f) << "off the screen's centre";
}

}  // namespace
