#pragma once
// The level hub: which level is current, which comes next, and the whole list for the level
// selection. Provided by the level service once the backend's level list has arrived; every
// member is empty until then. Main thread only.
#include <string>
#include <vector>

#include "game/match/Level.h"
#include "runtime/Hub.h"

namespace Chess::Game {

struct Levels {
    // The level being played or to be played next.
    static Runtime::Query<Level()> GetCurrentLevel;
    // Advances to the next level (after the last one play goes on with the first), unlocking
    // it when it was not reached before, and returns it.
    static Runtime::Query<Level()> GetNextLevel;
    // The service's own list (not a copy): the level selection reads the states from it.
    static Runtime::Query<std::vector<Level>*()> GetListOfLevels;

    // The level list could not be had: the request failed, or the reply held no playable level.
    // The text is meant for the player (the loading screen shows it with a retry button).
    static Runtime::Signal<std::string> OnLevelListFailed;
    // Asks the backend for the level list again after a failure (the loading screen's retry).
    // Provided by the level service from its initialisation on.
    static Runtime::Command<> RetryLevelList;
};

}  // namespace Chess::Game
