#pragma once
// One puzzle: a start position and the number of moves the human may make. It travels from
// the level catalogue to the game manager (through BoardControls.StartNewLevel and
// BoardEvents.OnMatchStart) and to the level screens.
#include <cstdint>
#include <string>

namespace Chess::Game {

enum class LevelState : int32_t {
    Unlocked = 0,  // playable, already reached
    Current = 1,   // the level being played or to be played next
    Locked = 2,    // beyond the highest level reached, not selectable
};

struct Level {
    int32_t Index = 0;  // 1-based place in the server's list; set by the level service
    std::string Fen;    // the start position
    int32_t MoveLimit = 0;
    LevelState State = LevelState::Unlocked;  // set by the level service
};

}  // namespace Chess::Game
