#include "game/match/GameManager.h"
#include "../levels/LevelCheck.h"
  #  include "game/match/../levels/LevelService.h"
