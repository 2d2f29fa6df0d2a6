#pragma once
// The texts of the settings' switches, the "How to play" page and the feedback form: the "help"
// part of the screens' scene values.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/levels/screens/HowToPlayScreen.h"
#include "game/levels/screens/UserReportingScreen.h"

namespace Chess::Game {

struct HelpValues {
    std::string soundLabel = "Sound";
    std::string musicLabel = "Music";
    std::string onLabel = "On";
    std::string offLabel = "Off";
    std::string howToPlayLabel = "How to Play";
    std::string howToPlayTitle = "How to Play";
    std::vector<HowToPlayScreen::Section> howToPlay = {
        {"The puzzle", "Every level is a chess position. You play white, and the computer plays black."},
        {"How to win",
         "Checkmate the black king before you run out of moves. The counter above the board shows how "
         "many moves you have left."},
        {"Undo and restart",
         "Undo takes back your last move (and the computer's answer to it), so you can try another "
         "one. Restart puts the level back to where it began."},
        {"Earning Sats",
         "Every puzzle you solve earns Sats into your wallet. Your wallet shows the Sats the game has "
         "credited to you. After a win pays, the next win pays once a short countdown has run out: the "
         "win sheet shows it."},
        {"Cashing out", "Once you have enough Sats, tap your wallet at the top of the screen to cash them out."},
    };
    std::string feedbackTitle = "Send Feedback";
    std::string feedbackHint = "Tell us what you enjoy, what went wrong, or what you would change.";
    std::string feedbackPlaceholder = "Type your message here";
    UserReportingScreen::Texts feedback;
};

// Reads the "help" part (missing or unreadable keys keep the defaults above).
HelpValues ReadHelpValues(const nlohmann::json& section);

}  // namespace Chess::Game
