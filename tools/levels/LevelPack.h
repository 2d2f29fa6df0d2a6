#pragma once
// The level pack file (a JSON list of levels, each with its FEN and move limit, in play
// order) and its verification: every level must load under the board's strict rules,
// have white to move, and carry a forced mate of exactly its move limit.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Levels {

struct LevelEntry {
    std::string fen;
    int moveLimit = 0;
};

// Reads `{"levels": [{"Fen": ..., "MoveLimit": ...}, ...]}` or a bare list of such
// objects. Keys match exactly first, then without regard to case; other keys are
// ignored. Returns "" on success, otherwise the problem.
std::string ParseLevels(std::string_view json, std::vector<LevelEntry>& out);
std::string ReadLevels(const std::string& path, std::vector<LevelEntry>& out);

// The pack as the server reads it: {"levels": [...]}, indented by two spaces.
std::string FormatLevels(const std::vector<LevelEntry>& levels);
std::string WriteLevels(const std::string& path, const std::vector<LevelEntry>& levels);

struct LevelFailure {
    int index = 0;  // 1-based position in the pack
    std::string fen;
    std::string problem;
};

struct VerifyReport {
    int levels = 0;
    std::vector<LevelFailure> failures;  // in pack order
    std::map<int, int> countPerMoveLimit;
    bool ordered = true;  // move limits never decrease along the pack
    double seconds = 0;
};

// Checks one level; "" when it is sound, otherwise the problem.
class MateProver;
std::string VerifyLevel(MateProver& prover, const LevelEntry& level);

// Verifies the whole pack on `threads` workers (at least one). `progress` (optional) is
// called with the number of levels done, from one thread at a time.
VerifyReport VerifyLevels(const std::vector<LevelEntry>& levels, int threads,
                          const std::function<void(int done, int total)>& progress = {});

}  // namespace Levels
