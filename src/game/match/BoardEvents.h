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
    static inline Runtime::Signal<> OnPlayerTurnStart{"BoardEvents.OnPlayerTurnStart"};
    // The human chose a legal move.
    static inline Runtime::Signal<> OnPlayerTurnEnd{"BoardEvents.OnPlayerTurnEnd"};
    // The decided result changed (NotStarted once at the start of every level).
    static inline Runtime::Signal<GameResult> OnGameStateChange{"BoardEvents.OnGameStateChange"};
    // A level's position has been loaded.
    static inline Runtime::Signal<Level> OnMatchStart{"BoardEvents.OnMatchStart"};
    // (move count, move limit): at level start (count 0) and after every move of either side.
    static inline Runtime::Signal<int32_t, int32_t> OnMoveMade{"BoardEvents.OnMoveMade"};
    // Undo went back.
    static inline Runtime::Signal<> OnMoveUnmade{"BoardEvents.OnMoveUnmade"};
    // (move count, move limit): a position was set and after every move.
    static inline Runtime::Signal<int32_t, int32_t> OnBoardPositionChanged{
        "BoardEvents.OnBoardPositionChanged"};
};

}  // namespace Chess::Game
