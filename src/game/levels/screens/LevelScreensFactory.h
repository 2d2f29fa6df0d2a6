#pragma once
// Builds the object trees of the level screens and the start-up popups under a canvas, laid
// out for a portrait 1080 x 1920 canvas, with the editor-held values of the "screens" section
// of the scene values (texts, colours, links, the level list's look).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/levels/screens/HelpScreensFactory.h"
#include "game/levels/screens/LevelScreens.h"
#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Runtime {
class Scene;
class GameObject;
}  // namespace Runtime

namespace Chess::Game {

struct ScreenValues {
    // Colours.
    Runtime::Color background = Runtime::Color::FromHex(0x1f2a33);
    Runtime::Color panel = Runtime::Color::FromHex(0x2b3945);
    Runtime::Color accent = Runtime::Color::FromHex(0x3fb27f);
    Runtime::Color secondary = Runtime::Color::FromHex(0x3b4d5c);
    Runtime::Color text = Runtime::Color::White();
    Runtime::Color mutedText = Runtime::Color::FromHex(0xa9b8c4);
    Runtime::Color highlight = Runtime::Color::FromHex(0xf2c14e);
    Runtime::Color danger = Runtime::Color::FromHex(0xe05555);
    Runtime::Color dim = Runtime::Color(0, 0, 0, 0.55f);
    // Texts.
    std::string title = "Chess Puzzle";
    std::string subtitle = "Mate the engine. Earn for every win.";
    std::string playLabel = "Play";
    std::string settingsLabel = "Settings";
    std::string moreGamesLabel = "More Games";
    std::string homeLabel = "Home";
    std::string levelsLabel = "Levels";
    std::string restartLabel = "Restart";
    std::string undoLabel = "Undo";
    std::string retryLabel = "Retry";
    std::string closeLabel = "Close";
    std::string levelsTitle = "Levels";
    std::string noLevelsText = "No levels yet";
    std::string settingsTitle = "Settings";
    std::string uidLabel = "Player ID";
    std::string versionLabel = "Version";
    std::string feedbackLabel = "Send Feedback";
    std::string winSubtitle = "Checkmate!";
    std::vector<std::string> winningTexts = {"Brilliant!", "Well Played!", "Checkmate!", "Superb!"};
    std::string loseHint = "Undo your last move or try again";
    std::string loadingText = "Loading";
    std::string retryingText = "Loading levels";
    std::string loadingPopupText = "Please wait";
    std::string mustUpdateTitle = "Update Required";
    std::string mustUpdateBody = "A new version of the game is ready. Update to keep playing.";
    std::string updateLabel = "Update";
    std::string offlineTitle = "Back Soon";
    std::string offlineBody = "The game is offline for maintenance. Please try again later.";
    std::string moreGamesLink;
    std::string font;  // empty: the renderer's default
    // The level list's buttons.
    LevelButton::Look levelButton{"ui/level_unlocked",
                                  "ui/level_current",
                                  "ui/level_locked",
                                  Runtime::Color::White(),
                                  Runtime::Color::FromHex(0x1f2a33),
                                  Runtime::Color::FromHex(0x6b7b88)};
    int levelColumns = 5;
    float levelCell = 168;
    float levelSpacing = 26;
    // The settings' switches, "How to play" and the feedback form ("help").
    HelpValues help;
};

// Reads the "screens" section; missing or unreadable keys keep the defaults above.
ScreenValues ReadScreenValues(const nlohmann::json& section);
// The section of the shipped scene values.
ScreenValues LoadScreenValues();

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
