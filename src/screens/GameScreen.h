#pragma once
// The base of every full screen and popup. A screen is a scene object that the screen stack
// shows (activates) and hides (deactivates); its type's own name, without namespaces, is the
// location under which analytics, ad pacing and message rules know it.
#include <string>
#include <typeindex>
#include <typeinfo>

#include "runtime/Object.h"

namespace Torvan::Screens {

// A screen type, as the stack keys its screens.
using ScreenType = std::type_index;

template <typename T>
ScreenType ScreenTypeOf() {
    return ScreenType(typeid(T));
}

// The plain name of a type ("LobbyScreen" for Chess::Game::LobbyScreen).
std::string ScreenTypeName(ScreenType type);

class GameScreen : public Runtime::Component {
public:
    bool IsShowing() const { return _isShowing; }
    // Activates the object, marks the screen showing, then OnShow().
    void Show();
    // Deactivates the object, marks the screen hidden, then OnHide().
    void Hide();

    // The Back key (Escape on the desktop) while this screen is on top of the stack. A screen
    // that deals with it itself (or must not be left this way) returns true; false lets the
    // stack close it and go back to the screen beneath.
    virtual bool HandleBack() { return false; }

    ScreenType Type() const { return ScreenType(typeid(*this)); }
    // The analytics location of this screen: its type's name.
    std::string ScreenName() const { return ScreenTypeName(Type()); }

protected:
    virtual void OnShow() {}
    virtual void OnHide() {}

    bool _isShowing = false;
};

}  // namespace Torvan::Screens
