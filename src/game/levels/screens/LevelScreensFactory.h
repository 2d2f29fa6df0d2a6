#pragma once
// Builds the object trees of the level screens and the start-up popups under a canvas, laid
// out for a portrait 1080 x 1920 canvas, with the editor-held values of the "screens" section
// of the scene values (texts, links, the level list's look) and the UI kit's theme.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/levels/screens/ScreenDeclarations.h"
#include "game/levels/screens/LevelScreens.h"
#include "game/levels/screens/ScreenValues.h"
#include "runtime/Math.h"
#include "runtime/Object.h"
#include "screens/UiKit.h"

namespace Runtime {
class UiRect;
class Scene;
}  // namespace Runtime

namespace Chess::Game {

struct LevelScreenObjects {
    Runtime::GameObject* root = nullptr;
    LoadingScreen* loading = nullptr;
    LobbyScreen* lobby = nullptr;
    GameplayScreen* gameplay = nullptr;
    LevelSelectionScreen* levelSelection = nullptr;
    SettingsScreen* settings = nullptr;
    HowToPlayScreen* howToPlay = nullptr;
    UserReportingScreen* userReporting = nullptr;
    NextLevelPopup* nextLevelPopup = nullptr;
    LosePopup* losePopup = nullptr;
    LoseWarning* loseWarning = nullptr;
    LevelDisplay* levelDisplay = nullptr;
    MoveCountDisplay* moveCount = nullptr;
    Runtime::GameObject* undoButton = nullptr;
    Runtime::GameObject* restartButton = nullptr;
    Runtime::GameObject* levelsButton = nullptr;
    Runtime::GameObject* loadingPopup = nullptr;  // for the loading popup connector
    // Over the board on the board screen: where the coins of a won level start.
    Runtime::UiRect* rewardSource = nullptr;
    // The screens shown at start-up, bottom first: the lobby under the loading screen.
    std::vector<GameScreen*> startingScreens;
};

// Every level screen, inactive until the stack shows it, plus the shared loading popup.
LevelScreenObjects CreateLevelScreens(Runtime::Scene& scene, Runtime::GameObject* canvas,
                                      const ScreenValues& values);

// The start-up gates' popups (templates of the loading pipeline).
Runtime::GameObject* CreateMustUpdatePopup(Runtime::Scene& scene, Runtime::GameObject* parent,
                                           const ScreenValues& values);
Runtime::GameObject* CreateOfflinePopup(Runtime::Scene& scene, Runtime::GameObject* parent,
                                        const ScreenValues& values);

// The same popups as templates for the loading pipeline's gates: a copy goes under the given
// parent, or under `canvas` when none is given.
Runtime::Template<> MustUpdatePopupTemplate(Runtime::GameObject* canvas, const ScreenValues& values);
Runtime::Template<> OfflinePopupTemplate(Runtime::GameObject* canvas, const ScreenValues& values);

}  // namespace Chess::Game
