#pragma once
// The screens hub: the only way the rest of the program reaches the screen stack. The commands
// and queries are empty until the screen controller initialises; the transition signal starts
// with one empty handler.
#include "runtime/Hub.h"
#include "screens/GameScreen.h"

namespace Torvan::Screens {

struct Screens {
    // (screen type, close the current screen first)
    static Runtime::Command<ScreenType, bool> ShowScreenOfType;
    static Runtime::Command<ScreenType> HideScreenOfType;
    // The one screen of a type; no answer (and a logged error) when the scene has none.
    static Runtime::Query<GameScreen*(ScreenType)> GetScreenOfType;
    static Runtime::Command<> ReturnToPrevious;
    // The top of the stack, or null when the stack is empty.
    static Runtime::Query<GameScreen*()> GetCurrentScreen;
    // Hides every screen on the stack.
    static Runtime::Command<> HideAllScreens;
    // The Back key: the top screen closes and the one beneath comes back, unless the top screen
    // handles it itself; the bottom screen stays.
    static Runtime::Command<> GoBack;
    // Asked first when the Back key is pressed: true when something over the whole game (a
    // full-screen ad) took the key, so neither a popup nor a screen beneath it reacts.
    static Runtime::Query<bool()> BackTakenOverGame;
    // Asked before the Back key goes back: true when something over the screens (a message
    // popup) took the key and closed itself.
    static Runtime::Query<bool()> BackTakenOverScreens;
    // (from, to): the top of the stack changed.
    static Runtime::Signal<GameScreen*, GameScreen*> OnScreenTransition;

    template <typename T>
    static T* ShowScreen(bool closeCurrentScreen = false) {
        if (ShowScreenOfType.IsAssigned()) ShowScreenOfType(ScreenTypeOf<T>(), closeCurrentScreen);
        return GetScreen<T>();
    }

    template <typename T>
    static void HideScreen() {
        if (HideScreenOfType.IsAssigned()) HideScreenOfType(ScreenTypeOf<T>());
    }

    template <typename T>
    static T* GetScreen() {
        std::optional<GameScreen*> screen = GetScreenOfType(ScreenTypeOf<T>());
        return screen && *screen ? dynamic_cast<T*>(*screen) : nullptr;
    }

    // The type of the current screen, if there is one.
    static GameScreen* Current() {
        return GetCurrentScreen.IsAssigned() ? GetCurrentScreen.AskOr(nullptr) : nullptr;
    }
};

}  // namespace Torvan::Screens
