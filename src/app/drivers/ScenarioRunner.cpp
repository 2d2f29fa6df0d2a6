#include "app/drivers/ScenarioRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>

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
using Scenarios::StepKind;
using Scenarios::TextPattern;

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// What a person reads: the text without its tags (an inline picture leaves no gap), each run of
// blanks and line breaks one blank.
std::string Readable(std::string_view text) {
    std::string plain;
    for (char c : Trim(Runtime::StripRichText(text))) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (blank && !plain.empty() && plain.back() == ' ') continue;
        plain += blank ? ' ' : c;
    }
    return plain;
}

bool Matches(const TextPattern& pattern, const std::string& readable) {
    if (!pattern.regex) return readable == Trim(pattern.text);
    return RE2::PartialMatch(readable, RE2(pattern.text, RE2::Quiet));
}

std::string Quoted(const std::vector<std::string>& texts) {
    if (texts.empty()) return "(none)";
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "\"" : ", \"") + t + "\"";
    return out;
}

std::string Number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

void CollectObjects(Runtime::GameObject* object, std::vector<Runtime::GameObject*>& out) {
    if (object->IsDestroyed()) return;
    out.push_back(object);
    for (Runtime::GameObject* child : object->Children()) CollectObjects(child, out);
}

bool PathEndsWith(const Runtime::GameObject* object, std::string_view path) {
    // Compares the names from the last one up.
    std::size_t end = path.size();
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
    if (!_options.print) _options.print = [](const std::string&) {};
}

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
    if (_sinkInstalled) Torvan::Debug::SetSink(_previousSink);
}

void ScenarioRunner::SubscribeToAnalytics() {
    // Every analytics record, as the backend sender gets it, for as long as the runner lives.
    _eventListener =
        Torvan::TorvanEvents::OnEventFired.Connect([this](const Torvan::EventData& data) { _events.push_back(data); });
}

