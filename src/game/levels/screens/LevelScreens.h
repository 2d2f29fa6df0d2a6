#pragma once
// The screens and small displays around the board: the lobby, the board screen, the level
// list and its buttons, the win and lose popups with the lose warning, the settings screen,
// the loading screen, and the level and move counters. Screens derive from GameScreen, so the
// screen stack shows them and records them under their type names.
//
// One header per screen or display; this one includes them all.
#include "game/levels/screens/ConnectLevelPopups.h"
#include "game/levels/screens/GameplayScreen.h"
#include "game/levels/screens/HowToPlayScreen.h"
#include "game/levels/screens/LevelButton.h"
#include "game/levels/screens/LevelDisplay.h"
#include "game/levels/screens/LevelSelectionScreen.h"
#include "game/levels/screens/LevelTexts.h"
#include "game/levels/screens/LoadingScreen.h"
#include "game/levels/screens/LobbyScreen.h"
#include "game/levels/screens/LosePopup.h"
#include "game/levels/screens/LoseWarning.h"
#include "game/levels/screens/MoveCountDisplay.h"
#include "game/levels/screens/NextLevelPopup.h"
#include "game/levels/screens/SettingSwitch.h"
#include "game/levels/screens/SettingsScreen.h"
#include "game/levels/screens/UserReportingScreen.h"
