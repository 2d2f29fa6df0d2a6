// The hubs of BoardEvents.h, defined once here rather than in every file that includes it.
#include "game/match/BoardEvents.h"

namespace Chess::Game {

Runtime::Signal<> BoardEvents::OnPlayerTurnStart{"BoardEvents.OnPlayerTurnStart"};
Runtime::Signal<> BoardEvents::OnPlayerTurnEnd{"BoardEvents.OnPlayerTurnEnd"};
Runtime::Signal<GameResult> BoardEvents::OnGameStateChange{"BoardEvents.OnGameStateChange"};
Runtime::Signal<Level> BoardEvents::OnMatchStart{"BoardEvents.OnMatchStart"};
Runtime::Signal<int32_t, int32_t> BoardEvents::OnMoveMade{"BoardEvents.OnMoveMade"};
Runtime::Signal<> BoardEvents::OnMoveUnmade{"BoardEvents.OnMoveUnmade"};
Runtime::Signal<int32_t, int32_t> BoardEvents::OnBoardPositionChanged{"BoardEvents.OnBoardPositionChanged"};

}  // namespace Chess::Game
