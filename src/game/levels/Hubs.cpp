// The process-wide level hubs (Levels, Reward, LevelPopups), defined once here rather than in
// every file that includes their headers; they reset with every other hub (Runtime::ResetHubs).
#include "game/levels/LevelPopups.h"
#include "game/levels/Levels.h"
#include "game/levels/Reward.h"

namespace Chess::Game {

Runtime::Query<Level()> Levels::GetCurrentLevel{"Levels.GetCurrentLevel"};
Runtime::Query<Level()> Levels::GetNextLevel{"Levels.GetNextLevel"};
Runtime::Query<std::vector<Level>*()> Levels::GetListOfLevels{"Levels.GetListOfLevels"};
Runtime::Signal<std::string> Levels::OnLevelListFailed{"Levels.OnLevelListFailed"};
Runtime::Command<> Levels::RetryLevelList{"Levels.RetryLevelList"};

Runtime::Command<> LevelPopups::ShowNextLevelPopup{"LevelPopups.ShowNextLevelPopup"};
Runtime::Command<> LevelPopups::EnableNextLevelButton{"LevelPopups.EnableNextLevelButton"};
Runtime::Command<RewardOutcome> LevelPopups::ShowRewardOutcome{"LevelPopups.ShowRewardOutcome"};
Runtime::Command<GameResult> LevelPopups::ShowLosePopup{"LevelPopups.ShowLosePopup"};
Runtime::Command<> LevelPopups::HideLosePopup{"LevelPopups.HideLosePopup"};

Runtime::Command<Reward::EarningCallback> Reward::TryGetReward{"Reward.TryGetReward",
                                                               [](const EarningCallback&) {}};

}  // namespace Chess::Game
