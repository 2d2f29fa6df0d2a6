/*
 * Plays a parsed scenario against a running scene. Load reads and parses the text, Prepare hooks
 * the log and the analytics, and Run takes the steps in order until one fails. Execute sends a
 * step to its overload in StepHandlers, which answers with an Outcome: empty for success,
 * otherwise what was expected and what was found. Handlers move the game on through Frame and look
 * at the screen through Find and Shown, which read the rectangles the last layout left. Log lines
 * and events gather from Prepare on, and the checks search all of them, so a check also finds what
 * was recorded before its own step.
 */
#include "app/drivers/ScenarioRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <variant>

#include <re2/re2.h>

#include "app/GameScene.h"
#include "framework/Prefs.h"
#include "game/match/GameManager.h"
#include "platform/LaunchLinks.h"
#include "runtime/Input.h"
#include "runtime/RichText.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "runtime/World.h"
#include "screens/ScreenController.h"
#include "screens/Screens.h"

namespace App {

namespace {

using Scenarios::ElementRef;
using Scenarios::Step;
namespace Steps = Scenarios::Steps;
using Scenarios::TextPattern;

// Gives an empty string for text that is empty or all blanks. Past that test a non-blank character
// exists, so the second search cannot come back empty-handed.
std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// What a person reads: the text without its tags (an inline picture leaves no gap), each run of
// blanks and line breaks one blank.
std::string Readable(std::string_view text) {
    // Tags go first and the trim comes after, so blanks that stood just inside an outer tag are
    // cut too. A blank is dropped when the output already ends in one: "Play \n now" gives "Play
    // now".
    std::string plain;
    for (char c : Trim(Runtime::StripRichText(text))) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (blank && !plain.empty() && plain.back() == ' ') continue;
        plain += blank ? ' ' : c;
    }
    return plain;
}

// A plain pattern must equal the whole text, a regular expression may match anywhere in it. The
// pattern is trimmed but its inner blanks are not folded as those of the readable text are, so it
// has to be written with single blanks. RE2::Quiet keeps a malformed expression from logging; it
// then matches nothing.
bool Matches(const TextPattern& pattern, const std::string& readable) {
    if (!pattern.regex) return readable == Trim(pattern.text);
    return RE2::PartialMatch(readable, RE2(pattern.text, RE2::Quiet));
}

// Lists texts for a failure message, as "Play", "Shop", with "(none)" for an empty list so that
// the message never ends in nothing.
std::string Quoted(const std::vector<std::string>& texts) {
    if (texts.empty()) return "(none)";
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "\"" : ", \"") + t + "\"";
    return out;
}

// Default stream formatting: up to six significant digits and no trailing zeros, so 2.50 prints as
// 2.5 and 1234567 as 1.23457e+06. Callers round first where they want fewer decimals.
std::string Number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Parents come before their children, which sets the order Find falls back on when no match shows.
// A destroyed object takes its whole subtree out of the list; inactive objects stay in, so a
// hidden element can still be reported as hidden and not as missing.
void CollectObjects(Runtime::GameObject* object, std::vector<Runtime::GameObject*>& out) {
    if (object->IsDestroyed()) return;
    out.push_back(object);
    for (Runtime::GameObject* child : object->Children()) CollectObjects(child, out);
}

bool PathEndsWith(const Runtime::GameObject* object, std::string_view path) {
    // Compares the names from the last one up.
    std::size_t end = path.size();
    // For "WalletDisplay/Value" the first pass finds the slash at 13 and compares "Value" with the
    // object, the second finds no further slash, compares "WalletDisplay" with the parent and
    // succeeds. Names are compared whole, so "Display/Value" does not match there. Running out of
    // parents before the path is used up is a mismatch.
    while (object) {
        const std::size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
        const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
        if (object->Name() != path.substr(begin, end - begin)) return false;
        if (slash == std::string_view::npos) return true;
        end = slash;
        object = object->Parent();
    }
    return false;
}

}  // namespace

ScenarioRunner::ScenarioRunner(Scenarios::Scenario scenario, Options options)
    : _scenario(std::move(scenario)), _options(std::move(options)) {
    // An empty print function becomes one that does nothing, so the rest of the class calls it
    // without a test.
    if (!_options.print) _options.print = [](const std::string&) {};
}

// Returns null with `error` filled in when the file cannot be opened or does not parse; on success
// `error` is left as it was. The file name goes to Parse as well, so that its messages can name
// the file.
std::unique_ptr<ScenarioRunner> ScenarioRunner::Load(const std::string& file, Options options,
                                                     std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "Cannot read the scenario " + file;
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    Scenarios::ParseResult parsed = Scenarios::Parse(text.str(), file);
    if (!parsed.Ok()) {
        error = parsed.error;
        return nullptr;
    }
    return std::make_unique<ScenarioRunner>(std::move(parsed.scenario), std::move(options));
}

ScenarioRunner::~ScenarioRunner() {
    // The installed sink captures `this`, so it has to be taken out before the runner's members
    // go. The flag keeps a runner that was never prepared from replacing a sink it did not
    // install.
    if (_sinkInstalled) Torvan::Debug::SetSink(_previousSink);
}

void ScenarioRunner::SubscribeToAnalytics() {
    // Every analytics record, as the backend sender gets it, for as long as the runner lives.
    _eventListener =
        Torvan::TorvanEvents::OnEventFired.Connect([this](const Torvan::EventData& data) { _events.push_back(data); });
}

