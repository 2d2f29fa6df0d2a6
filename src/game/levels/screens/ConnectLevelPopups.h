#pragma once
// The level flow's popup hub, answered by the win and lose popups.

namespace Chess::Game {

// Show and hide the win and lose popups for the level flow (assigns the LevelPopups hub).
void ConnectLevelPopups();

}  // namespace Chess::Game
