#pragma once
// The screen stack. Showing a screen pushes it, hiding the top screen pops it; every change of
// the top screen is announced on Screens::OnScreenTransition and recorded as an analytics
// transition under the new top screen's type name. A screen may stand in the stack more than
// once; one that is hidden while not on top stays in it.
#include <map>
#include <vector>

#include "framework/TorvanPackageController.h"
#include "screens/GameScreen.h"

namespace Torvan::Screens {

class ScreenController : public TorvanPackageController {
public:
    // `startingScreens`: shown at start-up in this order, the first at the bottom of the stack.
    explicit ScreenController(std::vector<GameScreen*> startingScreens = {},
                              Torvan::InitializationTime time = Torvan::InitializationTime::OnSetup);

    // The hub's providers.
    void ShowScreen(ScreenType type, bool closeCurrent);
    void HideScreen(ScreenType type);
    // The one screen of a type (looked up in the scene when not yet known); throws when the
    // scene has none, which the hub turns into a logged error and no answer.
    GameScreen* GetScreen(ScreenType type);
    void ReturnScreen();
    void HideAllScreens();
    // The Back key (see Screens::GoBack).
    void GoBack();

    // By object.
    void ShowScreen(GameScreen* screen);
    void HideScreen(GameScreen* screen);

    GameScreen* CurrentScreen() const;
    // Bottom first; for inspection.
    std::vector<GameScreen*> Stack() const;

protected:
    void Awake() override;
    void Init() override;
    // Escape (and a phone's Back, which the platform delivers as Escape) goes back, unless it
    // only ended the edit of a text field.
    void Update() override;
    void LateUpdate() override;

private:
    void RecordChange(GameScreen* from, GameScreen* to);
    void DropDestroyed();

    std::map<ScreenType, Runtime::Ref<GameScreen>> _screens;
    std::vector<Runtime::Ref<GameScreen>> _startingScreens;
    std::vector<Runtime::Ref<GameScreen>> _screenStack;
    bool _fieldFocused = false;  // a text field had the focus at the end of the last frame
};

}  // namespace Torvan::Screens
