#pragma once
// The level pack file and its verification. The file is a JSON object: "levels", the list of
// levels in play order, each with its position ("Fen", white to move) and move limit
// ("MoveLimit", the white moves allowed) as the game's level catalogue reads them, and beside
// those keys the game ignores: "Rating", "Themes" and "Keys" (the first moves that solve it);
// and "generator", the settings the pack was made with, its rating model and the check of that
// model's calibration. A bare list of levels, or levels without the extra keys, still reads.
#include "tools/levels/Ramp.h"
#include "tools/levels/Rating.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Levels {

struct LevelEntry {
    std::string fen;
    int moveLimit = 0;
    int rating = 0;                   // 0: none recorded
    std::vector<std::string> themes;  // in the order of ThemeNames()
    std::vector<std::string> keys;    // long algebraic, generation order; empty: none recorded
};

// How a pack is made: everything `chesstool levels generate` needs to make it again.
struct PackSettings {
    uint64_t seed = 1;
    int games = 3000;             // self-play games searched for mates
    int maxPlies = 240;           // length cap of a game
    uint64_t nodeLimit = 3000000; // mate search budget per position; positions needing more are left out
    int maxPerGame = 1;           // levels taken from one game (two from one game look alike)
    int solverMaxLog2 = 24;          // the strongest simulated solver calculates 2^24 nodes a move
    uint64_t defenderNodes = 200000; // the game's engine defends with this many nodes a move
    int levels = 1100;            // levels wanted before the ramp leaves out what does not fit
    int ratingBin = 50;           // the selection fills bins of this many rating points evenly
    int majority = 75;            // most percent of one mate length among a bin's levels
    RampRules ramp;
};

// How well the rating orders the levels by the solver strength they need (SolverStrength).
struct Calibration {
    int candidates = 0;       // positions the model was fitted on
    int censored = 0;         // of those, won by no simulated solver
    double heldOut = 0;       // Spearman's rho against solver strength, each half rated by a fit on the other
    double pack = 0;          // Spearman's rho over the pack's levels
    std::map<int, double> perLength;  // the same within each mate length of the pack
};

struct LevelPack {
    std::optional<PackSettings> settings;  // absent: a plain list of levels
    RatingModel rating;
    Calibration calibration;
    std::vector<LevelEntry> levels;
};

// Keys match exactly first, then without regard to case; unknown keys are ignored. Returns ""
// on success, otherwise the problem.
std::string ParsePack(std::string_view json, LevelPack& out);
std::string ReadPack(const std::string& path, LevelPack& out);
std::string FormatPack(const LevelPack& pack);
std::string WritePack(const std::string& path, const LevelPack& pack);

// The levels alone.
std::string ParseLevels(std::string_view json, std::vector<LevelEntry>& out);
std::string ReadLevels(const std::string& path, std::vector<LevelEntry>& out);
std::string FormatLevels(const std::vector<LevelEntry>& levels);
std::string WriteLevels(const std::string& path, const std::vector<LevelEntry>& levels);

struct LevelFailure {
    int index = 0;  // 1-based position in the pack; 0 for the pack as a whole
    std::string fen;
    std::string problem;
};

struct VerifyReport {
    int levels = 0;
    std::vector<LevelFailure> failures;  // the levels' in pack order, then the pack's
    std::map<int, int> countPerMoveLimit;
    std::map<std::string, int> countPerTheme;
    std::vector<int> nearestDistance;  // per level, the near-copy distance to the closest other
    bool ordered = true;               // move limits never decrease along the pack (old packs)
    bool full = false;                 // the pack carried its settings, so every property was checked
    double seconds = 0;
};

// Checks one level's proof: it loads, white is to move, and its forced mate is exactly its
// move limit. "" when sound, otherwise the problem.
class MateProver;
std::string VerifyLevel(MateProver& prover, const LevelEntry& level);

// Verifies a pack on `threads` workers (at least one). Every level's proof and that no
// position repeats; with the pack's settings also its keys (one, or up to the teaching limit on
// the teaching levels), that plain chess gives the same mate and keys, its themes and rating as
// recorded, the near-copy distance, and the ramp rules. `progress` (optional) is called with
// the number of levels done, from one thread at a time. With `every` above 1 only every so many
// levels are analysed (the first, then each `every`-th), the pack-wide rules still over all.
VerifyReport VerifyPack(const LevelPack& pack, int threads,
                        const std::function<void(int done, int total)>& progress = {}, int every = 1);
VerifyReport VerifyLevels(const std::vector<LevelEntry>& levels, int threads,
                          const std::function<void(int done, int total)>& progress = {});

}  // namespace Levels
