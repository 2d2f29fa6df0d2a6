#pragma once
// The match signals, process-wide. Every signal starts with one empty handler, so raising it
// with no other subscriber does nothing. Main thread only.
#include <cstdint>

#include "game/match/GameResult.h"
#include "game/match/Level.h"
#include "runtime/Hub.h"

namespace Chess::Game {

struct BoardEvents {
    // The human's turn began (raised by the human player).
    static Runtime::Signal<> OnPlayerTurnStart;
    // The human chose a legal move.
    static Runtime::Signal<> OnPlayerTurnEnd;
    // The decided result changed (NotStarted once at the start of every level).
    static Runtime::Signal<GameResult> OnGameStateChange;
    // A level's position has been loaded.
    static Runtime::Signal<Level> OnMatchStart;
    // (move count, move limit): at level start (count 0) and after every move of either side.
    static Runtime::Signal<int32_t, int32_t> OnMoveMade;
    // Undo went back.
    static Runtime::Signal<> OnMoveUnmade;
    // (move count, move limit): a position was set and after every move.
    static Runtime::Signal<int32_t, int32_t> OnBoardPositionChanged;
};

}  // namespace Chess::Game
