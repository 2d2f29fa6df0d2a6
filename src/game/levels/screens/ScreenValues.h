#pragma once
// The editor-held values of the level screens: the "screens" section of the scene values (texts,
// links, the level list's look) and the UI kit's theme they are built in.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/levels/screens/HelpValues.h"
#include "game/levels/screens/LevelButton.h"
#include "runtime/Math.h"
#include "screens/UiKit.h"

namespace Chess::Game {

struct ScreenValues {
    // The look: palette, type scale, spacing, shapes and font.
    Torvan::Screens::Kit::Theme theme = Torvan::Screens::Kit::Theme::Shipped();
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
    std::string winEarnedFormat = "+{0}";
    std::string winCooldownFormat = "Solved! Your next paid win is ready in {0}";
    std::string winCooldownOverText = "Solved! Your next paid win is ready now";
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

}  // namespace Chess::Game
