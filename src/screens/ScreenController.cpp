#include "screens/ScreenController.h"

#include <stdexcept>

#include "framework/Debug.h"
#include "framework/TorvanEvents.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"

namespace Torvan::Screens {

namespace {

std::string Describe(const GameScreen* screen) {
    return screen ? screen->Object().Name() : std::string("null");
}

}  // namespace

ScreenController::ScreenController(std::vector<GameScreen*> startingScreens, Torvan::InitializationTime time)
    : TorvanPackageController(time) {
    for (GameScreen* screen : startingScreens) _startingScreens.emplace_back(screen);
}

void ScreenController::Awake() {
    TorvanPackageController::Awake();
    // The starting screens wire themselves before loading ends.
    for (auto& screen : _startingScreens)
        if (GameScreen* s = screen.Get()) s->Object().SetActive(true);
}

void ScreenController::Init() {
    for (GameScreen* screen : GetScene().FindObjectsOfType<GameScreen>(true)) {
        ScreenType type = screen->Type();
        auto it = _screens.find(type);
        if (it != _screens.end() && it->second) {
            Debug::Log("Already loaded screen of type " + ScreenTypeName(type), LogLevel::Message);
            continue;
        }
        _screens[type] = screen;
    }
    for (auto& screen : _startingScreens) ShowScreen(screen.Get());

    // Provided until the controller goes; then each member this controller still provides is
    // empty again (one a later controller took over stays with it).
    Runtime::Ref<ScreenController> self(this);
    Listen(Screens::ShowScreenOfType, [self](ScreenType type, bool closeCurrent) {
        if (auto* me = self.Get()) me->ShowScreen(type, closeCurrent);
    });
    Listen(Screens::HideScreenOfType, [self](ScreenType type) {
        if (auto* me = self.Get()) me->HideScreen(type);
    });
    Listen(Screens::ReturnToPrevious, [self] {
        if (auto* me = self.Get()) me->ReturnScreen();
    });
    Listen(Screens::GetScreenOfType, [self](ScreenType type) -> GameScreen* {
        auto* me = self.Get();
        return me ? me->GetScreen(type) : nullptr;
    });
    Listen(Screens::GetCurrentScreen, [self]() -> GameScreen* {
        auto* me = self.Get();
        return me ? me->CurrentScreen() : nullptr;
    });
    // Left without a provider by the stack's original design; here it hides every screen on it.
    Listen(Screens::HideAllScreens, [self] {
        if (auto* me = self.Get()) me->HideAllScreens();
    });
    Listen(Screens::GoBack, [self] {
        if (auto* me = self.Get()) me->GoBack();
    });
    CompleteInitialization();
}

GameScreen* ScreenController::GetScreen(ScreenType type) {
    auto it = _screens.find(type);
    if (it != _screens.end() && it->second) return it->second.Get();
    for (GameScreen* screen : GetScene().FindObjectsOfType<GameScreen>(true)) {
        if (screen->Type() == type) {
            _screens[type] = screen;
            return screen;
        }
    }
    std::string text = "No screen found of type " + ScreenTypeName(type);
    Debug::Log(text, LogLevel::Message);
    throw std::runtime_error(text);
}

void ScreenController::DropDestroyed() {
    std::erase_if(_screenStack, [](const Runtime::Ref<GameScreen>& s) { return !s; });
}

GameScreen* ScreenController::CurrentScreen() const {
    for (auto it = _screenStack.rbegin(); it != _screenStack.rend(); ++it)
        if (GameScreen* s = it->Get()) return s;
    return nullptr;
}

std::vector<GameScreen*> ScreenController::Stack() const {
    std::vector<GameScreen*> out;
    for (const auto& s : _screenStack)
        if (s) out.push_back(s.Get());
    return out;
}

void ScreenController::ShowScreen(ScreenType type, bool closeCurrent) {
    GameScreen* screen = GetScreen(type);
    if (CurrentScreen() == screen) return;
    if (closeCurrent) HideScreen(CurrentScreen());
    ShowScreen(screen);
}

void ScreenController::ShowScreen(GameScreen* screen) {
    DropDestroyed();
    if (!screen || CurrentScreen() == screen) return;
    GameScreen* from = CurrentScreen();
    _screenStack.emplace_back(screen);
    screen->Show();
    RecordChange(from, screen);
}

void ScreenController::HideScreen(GameScreen* screen) {
    DropDestroyed();
    if (!screen) return;
    if (!_screenStack.empty() && _screenStack.back().Get() == screen) {
        _screenStack.pop_back();
        RecordChange(screen, CurrentScreen());
    }
    screen->Hide();
}

void ScreenController::HideScreen(ScreenType type) {
    // GetScreen throws for a type with no object; the hub reports it.
    if (GameScreen* screen = GetScreen(type)) HideScreen(screen);
}

void ScreenController::ReturnScreen() {
    HideScreen(CurrentScreen());
    GameScreen* current = CurrentScreen();
    if (current && !current->IsShowing()) current->Show();
}

void ScreenController::GoBack() {
    DropDestroyed();
    GameScreen* top = CurrentScreen();
    if (!top || top->HandleBack()) return;
    // The bottom screen (the lobby) has nothing to go back to.
    if (_screenStack.size() < 2) return;
    ReturnScreen();
}

void ScreenController::Update() {
    // The text fields see the keys before the components do: an Escape that reached a focused
    // field ended its edit and is not also a Back.
    // Whoever may take Back first (an advert, a message popup) need not be there: without ads
    // nobody answers for the advert, and that is no warning's matter.
    auto takenBy = [](const Runtime::Query<bool()>& query) { return query.IsAssigned() && query.AskOr(false); };
    if (GetScene().GetInput().KeyPressed(Runtime::Key::Escape) && !_fieldFocused &&
        Status() == ControllerStatus::Initialized && !takenBy(Screens::BackTakenOverGame) &&
        !takenBy(Screens::BackTakenOverScreens))
        GoBack();
}

void ScreenController::LateUpdate() {
    _fieldFocused = GetScene().Ui().Focused() != nullptr;
}

void ScreenController::HideAllScreens() {
    // One change from the top to nothing (which records no transition), then every screen that
    // stood in the stack is hidden, top first.
    DropDestroyed();
    GameScreen* top = CurrentScreen();
    std::vector<Runtime::Ref<GameScreen>> stack;
    stack.swap(_screenStack);
    RecordChange(top, nullptr);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (GameScreen* s = it->Get(); s && s->IsShowing()) s->Hide();
}

void ScreenController::RecordChange(GameScreen* from, GameScreen* to) {
    Debug::Log("TRYING TRANSITION - FROM: " + Describe(from) + " | TO: " + Describe(to), LogLevel::Message);
    if (!to || to == from) return;
    Debug::Log("TRANSITION - FROM: " + Describe(from) + " | TO: " + Describe(to), LogLevel::Message);
    Screens::OnScreenTransition(from, to);
    TorvanEvents::RecordTransition(to->ScreenName());
}

}  // namespace Torvan::Screens
