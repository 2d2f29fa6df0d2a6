#include "game/levels/screens/LevelTexts.h"

#include "runtime/Scene.h"
#include "runtime/Ui.h"

namespace Chess::Game {

std::string LevelLabel(int index) {
    return "Lvl " + std::to_string(index);
}

std::string MovesLabel(int left, int limit) {
    return "Moves:" + std::to_string(left) + "/" + std::to_string(limit);
}

std::string LoseHeading(GameResult result) {
    // A space before every capital but the first (the pattern "(?!^)([A-Z])" replaced by " $1").
    std::string name = ResultName(result), spaced;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i > 0 && name[i] >= 'A' && name[i] <= 'Z') spaced += ' ';
        spaced += name[i];
    }
    return "You Lose!\n<size=50%>" + spaced;
}

}  // namespace Chess::Game
