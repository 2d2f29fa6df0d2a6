#pragma once
// Proof that a level was won: the moves of both sides in long algebraic notation ("e2e4",
// "e7e8q"), replayed from the level's position with the rules library.
#include <string>
#include <vector>

namespace Torvan::Server {

struct WinProof {
    int level = 0;  // 1-based index into the level pack
    std::vector<std::string> moves;
};

// Empty when the moves are a legal game from `fen` in which white mates black with at most
// `moveLimit` white moves and nothing is played after the mate; otherwise why not.
std::string CheckWinProof(const std::string& fen, int moveLimit, const std::vector<std::string>& moves);

// A digest naming the game for one player, so the same proof is credited once.
std::string WinProofDigest(const std::string& uid, const WinProof& proof);

}  // namespace Torvan::Server
