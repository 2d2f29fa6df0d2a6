// The process-wide level hubs (Levels, Reward, LevelPopups) are header-only; they
// reset with every other hub (Runtime::ResetHubs).
#include "game/levels/LevelPopups.h"
#include "game/levels/Levels.h"
#include "game/levels/Reward.h"
