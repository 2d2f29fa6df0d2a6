#pragma once
// A source of natural positions: games between two simple players of ours (a shallow
// alpha-beta over material and piece placement, with per-player noise so the games
// differ and somebody blunders into a mating attack), started from a list of common
// opening lines and a few random moves. Every game follows from (seed, game number)
// alone, so a run is repeatable whatever the number of threads.
#include "chess/rules/Board.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Levels {

struct PlayedGame {
    int number = 0;
    std::vector<std::string> fens;  // the position before every move, then the final one
    std::string result;             // "1-0", "0-1" or "1/2-1/2"
};

// splitmix64: small, fast and the same on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : _state(seed) {}
    uint64_t Next();
    // 0 <= value < bound (bound >= 1).
    int Below(int bound) { return static_cast<int>(Next() % static_cast<uint64_t>(bound)); }

private:
    uint64_t _state;
};

PlayedGame PlaySelfPlayGame(uint64_t seed, int number, int maxPlies = 240);

// FEN text of a loaded position with clocks "0 1".
std::string PositionFen(const Chess::Board& board);

// The same position with colours swapped and the board flipped top to bottom, so that
// a black-to-move position becomes a white-to-move one. "" when the FEN does not load.
std::string MirroredFen(const std::string& fen);

}  // namespace Levels
