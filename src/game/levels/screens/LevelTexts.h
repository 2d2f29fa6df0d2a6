#pragma once
// The texts the level screens show: the level label, the move counter, the win popup's wait
// and amount, and the lose heading.
#include <string>

#include "game/match/GameResult.h"

namespace Chess::Game {

// The lobby's counter and the level display: "Lvl {0}" with the level's Index.
std::string LevelLabel(int index);

// "Moves:{0}/{1}" with the moves left and the limit.
std::string MovesLabel(int left, int limit);

// A wait as the win popup tells it: whole seconds rounded up, as m:ss ("0:42", "12:05").
std::string WaitLabel(double seconds);

// An earned amount as the win popup tells it: whole amounts without decimals ("10", "2.50").
std::string AmountLabel(float amount);

// The result's name spaced before every inner capital ("Out Of Moves").
std::string SpacedResultName(GameResult result);

// The lose popup's heading: "You Lose!" over the spaced result name.
std::string LoseHeading(GameResult result);

}  // namespace Chess::Game
