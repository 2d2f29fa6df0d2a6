/*
 * Fills the LevelPopups hub with handlers that look the popup up through Screens on each call, so
 * no popup pointer is held between calls. Requests to a popup that cannot be found are dropped
 * silently.
 */
#include "game/levels/screens/ConnectLevelPopups.h"

#include "game/levels/LevelPopups.h"
#include "game/levels/screens/LosePopup.h"
#include "game/levels/screens/NextLevelPopup.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"

namespace Chess::Game {

using Torvan::Screens::Screens;

void ConnectLevelPopups() {
    LevelPopups::ShowNextLevelPopup.Assign([] { Screens::ShowScreen<NextLevelPopup>(false); });
    LevelPopups::EnableNextLevelButton.Assign([] {
        if (auto* popup = Screens::GetScreen<NextLevelPopup>()) popup->EnableButton();
    });
    LevelPopups::ShowRewardOutcome.Assign([](const RewardOutcome& outcome) {
        if (auto* popup = Screens::GetScreen<NextLevelPopup>()) popup->ShowRewardOutcome(outcome);
    });
    LevelPopups::ShowLosePopup.Assign([](GameResult result) {
        // The popup is shown first, because its state is set through the pointer that showing it
        // returns.
        if (auto* popup = Screens::ShowScreen<LosePopup>(false)) popup->SetState(result);
    });
    LevelPopups::HideLosePopup.Assign([] { Screens::HideScreen<LosePopup>(); });
}

}  // namespace Chess::Game
