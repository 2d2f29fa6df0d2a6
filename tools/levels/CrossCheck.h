#pragma once
// A cross-check of a pack against an outside engine speaking UCI (Debian's stockfish, say):
// for every level the engine is asked "go mate N" (N the move limit, within a node budget) and
// then for its two best lines on a budget of its own; it agrees when it finds a mate in exactly
// N starting with the recorded key (or one of them), and neither line mates as soon with a
// first move that is not a recorded key. When its first search misses the mate (a selective
// search can report a longer one), it is asked again about the recorded keys alone.
#include "tools/levels/LevelPack.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Levels {

struct CrossCheckOptions {
    std::vector<std::string> command;  // the engine and its arguments; found on PATH
    int threads = 4;                   // engines run side by side, one level each at a time
    uint64_t nodes = 20000000;         // the engine's node budget for the mate
    uint64_t secondKeyNodes = 2000000; // and for its two best lines
    int timeoutSeconds = 120;          // a level the engine does not answer within this fails
};

struct CrossCheckReport {
    int levels = 0;
    int agreeing = 0;
    int keyOnly = 0;  // of those, levels whose mate the engine saw only when asked about the key alone
    std::vector<LevelFailure> disagreements;  // in pack order
    std::string error;                        // the engine could not be started
    double seconds = 0;
};

CrossCheckReport CrossCheck(const std::vector<LevelEntry>& levels, const CrossCheckOptions& options,
                            const std::function<void(int done, int total)>& progress = {});

}  // namespace Levels
