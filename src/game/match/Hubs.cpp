// The result names. (The process-wide match hubs are header-only; they reset with every other
// hub: Runtime::ResetHubs.)
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "game/match/GameResult.h"

namespace Chess::Game {

// The strings repeat the enumerators' spelling by hand, so renaming one means changing its text
// here too. With no default label, compilers that check enum switches can point out a missing
// case.
std::string ResultName(GameResult result) {
    switch (result) {
        case GameResult::NotStarted:
            return "NotStarted";
        case GameResult::Playing:
            return "Playing";
        case GameResult::WhiteIsMated:
            return "WhiteIsMated";
        case GameResult::BlackIsMated:
            return "BlackIsMated";
        case GameResult::Stalemate:
            return "Stalemate";
        case GameResult::OutOfMoves:
            return "OutOfMoves";
        case GameResult::Repetition:
            return "Repetition";
        case GameResult::FiftyMoveRule:
            return "FiftyMoveRule";
        case GameResult::InsufficientMaterial:
            return "InsufficientMaterial";
    }
    // Reached only by a value that matches no enumerator: 9 cast to GameResult comes back as "9".
    return std::to_string(static_cast<int32_t>(result));
}

}  // namespace Chess::Game
