#pragma once
// The results of a match, as raised on BoardEvents.OnGameStateChange. The numbers travel
// between subsystems and must not change.
#include <cstdint>
#include <string>

namespace Chess::Game {

enum class GameResult : int32_t {
    NotStarted = 0,
    Playing = 1,
    WhiteIsMated = 2,
    BlackIsMated = 3,  // the only winning result
    Stalemate = 4,
    OutOfMoves = 5,
    Repetition = 6,
    FiftyMoveRule = 7,
    InsufficientMaterial = 8,
};

// The enumerator's name ("OutOfMoves"), as the lose popup shows it.
std::string ResultName(GameResult result);

}  // namespace Chess::Game