// Runs its work once: a caller may prepare the runner early, and Run then calls it again without
// effect. The log and analytics hooks go in before the leading set pref steps, so whatever those
// steps record is kept as well.
void ScenarioRunner::Prepare() {
    if (_prepared) return;
    _prepared = true;
    // Every log line passes through here on its way to wherever it went before.
    _previousSink = Torvan::Debug::SetSink(
        [this](Torvan::LogChannel channel, std::string_view text, const void* context) {
            {
                // The lock covers the append alone and is released before the line is passed on,
                // so the earlier sink does not run while _logMutex is held. The line is stored in
                // its readable form, without tags and with blanks folded, and log patterns are
                // matched against that form.
                std::lock_guard lock(_logMutex);
                _logLines.push_back(Readable(text));
            }
            if (_previousSink)
                _previousSink(channel, text, context);
            else
                Torvan::Debug::WriteDefault(channel, text);
        });
    _sinkInstalled = true;
    SubscribeToAnalytics();
    // Only the unbroken run of set pref steps at the head is taken here; _firstStep then tells Run
    // where to go on. With pref, pref, tap, pref, the first two run now, _firstStep becomes 2, and
    // the last one runs in its place after the tap. The SetPref handler touches no scene, so this
    // works before a target is set, and it returns no failure that could be lost here.
    while (_firstStep < _scenario.steps.size() && _scenario.steps[_firstStep].Is<Scenarios::Steps::SetPref>()) {
        Execute(_scenario.steps[_firstStep]);
        ++_firstStep;
    }
}

// Without a scene the clock reads 0.
double ScenarioRunner::GameTime() const {
    return _target.scene ? _target.scene->GetTime().RealtimeSinceStartup() : 0;
}

void ScenarioRunner::Frame() {
    // The pointer is fed before the frame so that this very frame handles it. The layout comes
    // last because Find, Shown and ScreenPoint read rectangles without laying out anything
    // themselves; without it they would judge positions from before this frame's changes.
    _pointer.FeedNext(_target.scene->GetInput());
    _target.frame();
    // The rectangles as the frame left them, for the checks that follow.
    _target.scene->Ui().Layout();
}

void ScenarioRunner::Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
}

// Plays the queued gesture to its end, one feed per frame. Pointer handlers queue a gesture and
// then return through here, so a step is over only when its press has been released.
ScenarioRunner::Outcome ScenarioRunner::RunPointer() {
    while (!_pointer.Empty()) Frame();
    // One more frame, so what the release started has begun.
    Frame();
    return std::nullopt;
}

// The condition is tested before the first frame, so one that already holds costs no time.
// `failure` is called only when the time is up, and so describes the screen as it stands then.
ScenarioRunner::Outcome ScenarioRunner::WaitUntil(double timeout, const std::function<bool()>& done,
                                                  const std::function<Failure()>& failure) {
    // The time-out counts on the game clock. The backend and the engine's search run in real
    // time beside the stepped frames, so a wait also gives them that much real time.
    const double start = GameTime();
    const auto wallStart = std::chrono::steady_clock::now();
    while (!done()) {
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        // Both clocks must have run out. With a time-out of 10 s and frames that step faster than
        // real time, the game clock may pass 10 after 2 s; the wait goes on, with the game clock
        // running further ahead, until 10 s of real time are gone too. A time-out of 0 tests the
        // condition once and fails without running a frame.
        if (GameTime() - start >= timeout && wall >= timeout) {
            Failure f = failure();
            f.expected += " within " + Number(timeout) + " s";
            return f;
        }
        Frame();
    }
    return std::nullopt;
}

