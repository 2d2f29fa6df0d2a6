#pragma once
// Lets a button drive the screen stack without code: show, hide or toggle a screen, hide all,
// or go back.
#include <optional>

#include "runtime/Object.h"
#include "screens/GameScreen.h"

namespace Torvan::Screens {

class NavigateScreens : public Runtime::Component {
public:
    enum class Navigation : int { Show = 0, Hide = 1, Toggle = 2, HideAll = 3, Return = 4 };

    explicit NavigateScreens(Navigation navigation, std::optional<ScreenType> screen = std::nullopt,
                             bool closeCurrent = false)
        : _navigation(navigation), _screen(screen), _closeCurrent(closeCurrent) {}

    template <typename T>
    static NavigateScreens* AddTo(Runtime::GameObject& object, Navigation navigation,
                                  bool closeCurrent = false) {
        return object.AddComponent<NavigateScreens>(navigation, ScreenTypeOf<T>(), closeCurrent);
    }

    void Navigate();

protected:
    // When first activated: a button on the object calls Navigate.
    void OnEnable() override;

private:
    Navigation _navigation;
    std::optional<ScreenType> _screen;
    bool _closeCurrent;
    bool _bound = false;
};

}  // namespace Torvan::Screens
