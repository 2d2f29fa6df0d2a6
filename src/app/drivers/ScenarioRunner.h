#pragma once
// Runs a scenario on the game clock: each step acts through the pointer, the keyboard or the
// platform, or checks the game by polling its state every frame (the screen stack, the texts on
// screen, the wallet badge) and what it recorded (log lines through the logger's sink, analytics
// records). At the first expectation that does not hold it prints the step, what was expected
// and what was found, the screen stack and a screenshot's path, and stops.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Hub.h"
#include "runtime/Math.h"

#include "app/drivers/Pointer.h"
#include "app/drivers/Scenario.h"
#include "framework/Debug.h"
#include "framework/TorvanEvents.h"

namespace Runtime {
class GameObject;
class Scene;
class UiRect;
}  // namespace Runtime

namespace App {

class GameScene;

// What the runner plays on.
struct ScenarioTarget {
    Runtime::Scene* scene = nullptr;
    // The game: the board, the screens, the splash. May be null for a bare scene (the board and
    // screen steps then fail with a message).
    const GameScene* game = nullptr;
    // Runs one frame of the game (events, the frame, painting).
    std::function<void()> frame;
    // Paints the current frame into a PNG file; false when it cannot be written.
    std::function<bool(const std::string& file)> screenshot;
    // Gives the game a window of this many pixels from the next frame on; none: a fixed size.
    std::function<void(int width, int height)> resize;
};

class ScenarioRunner {
public:
    struct Options {
        // Where screenshots with relative names go, and the failure's screenshot.
        std::string outputDir = ".";
        // Receives the report's lines.
        std::function<void(const std::string&)> print;
        // Print each step as it starts.
        bool echoSteps = true;
    };

    ScenarioRunner(Scenarios::Scenario scenario, Options options);
    // Reads and parses a scenario file; null, with the reason in `error`, when it cannot.
    static std::unique_ptr<ScenarioRunner> Load(const std::string& file, Options options, std::string& error);
    ~ScenarioRunner();
    ScenarioRunner(const ScenarioRunner&) = delete;
    ScenarioRunner& operator=(const ScenarioRunner&) = delete;

    // Before the game's scene is built: starts watching the log and the analytics records, and
    // applies the "set pref" steps at the top of the scenario, so that the start-up reads them.
    void Prepare();
    // Runs the steps; 0 when every expectation held, 1 at the first one that did not.
    int Run(const ScenarioTarget& target);

    // The failure report (empty after a pass).
    const std::string& FailureReport() const { return _failureReport; }

    // Frames per second of game time: the game clock steps one 60 Hz frame per frame.
    static constexpr double kFrameRate = 60;

private:
    struct Failure {
        std::string expected;
        std::string found;
    };
    struct Sample {
        float x = 0, y = 0, scale = 1, rotation = 0, alpha = 1;
    };
    using Outcome = std::optional<Failure>;

    // Runs one step through its handler (one per kind of step, in StepHandlers).
    Outcome Execute(const Scenarios::Step& step);
    struct StepHandlers;
    friend struct StepHandlers;
    Outcome WaitUntil(double timeout, const std::function<bool()>& done,
                      const std::function<Failure()>& failure);
    void Frame();
    void Frames(int count);
    Outcome RunPointer();
    double GameTime() const;

    // Polling.
    struct VisibleText {
        std::string text;
        Runtime::UiRect* rect = nullptr;
    };
    std::vector<VisibleText> VisibleTexts() const;
    std::string ListVisibleTexts() const;
    Runtime::GameObject* Find(const Scenarios::ElementRef& ref) const;
    // Active, laid out, not transparent, on screen and not covered.
    bool Shown(const Runtime::GameObject* object) const;
    bool Covered(const Runtime::UiRect& rect) const;
    Sample SampleOf(const Runtime::GameObject& object) const;
    // Where the element is drawn, in window pixels (y down): a UI element's rectangle, a
    // sprite's through the main camera.
    std::optional<Runtime::Rect> WindowRect(const Runtime::GameObject& object) const;
    // Where a press on the element lands: a UI element's centre, a world object's position.
    std::optional<Runtime::Vec2> ScreenPoint(const Runtime::GameObject& object) const;
    std::vector<std::string> TextsIn(const Runtime::GameObject& object) const;
    std::string CurrentScreen() const;
    std::string ScreenStack() const;
    std::optional<double> DisplayedBalance() const;
    bool AnyLogLine(const Scenarios::TextPattern& pattern) const;
    // The log lines so far that match, counted up to `enough`.
    int LogLinesMatching(const Scenarios::TextPattern& pattern, int enough) const;
    bool AnyEvent(const Scenarios::EventPattern& event) const;
    std::string ListEvents() const;
    std::string FailureShot();
    std::string OutputPath(const std::string& name) const;
    Outcome ElementFailure(const Scenarios::ElementRef& ref, const char* expected) const;

    // The checks a wait polls and the matching expectation makes once, and what they found.
    Outcome NeedGame() const;
    bool TextFound(const Scenarios::TextPattern& text, const std::optional<Scenarios::ElementRef>& in) const;
    Failure TextFailure(const Scenarios::TextPattern& text, const std::optional<Scenarios::ElementRef>& in,
                        bool present) const;
    bool BalanceIs(double expected) const;
    Failure BalanceFailure(double expected) const;
    Failure EventFailure(const Scenarios::EventPattern& event) const;
    Failure LogFailure(const Scenarios::TextPattern& text) const;
    bool WhiteToMove() const;

    // The hub subscriptions the runner needs; kept here alone, so they move to connections in
    // one place.
    void SubscribeToAnalytics();

    Scenarios::Scenario _scenario;
    Options _options;
    ScenarioTarget _target;
    PointerScript _pointer;
    std::size_t _firstStep = 0;  // the steps Prepare applied are done
    bool _prepared = false;
    std::string _failureReport;

    // Log lines (tags stripped) from every thread; analytics records from the main thread.
    mutable std::mutex _logMutex;
    std::vector<std::string> _logLines;
    Torvan::Debug::Sink _previousSink;
    bool _sinkInstalled = false;
    std::vector<Torvan::EventData> _events;
    Runtime::Connection _eventListener;
};

}  // namespace App