// Returns 0 when every step passed and 1 at the first failure; the steps after it are not run.
int ScenarioRunner::Run(const ScenarioTarget& target) {
    _target = target;
    Prepare();
    // The first step may be an expectation or a tap, which needs rectangles before any frame of
    // this run has made them.
    _target.scene->Ui().Layout();
    const auto wallStart = std::chrono::steady_clock::now();
    const double gameStart = GameTime();
    for (std::size_t i = _firstStep; i < _scenario.steps.size(); ++i) {
        const Step& step = _scenario.steps[i];
        // Printed before the step runs, so a step that hangs or crashes is the last one echoed.
        // The time is rounded to hundredths: 3.14159 shows as 3.14.
        if (_options.echoSteps)
            _options.print("[" + Number(std::round((GameTime() - gameStart) * 100) / 100) + " s] " +
                           _scenario.file + ":" + std::to_string(step.line) + ": " + step.source);
        Outcome failure = Execute(step);
        if (!failure) continue;
        // No frame runs between the failure and this report, so the texts, the screens and the
        // picture show the state the failing step left behind.
        std::ostringstream report;
        report << "scenario FAILED at " << _scenario.file << ":" << step.line << ": " << step.source << "\n"
               << "  expected: " << failure->expected << "\n"
               << "  found:    " << failure->found << "\n"
               << "  visible texts: " << ListVisibleTexts() << "\n"
               << "  screens: " << ScreenStack() << "\n"
               << "  screenshot: " << FailureShot();
        // Kept as well as printed, since the print function may be the one that does nothing.
        _failureReport = report.str();
        _options.print(_failureReport);
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // The count takes in the leading set pref steps that Prepare ran, although the loop above
    // skipped them.
    _options.print("scenario passed: " + _scenario.file + ", " + std::to_string(_scenario.steps.size()) +
                   " steps, " + Number(std::round((GameTime() - gameStart) * 10) / 10) +
                   " s of game time in " + Number(std::round(wall * 100) / 100) + " s");
    return 0;
}

// A relative name is placed under the output directory, an absolute one is used as it is:
// "shots/a.png" with the directory "out" gives "out/shots/a.png", and "out/shots" is created. An
// error in creating it is not reported here; it shows when the picture cannot be written.
std::string ScenarioRunner::OutputPath(const std::string& name) const {
    std::filesystem::path path(name);
    if (path.is_relative()) path = std::filesystem::path(_options.outputDir) / path;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return path.string();
}

std::string ScenarioRunner::FailureShot() {
    if (!_target.screenshot) return "(none)";
    // Named after the scenario without its folder and extension: "flows/shop.txt" gives
    // "shop-failed.png". Two scenarios with the same stem and output directory therefore write to
    // the same picture.
    const std::string path =
        OutputPath(std::filesystem::path(_scenario.file).stem().string() + "-failed.png");
    return _target.screenshot(path) ? path : path + " (could not be written)";
}

// ---- polling --------------------------------------------------------------------------------

std::vector<ScenarioRunner::VisibleText> ScenarioRunner::VisibleTexts() const {
    // The list follows the paint order, so a text painted later stands later. Each entry keeps a
    // pointer to its rectangle, so the list should be used before the next frame, which may
    // destroy objects.
    std::vector<VisibleText> out;
    for (Runtime::UiRect* rect : _target.scene->Ui().PaintOrder()) {
        auto* text = rect->GetComponent<Runtime::Text>();
        // Shown judges the object and its rectangle, not whether the Text component is switched
        // on, so that is asked separately.
        if (!text || !text->IsActiveAndEnabled() || !Shown(&rect->Object())) continue;
        std::string readable = Readable(text->GetText());
        if (!readable.empty()) out.push_back({std::move(readable), rect});
    }
    return out;
}

std::string ScenarioRunner::ListVisibleTexts() const {
    std::vector<std::string> texts;
    for (const auto& t : VisibleTexts()) texts.push_back(t.text);
    return Quoted(texts);
}

// Accepts null, so the result of Find can be passed straight in; a missing element then counts as
// not shown.
bool ScenarioRunner::Shown(const Runtime::GameObject* object) const {
    if (!object || object->IsDestroyed() || !object->ActiveInHierarchy()) return false;
    auto* rect = object->GetComponent<Runtime::UiRect>();
    if (!rect) {
        // A world object: shown while active, and a sprite while it draws something.
        auto* sprite = object->GetComponent<Runtime::SpriteRenderer>();
        return !sprite || (!sprite->Sprite().empty() && sprite->Alpha() > 0.01f);
    }
    if (!rect->IsLaidOut()) return false;
    float alpha = rect->EffectiveAlpha();
    // The element's effective alpha and its graphic's own alpha multiply: 0.1 times 0.05 is 0.005,
    // which is under the limit of 0.01 and counts as invisible even though neither factor is.
    if (auto* graphic = object->GetComponent<Runtime::Graphic>()) alpha *= graphic->Alpha();
    if (alpha <= 0.01f) return false;
    const Runtime::Vec2 screen = _target.scene->ScreenSize();
    const Runtime::Rect bounds = rect->ScreenBounds();
    // Only an element wholly outside the window is ruled out here. One that merely touches an edge
    // from outside, with XMax at 0, is out; one with a single pixel inside goes on to the next
    // tests.
    if (bounds.XMax() <= 0 || bounds.YMax() <= 0 || bounds.x >= screen.x || bounds.y >= screen.y)
        return false;
    if (rect->HasClip() && bounds.Intersect(rect->ClipRect()).width <= 0) return false;
    return !Covered(*rect);
}

bool ScenarioRunner::Covered(const Runtime::UiRect& rect) const {
    // Covered when an opaque image painted later (not one of its own) spans it whole: a
    // screen's background over the screen beneath it.
    const auto& order = _target.scene->Ui().PaintOrder();
    // A rectangle that is missing from the paint order has nothing painted after it to compare
    // with, so it is reported as not covered.
    auto self = std::find(order.begin(), order.end(), &rect);
    if (self == order.end()) return false;
    const Runtime::Rect bounds = rect.ScreenBounds();
    for (auto it = self + 1; it != order.end(); ++it) {
        const Runtime::UiRect* over = *it;
        auto* image = over->GetComponent<Runtime::Image>();
        if (!image || !image->IsActiveAndEnabled() || !over->IsLaidOut()) continue;
        // A see-through layer does not hide what lies beneath: a dimming image with alpha 0.6 is
        // passed over, and so is an opaque one inside a group faded to 0.5.
        if (image->Alpha() * over->EffectiveAlpha() < 0.98f) continue;
        // A child's image is part of the element itself: a button stays shown although its own
        // picture fills it completely.
        if (rect.Object().IsAncestorOf(&over->Object())) continue;
        const Runtime::Rect cover = over->ScreenBounds();
        // One image has to span the whole rectangle. Partial cover does not count, nor do two
        // images that hide the element only between them.
        if (cover.x <= bounds.x && cover.y <= bounds.y && cover.XMax() >= bounds.XMax() &&
            cover.YMax() >= bounds.YMax())
            return true;
    }
    return false;
}

// The result may be hidden, so callers test it with Shown where that matters. It is a plain
// pointer that a later frame can leave dangling; ExpectMoving holds it in a Ref for that reason.
Runtime::GameObject* ScenarioRunner::Find(const ElementRef& ref) const {
    // The top-most match that shows; else any match, so a hidden element is still named.
    std::unordered_map<const Runtime::GameObject*, std::size_t> paintIndex;
    const auto& order = _target.scene->Ui().PaintOrder();
    // Positions are stored from 1 up, which leaves 0 for objects outside the paint order, such as
    // sprites in the world. A shown element of the interface therefore wins over a world object of
    // the same name.
    for (std::size_t i = 0; i < order.size(); ++i) paintIndex[&order[i]->Object()] = i + 1;
    auto topMost = [&](const std::vector<Runtime::GameObject*>& candidates) -> Runtime::GameObject* {
        Runtime::GameObject* best = nullptr;
        std::size_t bestIndex = 0;
        for (Runtime::GameObject* o : candidates) {
            if (!Shown(o)) continue;
            auto it = paintIndex.find(o);
            const std::size_t index = it == paintIndex.end() ? 0 : it->second;
            // On equal positions the later candidate wins, so of two shown world objects the one
            // collected last is taken. Testing `best` first lets a candidate with position 0 be
            // chosen at all.
            if (!best || index >= bestIndex) {
                best = o;
                bestIndex = index;
            }
        }
        return best ? best : (candidates.empty() ? nullptr : candidates.front());
    };
    std::vector<Runtime::GameObject*> candidates;
    // A search by text draws on the visible texts only, so a hidden text gives null and is
    // reported as no element, unlike a hidden object searched by name. The result is the object
    // that carries the text, not the button around it; Usable looks for the button further up.
    if (ref.by == ElementRef::By::Text) {
        for (const auto& t : VisibleTexts())
            if (t.text == Trim(ref.value)) candidates.push_back(&t.rect->Object());
        return topMost(candidates);
    }
    std::vector<Runtime::GameObject*> all;
    for (Runtime::GameObject* root : _target.scene->Roots()) CollectObjects(root, all);
    // Inactive objects are among the candidates here, and topMost returns the first of them when
    // none is shown.
    for (Runtime::GameObject* o : all)
        if (PathEndsWith(o, ref.value)) candidates.push_back(o);
    return topMost(candidates);
}

// The point is the middle of the whole rectangle, even when part of it lies outside the window or
// under something else. A world object has no point when the scene has no main camera.
std::optional<Runtime::Vec2> ScenarioRunner::ScreenPoint(const Runtime::GameObject& object) const {
    if (auto* rect = object.GetComponent<Runtime::UiRect>()) return rect->ScreenBounds().Center();
    // A world object, where the main camera shows it.
    if (Runtime::Camera* camera = _target.scene->MainCamera())
        return camera->WorldToScreen(object.transform.Position());
    return std::nullopt;
}

// Measures an element for the moving and property checks. A rectangle is measured through its
// canvas matrix, while an object without a laid-out rectangle gives its world position, so the two
// kinds of x and y are in different units.
ScenarioRunner::Sample ScenarioRunner::SampleOf(const Runtime::GameObject& object) const {
    Sample s;
    if (auto* rect = object.GetComponent<Runtime::UiRect>(); rect && rect->IsLaidOut()) {
        const Runtime::Affine& m = rect->CanvasMatrix();
        const Runtime::Vec2 centre = m.Apply(rect->LocalRect().Center());
        s.x = centre.x;
        s.y = centre.y;
        // Only the horizontal scale is taken, here and for world objects below, so a change in
        // height alone does not show in `scale`.
        s.scale = m.Scale().x;
        s.alpha = rect->EffectiveAlpha();
        if (auto* graphic = object.GetComponent<Runtime::Graphic>()) s.alpha *= graphic->Alpha();
    } else {
        // The alpha is not read on this path, so a world object keeps the value a new Sample
        // starts with.
        const Runtime::Vec3 p = object.transform.Position();
        s.x = p.x;
        s.y = p.y;
        s.scale = object.transform.LossyScale().x;
    }
    s.rotation = object.transform.Rotation();
    return s;
}

// The element's place in the window, in the same space as the screen bounds of the interface.
// Empty for a rectangle not yet laid out, for an object without a sprite, and when there is no
// main camera.
std::optional<Runtime::Rect> ScenarioRunner::WindowRect(const Runtime::GameObject& object) const {
    if (auto* rect = object.GetComponent<Runtime::UiRect>())
        return rect->IsLaidOut() ? std::optional<Runtime::Rect>(rect->ScreenBounds()) : std::nullopt;
    auto* sprite = object.GetComponent<Runtime::SpriteRenderer>();
    Runtime::Camera* camera = _target.scene->MainCamera();
    if (!sprite || !camera) return std::nullopt;
    const Runtime::Vec3 centre = object.transform.Position();
    const Runtime::Vec2 scale = object.transform.LossyScale();
    // Half the drawn size in world units: a sprite of 2 by 1 at scale 1.5 gives 1.5 and 0.75. The
    // object's rotation is not taken into account.
    const Runtime::Vec3 half{sprite->Size().x * scale.x / 2, sprite->Size().y * scale.y / 2, 0};
    const Runtime::Vec2 a = camera->WorldToScreen(centre - half), b = camera->WorldToScreen(centre + half);
    // The camera may map up in the world to a smaller or a larger y on screen, so the corners are
    // sorted instead of assumed: with y at 400 and 300 the rectangle starts at 300 and is 100
    // high.
    return Runtime::Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// Less strict than VisibleTexts: an active text counts even when it is transparent, clipped or
// covered, and an empty one stays in the list. TextFound makes up for part of this by asking that
// the element itself be shown.
std::vector<std::string> ScenarioRunner::TextsIn(const Runtime::GameObject& object) const {
    std::vector<std::string> out;
    for (auto* text : object.GetComponentsInChildren<Runtime::Text>())
        if (text->IsActiveAndEnabled()) out.push_back(Readable(text->GetText()));
    return out;
}

std::string ScenarioRunner::CurrentScreen() const {
    // The splash is asked about first because it lies over whatever screen is current, so a wait
    // for another screen does not end while the splash is up.
    if (_target.game && _target.game->Splash()) return "TorvanSplashScreen";
    Torvan::Screens::GameScreen* current = Torvan::Screens::Screens::Current();
    return current ? current->ScreenName() : "(none)";
}

std::string ScenarioRunner::ScreenStack() const {
    std::string out;
    if (auto* controller = _target.scene->FindObjectOfType<Torvan::Screens::ScreenController>(true))
        for (Torvan::Screens::GameScreen* screen : controller->Stack())
            out += (out.empty() ? "" : " > ") + (screen ? screen->ScreenName() : std::string("(gone)"));
    if (out.empty()) out = "(empty)";
    out += " (top last)";
    if (_target.game && _target.game->Splash()) out += ", the splash over them";
    return out;
}

// Reads the balance back from what the badge displays, not from the game's own data. Gives nothing
// when the badge is missing, hidden or holds no number.
std::optional<double> ScenarioRunner::DisplayedBalance() const {
    Runtime::GameObject* value = Find(ElementRef{ElementRef::By::Name, "WalletDisplay/Value"});
    auto* text = value ? value->GetComponent<Runtime::Text>() : nullptr;
    if (!text || !Shown(value)) return std::nullopt;
    std::string digits;
    for (char c : Readable(text->GetText()))
        if ((c >= '0' && c <= '9') || c == '.' || c == '-') digits += c;
    if (digits.empty()) return std::nullopt;
    try {
        // Characters that passed the filter need not form a number: a lone "-" makes std::stod
        // throw, and the badge then counts as having no balance.
        return std::stod(digits);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool ScenarioRunner::AnyLogLine(const TextPattern& pattern) const {
    // Stops at the first match, since one is enough for a yes.
    return LogLinesMatching(pattern, 1) > 0;
}

// Counts up to `enough` and then stops, so a result equal to `enough` means "at least that many".
int ScenarioRunner::LogLinesMatching(const TextPattern& pattern, int enough) const {
    std::lock_guard lock(_logMutex);
    int count = 0;
    for (const auto& line : _logLines) {
        // A plain pattern may be any part of the line, unlike in Matches, where it must be the
        // whole text; log lines often carry more than the part of interest.
        if (pattern.regex ? RE2::PartialMatch(line, RE2(pattern.text, RE2::Quiet))
                          : line.find(pattern.text) != std::string::npos)
            if (++count >= enough) break;
    }
    return count;
}

// Searches all events since Prepare, so an event that fired before the step satisfies it at once.
// A record without a description or location is compared as if it were empty, and the location
// matters only when the pattern names one.
bool ScenarioRunner::AnyEvent(const Scenarios::EventPattern& event) const {
    for (const auto& e : _events) {
        if (e.eventDescription.value_or("") != event.description) continue;
        if (event.location && e.location.value_or("") != *event.location) continue;
        return true;
    }
    return false;
}

std::string ScenarioRunner::ListEvents() const {
    std::vector<std::string> out;
    for (const auto& e : _events)
        out.push_back(e.eventDescription.value_or("(none)") + " at " + e.location.value_or("(none)"));
    // Keeps the newest 20: of 25 events the first five are dropped.
    if (out.size() > 20) out.erase(out.begin(), out.end() - 20);
    return Quoted(out);
}

// Always holds a Failure, which is why WaitShown may dereference it without a test. `expected`
// continues the sentence after the element's name, as in "Play Button shown, to press it". Find
// runs again to tell a hidden element from a missing one.
ScenarioRunner::Outcome ScenarioRunner::ElementFailure(const ElementRef& ref, const char* expected) const {
    return Failure{ref.Describe() + " " + expected,
                   Find(ref) ? ref.Describe() + " is there but not shown" : "no element " + ref.Describe()};
}

// ---- checks shared by the waits and the expectations ----------------------------------------

ScenarioRunner::Outcome ScenarioRunner::NeedGame() const {
    // Steps that use the board or the match ask this first, because WhiteToMove and the board
    // handlers dereference the game and its manager without testing them.
    if (_target.game && _target.game->Match().gameManager) return std::nullopt;
    return Failure{"a game with a board", "no game in this run"};
}

bool ScenarioRunner::TextFound(const TextPattern& text, const std::optional<ElementRef>& in) const {
    // Only the single element that Find picks is searched. When it is missing or hidden the answer
    // is no, so an expect no text inside such an element passes.
    if (in) {
        Runtime::GameObject* element = Find(*in);
        if (!element || !Shown(element)) return false;
        for (const auto& t : TextsIn(*element))
            if (Matches(text, t)) return true;
        return false;
    }
    for (const auto& t : VisibleTexts())
        if (Matches(text, t.text)) return true;
    return false;
}

ScenarioRunner::Failure ScenarioRunner::TextFailure(const TextPattern& text, const std::optional<ElementRef>& in,
                                                    bool present) const {
    // `present` tells which way the check went wrong: true when the text was wanted and not found,
    // false when it was found and should not have been.
    std::string where = in ? " in " + in->Describe() : " on screen";
    Failure f{(present ? "text " : "no text ") + text.Describe() + where, ""};
    if (!in) {
        f.found = present ? "not among the visible texts" : "it is shown";
    } else if (Runtime::GameObject* element = Find(*in); element && Shown(element)) {
        f.found = in->Describe() + " holds " + Quoted(TextsIn(*element));
    } else {
        f.found = "no shown element " + in->Describe();
    }
    return f;
}

bool ScenarioRunner::BalanceIs(double expected) const {
    auto balance = DisplayedBalance();
    // The margin absorbs rounding in the conversion and still tells neighbouring hundredths apart:
    // 12.50 against 12.51 differs by 0.01 and fails. No badge counts as a mismatch.
    return balance && std::abs(*balance - expected) < 0.005;
}

ScenarioRunner::Failure ScenarioRunner::BalanceFailure(double expected) const {
    auto balance = DisplayedBalance();
    return Failure{"the wallet badge to show " + Number(expected),
                   balance ? "it shows " + Number(*balance) : "no wallet badge with a balance on screen"};
}

ScenarioRunner::Failure ScenarioRunner::EventFailure(const Scenarios::EventPattern& event) const {
    return Failure{"an analytics event " + event.description + (event.location ? " at " + *event.location : ""),
                   "the last events: " + ListEvents()};
}

ScenarioRunner::Failure ScenarioRunner::LogFailure(const TextPattern& text) const {
    std::lock_guard lock(_logMutex);
    // The last five lines, or all of them when there are fewer: with three lines the copy starts
    // at the end minus 3. Naming the signed type for std::min brings the constant and the unsigned
    // size to one type.
    std::vector<std::string> last(_logLines.end() - std::min<std::ptrdiff_t>(5, _logLines.size()), _logLines.end());
    return Failure{"a log line with " + text.Describe(), "the last lines: " + Quoted(last)};
}

// Call it only after NeedGame has passed. A match that is over answers no even if the board says
// it is White's turn, so a wait for the turn cannot pass on a finished game.
bool ScenarioRunner::WhiteToMove() const {
    Chess::Game::GameManager* manager = _target.game->Match().gameManager;
    return manager->CurrentResult() == Chess::Game::GameResult::Playing && manager->GetBoard().WhiteToMove;
}

// ---- steps ----------------------------------------------------------------------------------

// One handler per kind of step: a wait polls its check frame by frame until its time-out, the
// matching expectation makes the same check once.
struct ScenarioRunner::StepHandlers {
    // The runner whose private state the handlers work on. A StepHandlers object is made for one
    // Execute call and keeps nothing of its own, so whatever must outlive a step belongs in the
    // runner.
    ScenarioRunner& r;

    // Waits.
    Outcome operator()(const Steps::WaitScreen& s) const {
        return r.WaitUntil(
            s.timeout, [&] { return r.CurrentScreen() == s.screen; },
            [&] {
                return Failure{"screen " + s.screen, "screen " + r.CurrentScreen()};
            });
    }
    Outcome operator()(const Steps::WaitText& s) const {
        return r.WaitUntil(
            s.timeout, [&] { return r.TextFound(s.text, s.in); }, [&] { return r.TextFailure(s.text, s.in, true); });
    }
    // The element is looked up afresh on every poll, so one that is created or replaced during the
    // wait is found.
    Outcome operator()(const Steps::WaitShown& s) const {
        return r.WaitUntil(
            s.timeout, [&] { return r.Shown(r.Find(s.element)); },
            [&] { return *r.ElementFailure(s.element, "shown"); });
    }
    // Lines logged before this step count too, so the wait ends at once if a matching line is
    // already there.
    Outcome operator()(const Steps::WaitLog& s) const {
        return r.WaitUntil(
            s.timeout, [&] { return r.AnyLogLine(s.text); }, [&] { return r.LogFailure(s.text); });
    }
    Outcome operator()(const Steps::WaitEvent& s) const {
        return r.WaitUntil(
            s.timeout, [&] { return r.AnyEvent(s.event); }, [&] { return r.EventFailure(s.event); });
    }
    Outcome operator()(const Steps::WaitBalance& s) const {
        return r.WaitUntil(
            s.timeout, [&] { return r.BalanceIs(s.balance); }, [&] { return r.BalanceFailure(s.balance); });
    }
    Outcome operator()(const Steps::WaitTurn& s) const {
        if (auto missing = r.NeedGame()) return missing;
        // The outcome is held back instead of returned at once, so that the settling frames below
        // run after a success only.
        Outcome failure = r.WaitUntil(
            s.timeout, [&] { return r.WhiteToMove(); },
            [&] {
                const Chess::Game::GameManager* manager = r._target.game->Match().gameManager;
                return Failure{"white to move in a live match",
                               std::string("result ") + Chess::Game::ResultName(manager->CurrentResult()) +
                                   (manager->GetBoard().WhiteToMove ? ", white to move" : ", black to move")};
            });
        // The engine's move slides into place for a moment.
        if (!failure) r.Frames(15);
        return failure;
    }
    Outcome operator()(const Steps::Advance& s) const {
        // Rounding to the nearest frame keeps a product such as 28.9999 from losing a frame to
        // truncation. A time shorter than half a frame runs none.
        r.Frames(static_cast<int>(std::lround(s.seconds * kFrameRate)));
        return std::nullopt;
    }

    // The pointer and the keyboard.
    Outcome operator()(const Steps::Tap& s) const {
        Runtime::Vec2 at;
        // The point is fixed before the press begins; an element that moves during the gesture is
        // not followed.
        if (Outcome failure = Locate(s.at, at)) return failure;
        r._pointer.Tap(at);
        return r.RunPointer();
    }
    Outcome operator()(const Steps::QuickTap& s) const {
        Runtime::Vec2 at;
        if (Outcome failure = Locate(s.at, at)) return failure;
        r._pointer.QuickTap(at);
        return r.RunPointer();
    }
    Outcome operator()(const Steps::LongPress& s) const {
        Runtime::Vec2 at;
        if (Outcome failure = Locate(s.element, at)) return failure;
        r._pointer.Hold(at, static_cast<int>(std::lround(s.seconds * kFrameRate)));
        return r.RunPointer();
    }
    Outcome operator()(const Steps::DragSquares& s) const {
        // Squares are placed by the board's geometry, so a drag needs a game but does not test
        // whether the board or a piece on it is shown.
        if (auto missing = r.NeedGame()) return missing;
        r._pointer.Drag(ScreenOfSquare(*r._target.game, s.from), ScreenOfSquare(*r._target.game, s.to));
        return r.RunPointer();
    }
    Outcome operator()(const Steps::DragElements& s) const {
        // Both ends are found before the pointer goes down, so a missing target fails the step
        // without having started a drag.
        Runtime::GameObject* from = r.Find(s.from);
        Runtime::GameObject* to = r.Find(s.to);
        if (!r.Shown(from)) return r.ElementFailure(s.from, "shown, to drag from it");
        if (!r.Shown(to)) return r.ElementFailure(s.to, "shown, to drag to it");
        auto start = r.ScreenPoint(*from), end = r.ScreenPoint(*to);
        if (!start || !end) return Failure{"both elements on screen", "no camera shows one of them"};
        r._pointer.Drag(*start, *end, 8);
        return r.RunPointer();
    }
    Outcome operator()(const Steps::Type& s) const {
        // Without a focused field the step fails here and says why, instead of leaving a later
        // text check to fail for an unclear reason.
        if (!r._target.scene->Ui().Focused())
            return Failure{"an input field with the focus, to type into", "no field has the focus (tap one)"};
        r._target.scene->GetInput().AddText(s.text);
        // The added text is only queued input; this frame lets the field take it, so the next step
        // can check the result. The key steps below run a frame for the same reason.
        r.Frame();
        return std::nullopt;
    }
    Outcome operator()(const Steps::Back&) const {
        // The phone's Back is the desktop's Escape.
        r._target.scene->GetInput().AddKey(Runtime::Key::Escape);
        r.Frame();
        return std::nullopt;
    }
    Outcome operator()(const Steps::Key& s) const {
        // The platform turns its chords (Ctrl+A, Cmd+A, ...) into these keys.
        const Runtime::Key key = s.key == "enter"    ? Runtime::Key::Enter
                                 : s.key == "ctrl+a" ? Runtime::Key::SelectAll
                                 : s.key == "ctrl+c" ? Runtime::Key::Copy
                                 : s.key == "ctrl+x" ? Runtime::Key::Cut
                                                     : Runtime::Key::Paste;
        r._target.scene->GetInput().AddKey(key);
        r.Frame();
        return std::nullopt;
    }
    Outcome operator()(const Steps::SetClipboard& s) const {
        // No frame is needed: nothing on screen changes until a later step pastes.
        Runtime::UiSystem::SetClipboardText(s.text);
        return std::nullopt;
    }

    // The platform and the window.
    Outcome operator()(const Steps::OpenLink& s) const {
        if (!Platform::Links()) return Failure{"the platform's launch links", "none in this run"};
        Platform::Links()->RaiseLinkActivated(s.url);
        r.Frame();
        return std::nullopt;
    }
    Outcome operator()(const Steps::SetPref& s) const {
        // The type has to fit the value: std::stoi and std::stof throw on text that does not begin
        // with a number, and nothing here turns that into a Failure.
        switch (s.type) {
            case Scenarios::PrefType::Int:
                Torvan::Prefs::SetInt(s.key, std::stoi(s.value));
                break;
            case Scenarios::PrefType::Float:
                Torvan::Prefs::SetFloat(s.key, std::stof(s.value));
                break;
            case Scenarios::PrefType::String:
                Torvan::Prefs::SetString(s.key, s.value);
                break;
        }
        return std::nullopt;
    }
    Outcome operator()(const Steps::Window& s) const {
        // Resizing is optional for a target, and so is painting below; a run without it fails the
        // step with a reason instead of calling an empty function.
        if (!r._target.resize) return Failure{"a window of another size", "this run has a fixed size"};
        r._target.resize(s.width, s.height);
        // Lays the screen out at the new size before the next step measures it.
        r.Frame();
        return std::nullopt;
    }
    Outcome operator()(const Steps::Screenshot& s) const {
        if (!r._target.screenshot) return Failure{"a screenshot", "this run cannot paint"};
        const std::string path = r.OutputPath(s.file);
        if (!r._target.screenshot(path)) return Failure{"a screenshot in " + path, "it could not be written"};
        r._options.print("screenshot: " + path);
        return std::nullopt;
    }

    // Expectations.
    Outcome operator()(const Steps::ExpectScreen& s) const {
        if (r.CurrentScreen() == s.screen) return std::nullopt;
        return Failure{"screen " + s.screen, "screen " + r.CurrentScreen()};
    }
    Outcome operator()(const Steps::ExpectText& s) const {
        return r.TextFound(s.text, s.in) ? Outcome{} : r.TextFailure(s.text, s.in, true);
    }
    Outcome operator()(const Steps::ExpectNoText& s) const {
        return r.TextFound(s.text, s.in) ? Outcome{r.TextFailure(s.text, s.in, false)} : Outcome{};
    }
    Outcome operator()(const Steps::ExpectShown& s) const {
        return r.Shown(r.Find(s.element)) ? Outcome{} : r.ElementFailure(s.element, "shown");
    }
    Outcome operator()(const Steps::ExpectHidden& s) const {
        // An element that does not exist passes as hidden too, since Find then gives null; a
        // misspelt name will not be noticed by this step.
        if (!r.Shown(r.Find(s.element))) return std::nullopt;
        return Failure{s.element.Describe() + " hidden", s.element.Describe() + " is shown"};
    }
    Outcome operator()(const Steps::ExpectEnabled& s) const { return Usable(s.element, true); }
    Outcome operator()(const Steps::ExpectDisabled& s) const { return Usable(s.element, false); }
    Outcome operator()(const Steps::ExpectLog& s) const {
        if (!s.times) return r.AnyLogLine(s.text) ? Outcome{} : r.LogFailure(s.text);
        // Asks for one more than wanted, so too many can be told from just enough without counting
        // every line. For times 2 the result 3 reads "more than that", 2 passes and 1 is reported
        // as it is; for times 0 a single match is enough to fail.
        const int count = r.LogLinesMatching(s.text, *s.times + 1);
        if (count == *s.times) return std::nullopt;
        return Failure{std::to_string(*s.times) + " log lines with " + s.text.Describe(),
                       count > *s.times ? "more than that" : std::to_string(count)};
    }
    Outcome operator()(const Steps::ExpectEvent& s) const {
        return r.AnyEvent(s.event) ? Outcome{} : r.EventFailure(s.event);
    }
    Outcome operator()(const Steps::ExpectBalance& s) const {
        return r.BalanceIs(s.balance) ? Outcome{} : r.BalanceFailure(s.balance);
    }
    Outcome operator()(const Steps::ExpectMoving& s) const {
        Runtime::GameObject* element = r.Find(s.element);
        if (!r.Shown(element)) return r.ElementFailure(s.element, "moving");
        // The frame below may destroy the element, and a plain pointer would not tell; the Ref
        // turns false in that case.
        Runtime::Ref<Runtime::GameObject> ref(element);
        const Sample before = r.SampleOf(*element);
        r.Frame();
        if (!ref) return Failure{s.element.Describe() + " moving", "it was destroyed"};
        const Sample after = r.SampleOf(*ref.Get());
        // Compares two samples one frame apart; any one change is enough. An alpha going from 0.5
        // to 0.52 counts, while a drift of less than 0.01 in place per frame is taken as rest.
        const bool moved = std::abs(after.x - before.x) > 0.01f || std::abs(after.y - before.y) > 0.01f ||
                           std::abs(after.scale - before.scale) > 1e-4f ||
                           std::abs(after.rotation - before.rotation) > 0.01f ||
                           std::abs(after.alpha - before.alpha) > 1e-4f;
        if (moved) return std::nullopt;
        return Failure{s.element.Describe() + " moving (its place, scale, turn or alpha changing)",
                       "at rest: x " + Number(after.x) + ", y " + Number(after.y) + ", scale " + Number(after.scale) +
                           ", alpha " + Number(after.alpha)};
    }
    Outcome operator()(const Steps::ExpectProperty& s) const {
        Runtime::GameObject* element = r.Find(s.element);
        // Asks only that the element be active, not that it be shown, so a fully transparent
        // element or one outside the window can still be measured, for instance to check that its
        // alpha is 0.
        if (!element || !element->ActiveInHierarchy())
            return r.ElementFailure(s.element, ("with " + s.property).c_str());
        const Sample sample = r.SampleOf(*element);
        // The last branch also catches the four edge properties; the value it gives them is
        // replaced below.
        double value = s.property == "alpha"   ? sample.alpha
                       : s.property == "scale" ? sample.scale
                       : s.property == "x"     ? sample.x
                                               : sample.y;
        if (s.property == "left" || s.property == "right" || s.property == "top" || s.property == "bottom") {
            // Edges are measured in the window, not in the canvas or world units of x and y, so
            // limits for "left" and for "x" are not interchangeable.
            const auto drawn = r.WindowRect(*element);
            if (!drawn) return Failure{s.element.Describe() + " drawn in the window", "it has no place there"};
            value = s.property == "left"    ? drawn->x
                    : s.property == "right" ? drawn->XMax()
                    : s.property == "top"   ? drawn->y
                                            : drawn->YMax();
        }
        // Both limits are included, so a range from 0 to 0 accepts exactly 0.
        if (value >= s.low && value <= s.high) return std::nullopt;
        return Failure{s.property + " of " + s.element.Describe() + " between " + Number(s.low) + " and " +
                           Number(s.high),
                       s.property + " " + Number(value)};
    }
    Outcome operator()(const Steps::ExpectApart& s) const {
        Runtime::GameObject* first = r.Find(s.first);
        Runtime::GameObject* second = r.Find(s.second);
        if (!r.Shown(first)) return r.ElementFailure(s.first, "shown");
        if (!r.Shown(second)) return r.ElementFailure(s.second, "shown");
        auto* a = first->GetComponent<Runtime::UiRect>();
        auto* b = second->GetComponent<Runtime::UiRect>();
        if (!a || !b) return Failure{"two elements of the screen", "a world object"};
        const Runtime::Rect overlap = a->ScreenBounds().Intersect(b->ScreenBounds());
        // Touching edges count as apart, since the overlap then has no width or no height. Spans
        // of 0 to 100 and 90 to 150 at the same height of 40 overlap by 10 x 40.
        if (overlap.width <= 0 || overlap.height <= 0) return std::nullopt;
        return Failure{s.first.Describe() + " and " + s.second.Describe() + " apart",
                       "they overlap by " + Number(overlap.width) + " x " + Number(overlap.height) + " pixels"};
    }
    Outcome operator()(const Steps::ExpectAligned&) const {
        // Every piece at rest stands where its square is drawn: within a tenth of a square of
        // its resting place there, whatever the layout did to the board since the level began.
        if (auto missing = r.NeedGame()) return missing;
        const Chess::Game::BoardUI* view = r._target.game->Match().boardUI;
        const Runtime::Vec3 rest = view->PieceOffset();
        std::vector<std::string> off;
        for (int file = 0; file < 8; ++file) {
            for (int rank = 0; rank < 8; ++rank) {
                Runtime::SpriteRenderer* piece = view->Pieces()[file][rank];
                // Empty squares are passed over, and so are renderers with no sprite or no parent,
                // as there is nothing to measure or nothing to measure it against.
                if (!piece || piece->Sprite().empty() || !piece->Object().Parent()) continue;
                // Measuring in the parent's own space takes out any move or scaling of the board
                // as a whole; what is left is the piece's offset from its square, to be held
                // against the resting offset.
                const Runtime::Vec3 local =
                    piece->Object().Parent()->transform.InverseTransformPoint(piece->Object().transform.Position());
                const float dx = local.x - rest.x, dy = local.y - rest.y;
                if (std::abs(dx) <= 0.1f && std::abs(dy) <= 0.1f) continue;
                // File 4 and rank 1 are written as "e2". The offsets are rounded to hundredths, so
                // 0.254 and 0 read "e2 by 0.25, 0".
                off.push_back(std::string{char('a' + file), char('1' + rank)} + " by " +
                              Number(std::round(dx * 100) / 100) + ", " + Number(std::round(dy * 100) / 100));
            }
        }
        // All pieces are gathered before the step fails, so the message shows whether one piece is
        // off or the whole board.
        if (off.empty()) return std::nullopt;
        return Failure{"every piece on its square (within 0.1 of a square)",
                       "pieces off their squares (in squares, x, y): " + Quoted(off)};
    }

private:
    // Where a press lands (a square's centre, an element's centre), or why it cannot.
    Outcome Locate(const Scenarios::PressTarget& target, Runtime::Vec2& at) const {
        if (!target.OnBoard()) return Locate(target.element, at);
        if (auto missing = r.NeedGame()) return missing;
        at = ScreenOfSquare(*r._target.game, target.square);
        return std::nullopt;
    }
    // `at` is written only on success; callers return the failure before using it.
    Outcome Locate(const ElementRef& element, Runtime::Vec2& at) const {
        Runtime::GameObject* object = r.Find(element);
        if (!r.Shown(object)) return r.ElementFailure(element, "shown, to press it");
        auto point = r.ScreenPoint(*object);
        if (!point) return Failure{element.Describe() + " on screen", "no camera shows it"};
        at = *point;
        return std::nullopt;
    }
    // Expect enabled / disabled: the element's button or field (its own or an enclosing one).
    Outcome Usable(const ElementRef& ref, bool wantEnabled) const {
        const char* expected = wantEnabled ? "enabled" : "disabled";
        Runtime::GameObject* element = r.Find(ref);
        // A hidden element fails both expectations, so expect disabled does not pass just because
        // the button is gone.
        if (!r.Shown(element)) return r.ElementFailure(ref, expected);
        // The search goes up through the parents because an element found by its text is the label
        // inside the button, not the button.
        auto* selectable = element->GetComponentInParent<Runtime::Selectable>();
        if (!selectable) return Failure{ref.Describe() + " " + expected, "it is no button or field"};
        if (selectable->IsInteractableNow() == wantEnabled) return std::nullopt;
        return Failure{ref.Describe() + " " + expected,
                       ref.Describe() + " is " + (wantEnabled ? "disabled" : "enabled")};
    }
};

ScenarioRunner::Outcome ScenarioRunner::Execute(const Step& step) {
    // std::visit picks the overload by the type held in the action. A type added to Action without
    // an overload in StepHandlers does not compile, so a new kind of step cannot be silently
    // ignored.
    return std::visit(StepHandlers{*this}, step.action);
}

}  // namespace App
