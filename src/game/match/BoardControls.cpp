// The hubs of BoardControls.h, defined once here rather than in every file that includes it.
#include "game/match/BoardControls.h"

namespace Chess::Game {

// The template arguments repeat those of the declaration in the header, so a changed signature has
// to be changed in both places or the definition no longer compiles.
Runtime::Command<Level> BoardControls::StartNewLevel{"BoardControls.StartNewLevel"};
// The arguments are the FEN to load and the move count that goes with it, in the order
// GameManager::SetBoard takes them.
Runtime::Command<std::string, int32_t> BoardControls::SetBoardPosition{"BoardControls.SetBoardPosition"};
Runtime::Query<Board*()> BoardControls::GetBoard{"BoardControls.GetBoard"};
Runtime::Command<> BoardControls::Undo{"BoardControls.Undo"};
Runtime::Command<> BoardControls::Restart{"BoardControls.Restart"};
Runtime::Query<std::optional<BoardRecord>()> BoardControls::GetPreviousPosition{
    "BoardControls.GetPreviousPosition"};
Runtime::Query<std::optional<BoardRecord>()> BoardControls::GetLastPosition{"BoardControls.GetLastPosition"};
Runtime::Query<int32_t()> BoardControls::GetMoveCount{"BoardControls.GetMoveCount"};
Runtime::Query<std::vector<std::string>()> BoardControls::GetMovesPlayed{"BoardControls.GetMovesPlayed"};

}  // namespace Chess::Game
