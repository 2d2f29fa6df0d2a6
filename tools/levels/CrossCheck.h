#pragma once
// A cross-check of a pack against an outside engine speaking UCI (Debian's stockfish, say):
// for every level the engine is asked for its two best first moves with "go mate N" (MultiPV 2,
// within a node budget); it agrees when its best line is a mate in exactly the move limit
// starting with the recorded key (or one of them), and no second line mates that soon with
// another first move (on levels recorded with one key).
#include "tools/levels/LevelPack.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Levels {

struct CrossCheckOptions {
    std::vector<std::string> command;  // the engine and its arguments; found on PATH
    int threads = 4;                   // engines run side by side, one level each at a time
    uint64_t nodes = 20000000;         // the engine's node budget per level
    int timeoutSeconds = 120;          // a level the engine does not answer within this fails
};

struct CrossCheckReport {
    int levels = 0;
    int agreeing = 0;
    std::vector<LevelFailure> disagreements;  // in pack order
    std::string error;                        // the engine could not be started
    double seconds = 0;
};

CrossCheckReport CrossCheck(const std::vector<LevelEntry>& levels, const CrossCheckOptions& options,
                            const std::function<void(int done, int total)>& progress = {});

}  // namespace Levels