void ScenarioRunner::Prepare() {
    if (_prepared) return;
    _prepared = true;
    // Every log line passes through here on its way to wherever it went before.
    _previousSink = Torvan::Debug::SetSink(
        [this](Torvan::LogChannel channel, std::string_view text, const void* context) {
            {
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
    while (_firstStep < _scenario.steps.size() && _scenario.steps[_firstStep].kind == StepKind::SetPref) {
        Execute(_scenario.steps[_firstStep]);
        ++_firstStep;
    }
}

double ScenarioRunner::GameTime() const {
    return _target.scene ? _target.scene->GetTime().RealtimeSinceStartup() : 0;
}

void ScenarioRunner::Frame() {
    _pointer.FeedNext(_target.scene->GetInput());
    _target.frame();
    // The rectangles as the frame left them, for the checks that follow.
    _target.scene->Ui().Layout();
}

void ScenarioRunner::Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
}

ScenarioRunner::Outcome ScenarioRunner::RunPointer() {
    while (!_pointer.Empty()) Frame();
    // One more frame, so what the release started has begun.
    Frame();
    return std::nullopt;
}

ScenarioRunner::Outcome ScenarioRunner::WaitUntil(double timeout, const std::function<bool()>& done,
                                                  const std::function<Failure()>& failure) {
    // The time-out counts on the game clock. The backend and the engine's search run in real
    // time beside the stepped frames, so a wait also gives them that much real time.
    const double start = GameTime();
    const auto wallStart = std::chrono::steady_clock::now();
    while (!done()) {
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        if (GameTime() - start >= timeout && wall >= timeout) {
            Failure f = failure();
            f.expected += " within " + Number(timeout) + " s";
            return f;
        }
        Frame();
    }
    return std::nullopt;
}

int ScenarioRunner::Run(const ScenarioTarget& target) {
    _target = target;
    Prepare();
    _target.scene->Ui().Layout();
    const auto wallStart = std::chrono::steady_clock::now();
    const double gameStart = GameTime();
    for (std::size_t i = _firstStep; i < _scenario.steps.size(); ++i) {
        const Step& step = _scenario.steps[i];
        if (_options.echoSteps)
            _options.print("[" + Number(std::round((GameTime() - gameStart) * 100) / 100) + " s] " +
                           _scenario.file + ":" + std::to_string(step.line) + ": " + step.source);
        Outcome failure = Execute(step);
        if (!failure) continue;
        std::ostringstream report;
        report << "scenario FAILED at " << _scenario.file << ":" << step.line << ": " << step.source << "\n"
               << "  expected: " << failure->expected << "\n"
               << "  found:    " << failure->found << "\n"
               << "  visible texts: " << ListVisibleTexts() << "\n"
               << "  screens: " << ScreenStack() << "\n"
               << "  screenshot: " << FailureShot();
        _failureReport = report.str();
        _options.print(_failureReport);
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    _options.print("scenario passed: " + _scenario.file + ", " + std::to_string(_scenario.steps.size()) +
                   " steps, " + Number(std::round((GameTime() - gameStart) * 10) / 10) +
                   " s of game time in " + Number(std::round(wall * 100) / 100) + " s");
    return 0;
}

std::string ScenarioRunner::OutputPath(const std::string& name) const {
    std::filesystem::path path(name);
    if (path.is_relative()) path = std::filesystem::path(_options.outputDir) / path;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return path.string();
}

std::string ScenarioRunner::FailureShot() {
    if (!_target.screenshot) return "(none)";
    const std::string path =
        OutputPath(std::filesystem::path(_scenario.file).stem().string() + "-failed.png");
    return _target.screenshot(path) ? path : path + " (could not be written)";
}

// ---- polling --------------------------------------------------------------------------------

std::vector<ScenarioRunner::VisibleText> ScenarioRunner::VisibleTexts() const {
    std::vector<VisibleText> out;
    for (Runtime::UiRect* rect : _target.scene->Ui().PaintOrder()) {
        auto* text = rect->GetComponent<Runtime::Text>();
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

bool ScenarioRunner::Shown(const Runtime::GameObject* object) const {
    if (!object || object->IsDestroyed() || !object->ActiveInHierarchy()) return false;
    auto* rect = object->GetComponent<Runtime::UiRect>();
    if (!rect) return true;  // a world object: shown while active
    if (!rect->IsLaidOut()) return false;
    float alpha = rect->EffectiveAlpha();
    if (auto* graphic = object->GetComponent<Runtime::Graphic>()) alpha *= graphic->Alpha();
    if (alpha <= 0.01f) return false;
    const Runtime::Vec2 screen = _target.scene->ScreenSize();
    const Runtime::Rect bounds = rect->ScreenBounds();
    if (bounds.XMax() <= 0 || bounds.YMax() <= 0 || bounds.x >= screen.x || bounds.y >= screen.y)
        return false;
    if (rect->HasClip() && bounds.Intersect(rect->ClipRect()).width <= 0) return false;
    return !Covered(*rect);
}

bool ScenarioRunner::Covered(const Runtime::UiRect& rect) const {
    // Covered when an opaque image painted later (not one of its own) spans it whole: a
    // screen's background over the screen beneath it.
    const auto& order = _target.scene->Ui().PaintOrder();
    auto self = std::find(order.begin(), order.end(), &rect);
    if (self == order.end()) return false;
    const Runtime::Rect bounds = rect.ScreenBounds();
    for (auto it = self + 1; it != order.end(); ++it) {
        const Runtime::UiRect* over = *it;
        auto* image = over->GetComponent<Runtime::Image>();
        if (!image || !image->IsActiveAndEnabled() || !over->IsLaidOut()) continue;
        if (image->Alpha() * over->EffectiveAlpha() < 0.98f) continue;
        if (rect.Object().IsAncestorOf(&over->Object())) continue;
        const Runtime::Rect cover = over->ScreenBounds();
        if (cover.x <= bounds.x && cover.y <= bounds.y && cover.XMax() >= bounds.XMax() &&
            cover.YMax() >= bounds.YMax())
            return true;
    }
    return false;
}

Runtime::GameObject* ScenarioRunner::Find(const ElementRef& ref) const {
    // The top-most match that shows; else any match, so a hidden element is still named.
    std::unordered_map<const Runtime::GameObject*, std::size_t> paintIndex;
    const auto& order = _target.scene->Ui().PaintOrder();
    for (std::size_t i = 0; i < order.size(); ++i) paintIndex[&order[i]->Object()] = i + 1;
    auto topMost = [&](const std::vector<Runtime::GameObject*>& candidates) -> Runtime::GameObject* {
        Runtime::GameObject* best = nullptr;
        std::size_t bestIndex = 0;
        for (Runtime::GameObject* o : candidates) {
            if (!Shown(o)) continue;
            auto it = paintIndex.find(o);
            const std::size_t index = it == paintIndex.end() ? 0 : it->second;
            if (!best || index >= bestIndex) {
                best = o;
                bestIndex = index;
            }
        }
        return best ? best : (candidates.empty() ? nullptr : candidates.front());
    };
    std::vector<Runtime::GameObject*> candidates;
    if (ref.by == ElementRef::By::Text) {
        for (const auto& t : VisibleTexts())
            if (t.text == Trim(ref.value)) candidates.push_back(&t.rect->Object());
        return topMost(candidates);
    }
    std::vector<Runtime::GameObject*> all;
    for (Runtime::GameObject* root : _target.scene->Roots()) CollectObjects(root, all);
    for (Runtime::GameObject* o : all)
        if (PathEndsWith(o, ref.value)) candidates.push_back(o);
    return topMost(candidates);
}

std::optional<Runtime::Vec2> ScenarioRunner::ScreenPoint(const Runtime::GameObject& object) const {
    if (auto* rect = object.GetComponent<Runtime::UiRect>()) return rect->ScreenBounds().Center();
    // A world object, where the main camera shows it.
    if (Runtime::Camera* camera = _target.scene->MainCamera())
        return camera->WorldToScreen(object.transform.Position());
    return std::nullopt;
}

ScenarioRunner::Sample ScenarioRunner::SampleOf(const Runtime::GameObject& object) const {
    Sample s;
    if (auto* rect = object.GetComponent<Runtime::UiRect>(); rect && rect->IsLaidOut()) {
        const Runtime::Affine& m = rect->CanvasMatrix();
        const Runtime::Vec2 centre = m.Apply(rect->LocalRect().Center());
        s.x = centre.x;
        s.y = centre.y;
        s.scale = m.Scale().x;
        s.alpha = rect->EffectiveAlpha();
        if (auto* graphic = object.GetComponent<Runtime::Graphic>()) s.alpha *= graphic->Alpha();
    } else {
        const Runtime::Vec3 p = object.transform.Position();
        s.x = p.x;
        s.y = p.y;
        s.scale = object.transform.LossyScale().x;
    }
    s.rotation = object.transform.Rotation();
    return s;
}

std::vector<std::string> ScenarioRunner::TextsIn(const Runtime::GameObject& object) const {
    std::vector<std::string> out;
    for (auto* text : object.GetComponentsInChildren<Runtime::Text>())
        if (text->IsActiveAndEnabled()) out.push_back(Readable(text->GetText()));
    return out;
}

std::string ScenarioRunner::CurrentScreen() const {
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

std::optional<double> ScenarioRunner::DisplayedBalance() const {
    Runtime::GameObject* value = Find(ElementRef{ElementRef::By::Name, "WalletDisplay/Value"});
    auto* text = value ? value->GetComponent<Runtime::Text>() : nullptr;
    if (!text || !Shown(value)) return std::nullopt;
    std::string digits;
    for (char c : Readable(text->GetText()))
        if ((c >= '0' && c <= '9') || c == '.' || c == '-') digits += c;
    if (digits.empty()) return std::nullopt;
    try {
        return std::stod(digits);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool ScenarioRunner::AnyLogLine(const TextPattern& pattern) const {
    return LogLinesMatching(pattern, 1) > 0;
}

int ScenarioRunner::LogLinesMatching(const TextPattern& pattern, int enough) const {
    std::lock_guard lock(_logMutex);
    int count = 0;
    for (const auto& line : _logLines) {
        if (pattern.regex ? RE2::PartialMatch(line, RE2(pattern.text, RE2::Quiet))
                          : line.find(pattern.text) != std::string::npos)
            if (++count >= enough) break;
    }
    return count;
}

bool ScenarioRunner::AnyEvent(const Step& step) const {
    for (const auto& e : _events) {
        if (e.eventDescription.value_or("") != step.pattern.text) continue;
        if (step.hasLocation && e.location.value_or("") != step.name) continue;
        return true;
    }
    return false;
}

std::string ScenarioRunner::ListEvents() const {
    std::vector<std::string> out;
    for (const auto& e : _events)
        out.push_back(e.eventDescription.value_or("(none)") + " at " + e.location.value_or("(none)"));
    if (out.size() > 20) out.erase(out.begin(), out.end() - 20);
    return Quoted(out);
}

ScenarioRunner::Outcome ScenarioRunner::ElementFailure(const ElementRef& ref, const char* expected) const {
    return Failure{ref.Describe() + " " + expected,
                   Find(ref) ? ref.Describe() + " is there but not shown" : "no element " + ref.Describe()};
}

// ---- steps ----------------------------------------------------------------------------------

ScenarioRunner::Outcome ScenarioRunner::Execute(const Step& step) {
    Runtime::Scene* scene = _target.scene;
    auto needGame = [&]() -> Outcome {
        if (_target.game && _target.game->Match().gameManager) return std::nullopt;
        return Failure{"a game with a board", "no game in this run"};
    };
    auto textFound = [&]() -> bool {
        if (step.hasElement) {
            Runtime::GameObject* element = Find(step.element);
            if (!element || !Shown(element)) return false;
            for (const auto& t : TextsIn(*element))
                if (Matches(step.pattern, t)) return true;
            return false;
        }
        for (const auto& t : VisibleTexts())
            if (Matches(step.pattern, t.text)) return true;
        return false;
    };
    auto textFailure = [&](bool present) -> Failure {
        std::string where = step.hasElement ? " in " + step.element.Describe() : " on screen";
        Failure f{(present ? "text " : "no text ") + step.pattern.Describe() + where, ""};
        if (!step.hasElement) {
            f.found = present ? "not among the visible texts" : "it is shown";
        } else if (Runtime::GameObject* element = Find(step.element); element && Shown(element)) {
            f.found = step.element.Describe() + " holds " + Quoted(TextsIn(*element));
        } else {
            f.found = "no shown element " + step.element.Describe();
        }
        return f;
    };
    auto balanceFailure = [&]() -> Failure {
        auto balance = DisplayedBalance();
        return Failure{"the wallet badge to show " + Number(step.low),
                       balance ? "it shows " + Number(*balance) : "no wallet badge with a balance on screen"};
    };
    auto balanceIs = [&]() {
        auto balance = DisplayedBalance();
        return balance && std::abs(*balance - step.low) < 0.005;
    };
    auto eventFailure = [&]() -> Failure {
        return Failure{
            "an analytics event " + step.pattern.text + (step.hasLocation ? " at " + step.name : ""),
            "the last events: " + ListEvents()};
    };
    auto logFailure = [&]() -> Failure {
        std::lock_guard lock(_logMutex);
        std::vector<std::string> last(_logLines.end() - std::min<std::ptrdiff_t>(5, _logLines.size()),
                                      _logLines.end());
        return Failure{"a log line with " + step.pattern.Describe(), "the last lines: " + Quoted(last)};
    };
    auto whiteToMove = [&]() {
        Chess::Game::GameManager* manager = _target.game->Match().gameManager;
        return manager->CurrentResult() == Chess::Game::GameResult::Playing &&
               manager->GetBoard().WhiteToMove;
    };

    switch (step.kind) {
        case StepKind::WaitScreen:
            return WaitUntil(
                step.seconds, [&] { return CurrentScreen() == step.name; },
                [&] {
                    return Failure{"screen " + step.name, "screen " + CurrentScreen()};
                });
        case StepKind::WaitText:
            return WaitUntil(step.seconds, textFound, [&] { return textFailure(true); });
        case StepKind::WaitShown:
            return WaitUntil(
                step.seconds, [&] { return Shown(Find(step.element)); },
                [&] { return *ElementFailure(step.element, "shown"); });
        case StepKind::WaitLog:
            return WaitUntil(
                step.seconds, [&] { return AnyLogLine(step.pattern); }, logFailure);
        case StepKind::WaitEvent:
            return WaitUntil(
                step.seconds, [&] { return AnyEvent(step); }, eventFailure);
        case StepKind::WaitBalance:
            return WaitUntil(step.seconds, balanceIs, balanceFailure);
        case StepKind::WaitTurn: {
            if (auto missing = needGame()) return missing;
            Outcome failure = WaitUntil(step.seconds, whiteToMove, [&] {
                return Failure{
                    "white to move in a live match",
                    std::string("result ") +
                        Chess::Game::ResultName(_target.game->Match().gameManager->CurrentResult()) +
                        (_target.game->Match().gameManager->GetBoard().WhiteToMove ? ", white to move"
                                                                                   : ", black to move")};
            });
            // The engine's move slides into place for a moment.
            if (!failure) Frames(15);
            return failure;
        }
        case StepKind::Advance:
            Frames(static_cast<int>(std::lround(step.seconds * kFrameRate)));
            return std::nullopt;
        case StepKind::Tap:
        case StepKind::QuickTap:
        case StepKind::LongPress: {
            Runtime::Vec2 at;
            if (step.fromSquare >= 0) {
                if (auto missing = needGame()) return missing;
                at = ScreenOfSquare(*_target.game, step.fromSquare);
            } else {
                Runtime::GameObject* element = Find(step.element);
                if (!Shown(element)) return ElementFailure(step.element, "shown, to press it");
                auto point = ScreenPoint(*element);
                if (!point) return Failure{step.element.Describe() + " on screen", "no camera shows it"};
                at = *point;
            }
            if (step.kind == StepKind::Tap)
                _pointer.Tap(at);
            else if (step.kind == StepKind::QuickTap)
                _pointer.QuickTap(at);
            else
                _pointer.Hold(at, static_cast<int>(std::lround(step.seconds * kFrameRate)));
            return RunPointer();
        }
        case StepKind::DragSquares:
            if (auto missing = needGame()) return missing;
            _pointer.Drag(ScreenOfSquare(*_target.game, step.fromSquare),
                          ScreenOfSquare(*_target.game, step.toSquare));
            return RunPointer();
        case StepKind::DragElements: {
            Runtime::GameObject* from = Find(step.element);
            Runtime::GameObject* to = Find(step.target);
            if (!Shown(from)) return ElementFailure(step.element, "shown, to drag from it");
            if (!Shown(to)) return ElementFailure(step.target, "shown, to drag to it");
            auto start = ScreenPoint(*from), end = ScreenPoint(*to);
            if (!start || !end) return Failure{"both elements on screen", "no camera shows one of them"};
            _pointer.Drag(*start, *end, 8);
            return RunPointer();
        }
        case StepKind::Type:
            if (!scene->Ui().Focused())
                return Failure{"an input field with the focus, to type into",
                               "no field has the focus (tap one)"};
            scene->GetInput().AddText(step.pattern.text);
            Frame();
            return std::nullopt;
        case StepKind::Back:
            // The phone's Back is the desktop's Escape.
            scene->GetInput().AddKey(Runtime::Key::Escape);
            Frame();
            return std::nullopt;
        case StepKind::OpenLink:
            if (!Platform::Links()) return Failure{"the platform's launch links", "none in this run"};
            Platform::Links()->RaiseLinkActivated(step.name);
            Frame();
            return std::nullopt;
        case StepKind::SetPref:
            switch (step.prefType) {
                case Scenarios::PrefType::Int:
                    Torvan::Prefs::SetInt(step.name, std::stoi(step.value));
                    break;
                case Scenarios::PrefType::Float:
                    Torvan::Prefs::SetFloat(step.name, std::stof(step.value));
                    break;
                case Scenarios::PrefType::String:
                    Torvan::Prefs::SetString(step.name, step.value);
                    break;
            }
            return std::nullopt;
        case StepKind::ExpectScreen:
            if (CurrentScreen() == step.name) return std::nullopt;
            return Failure{"screen " + step.name, "screen " + CurrentScreen()};
        case StepKind::ExpectText:
            return textFound() ? Outcome{} : textFailure(true);
        case StepKind::ExpectNoText:
            return textFound() ? Outcome{textFailure(false)} : Outcome{};
        case StepKind::ExpectShown:
            return Shown(Find(step.element)) ? Outcome{} : ElementFailure(step.element, "shown");
        case StepKind::ExpectHidden:
            if (!Shown(Find(step.element))) return std::nullopt;
            return Failure{step.element.Describe() + " hidden", step.element.Describe() + " is shown"};
        case StepKind::ExpectEnabled:
        case StepKind::ExpectDisabled: {
            const bool wantEnabled = step.kind == StepKind::ExpectEnabled;
            const char* expected = wantEnabled ? "enabled" : "disabled";
            Runtime::GameObject* element = Find(step.element);
            if (!Shown(element)) return ElementFailure(step.element, expected);
            auto* selectable = element->GetComponentInParent<Runtime::Selectable>();
            if (!selectable)
                return Failure{step.element.Describe() + " " + expected, "it is no button or field"};
            if (selectable->IsInteractableNow() == wantEnabled) return std::nullopt;
            return Failure{step.element.Describe() + " " + expected,
                           step.element.Describe() + " is " + (wantEnabled ? "disabled" : "enabled")};
        }
        case StepKind::ExpectLog: {
            if (step.times < 0) return AnyLogLine(step.pattern) ? Outcome{} : logFailure();
            const int count = LogLinesMatching(step.pattern, step.times + 1);
            if (count == step.times) return std::nullopt;
            return Failure{std::to_string(step.times) + " log lines with " + step.pattern.Describe(),
                           count > step.times ? "more than that" : std::to_string(count)};
        }
        case StepKind::ExpectEvent:
            return AnyEvent(step) ? Outcome{} : eventFailure();
        case StepKind::ExpectBalance:
            return balanceIs() ? Outcome{} : balanceFailure();
        case StepKind::ExpectMoving: {
            Runtime::GameObject* element = Find(step.element);
            if (!Shown(element)) return ElementFailure(step.element, "moving");
            Runtime::Ref<Runtime::GameObject> ref(element);
            const Sample before = SampleOf(*element);
            Frame();
            if (!ref) return Failure{step.element.Describe() + " moving", "it was destroyed"};
            const Sample after = SampleOf(*ref.Get());
            const bool moved = std::abs(after.x - before.x) > 0.01f || std::abs(after.y - before.y) > 0.01f ||
                               std::abs(after.scale - before.scale) > 1e-4f ||
                               std::abs(after.rotation - before.rotation) > 0.01f ||
                               std::abs(after.alpha - before.alpha) > 1e-4f;
            if (moved) return std::nullopt;
            return Failure{step.element.Describe() + " moving (its place, scale, turn or alpha changing)",
                           "at rest: x " + Number(after.x) + ", y " + Number(after.y) + ", scale " +
                               Number(after.scale) + ", alpha " + Number(after.alpha)};
        }
        case StepKind::ExpectProperty: {
            Runtime::GameObject* element = Find(step.element);
            if (!element || !element->ActiveInHierarchy())
                return ElementFailure(step.element, ("with " + step.name).c_str());
            const Sample s = SampleOf(*element);
            const double value = step.name == "alpha"   ? s.alpha
                                 : step.name == "scale" ? s.scale
                                 : step.name == "x"     ? s.x
                                                        : s.y;
            if (value >= step.low && value <= step.high) return std::nullopt;
            return Failure{step.name + " of " + step.element.Describe() + " between " + Number(step.low) +
                               " and " + Number(step.high),
                           step.name + " " + Number(value)};
        }
        case StepKind::Window:
            if (!_target.resize) return Failure{"a window of another size", "this run has a fixed size"};
            _target.resize(static_cast<int>(step.low), static_cast<int>(step.high));
            Frame();
            return std::nullopt;
        case StepKind::ExpectApart: {
            Runtime::GameObject* first = Find(step.element);
            Runtime::GameObject* second = Find(step.target);
            if (!Shown(first)) return ElementFailure(step.element, "shown");
            if (!Shown(second)) return ElementFailure(step.target, "shown");
            auto* a = first->GetComponent<Runtime::UiRect>();
            auto* b = second->GetComponent<Runtime::UiRect>();
            if (!a || !b) return Failure{"two elements of the screen", "a world object"};
            const Runtime::Rect overlap = a->ScreenBounds().Intersect(b->ScreenBounds());
            if (overlap.width <= 0 || overlap.height <= 0) return std::nullopt;
            return Failure{
                step.element.Describe() + " and " + step.target.Describe() + " apart",
                "they overlap by " + Number(overlap.width) + " x " + Number(overlap.height) + " pixels"};
        }
        case StepKind::ExpectAligned: {
            // Every piece at rest stands where its square is drawn: within a tenth of a square of
            // its resting place there, whatever the layout did to the board since the level began.
            if (auto missing = needGame()) return missing;
            const Chess::Game::BoardUI* view = _target.game->Match().boardUI;
            const Runtime::Vec3 rest = view->PieceOffset();
            std::vector<std::string> off;
            for (int file = 0; file < 8; ++file) {
                for (int rank = 0; rank < 8; ++rank) {
                    Runtime::SpriteRenderer* piece = view->Pieces()[file][rank];
                    if (!piece || piece->Sprite().empty() || !piece->Object().Parent()) continue;
                    const Runtime::Vec3 local =
                        piece->Object().Parent()->transform.InverseTransformPoint(piece->Object().transform.Position());
                    const float dx = local.x - rest.x, dy = local.y - rest.y;
                    if (std::abs(dx) <= 0.1f && std::abs(dy) <= 0.1f) continue;
                    off.push_back(std::string{char('a' + file), char('1' + rank)} + " by " +
                                  Number(std::round(dx * 100) / 100) + ", " + Number(std::round(dy * 100) / 100));
                }
            }
            if (off.empty()) return std::nullopt;
            return Failure{"every piece on its square (within 0.1 of a square)",
                           "pieces off their squares (in squares, x, y): " + Quoted(off)};
        }
        case StepKind::Screenshot: {
            if (!_target.screenshot) return Failure{"a screenshot", "this run cannot paint"};
            const std::string path = OutputPath(step.name);
            if (!_target.screenshot(path))
                return Failure{"a screenshot in " + path, "it could not be written"};
            _options.print("screenshot: " + path);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace App
