// The process-wide level hubs.
#include "game/levels/LevelPopups.h"
#include "game/levels/Levels.h"
#include "game/levels/Reward.h"

namespace Chess::Game {

namespace {
template <typename... Args>
void ResetSignal(Runtime::Signal<Args...>& signal) {
    signal.Clear();
    signal.Add([](Args...) {});
}
}  // namespace

void Levels::Reset() {
    GetCurrentLevel.Clear();
    GetNextLevel.Clear();
    GetListOfLevels.Clear();
    ResetSignal(OnLevelListFailed);
    RetryLevelList.Clear();
}

void Reward::Reset() {
    TryGetReward.Assign([](const EarningCallback&) {});
}

void LevelPopups::Reset() {
    ShowNextLevelPopup.Clear();
    EnableNextLevelButton.Clear();
    ShowLosePopup.Clear();
    HideLosePopup.Clear();
}

}  // namespace Chess::Game
