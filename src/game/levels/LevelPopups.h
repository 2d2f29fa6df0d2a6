#pragma once
// The win and lose popups as the level flow drives them. The popups assign these when they
// are created (or the scene wiring does); until then they are empty and the flow goes on
// without showing anything. Main thread only.
#include "game/match/GameResult.h"
#include "runtime/Hub.h"
#include "wallet/RewardWallet.h"

namespace Chess::Game {

struct LevelPopups {
    // Shows the win popup without closing the current screen; its next-level button starts
    // non-interactable, labelled "Saving".
    static Runtime::Command<> ShowNextLevelPopup;
    // Makes the win popup's next-level button interactable, labelled "Next Level" (harmless to
    // repeat).
    static Runtime::Command<> EnableNextLevelButton;
    // Tells on the win popup what the win earned, or when the next paid win is ready.
    static Runtime::Command<RewardOutcome> ShowRewardOutcome;
    // Shows the lose popup without closing the current screen, with the result's name.
    static Runtime::Command<GameResult> ShowLosePopup;
    // Hides the lose popup without closing the current screen.
    static Runtime::Command<> HideLosePopup;
};

}  // namespace Chess::Game
