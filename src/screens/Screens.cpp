// The hubs of Screens.h, defined once here rather than in every file that includes it.
#include "screens/Screens.h"

namespace Torvan::Screens {

Runtime::Command<ScreenType, bool> Screens::ShowScreenOfType{"Screens.ShowScreenOfType"};
Runtime::Command<ScreenType> Screens::HideScreenOfType{"Screens.HideScreenOfType"};
// Answers can be missing in two ways: Screens::GetScreen takes an empty optional and a null
// pointer alike as no screen, then casts to the asked type.
Runtime::Query<GameScreen*(ScreenType)> Screens::GetScreenOfType{"Screens.GetScreenOfType"};
Runtime::Command<> Screens::ReturnToPrevious{"Screens.ReturnToPrevious"};
Runtime::Query<GameScreen*()> Screens::GetCurrentScreen{"Screens.GetCurrentScreen"};
Runtime::Command<> Screens::HideAllScreens{"Screens.HideAllScreens"};
Runtime::Command<> Screens::GoBack{"Screens.GoBack"};
Runtime::Query<bool()> Screens::BackTakenOverGame{"Screens.BackTakenOverGame"};
Runtime::Query<bool()> Screens::BackTakenOverScreens{"Screens.BackTakenOverScreens"};
// Both arguments have the same type, so a handler that swaps them still compiles; the screen being
// left comes first.
Runtime::Signal<GameScreen*, GameScreen*> Screens::OnScreenTransition{"Screens.OnScreenTransition"};

}  // namespace Torvan::Screens
