/*
 * Turns a level pack between its JSON text and a LevelPack, and proves that the levels in it are
 * what they claim to be. Reading goes from file text through ParsePack to the settings and then
 * the level list, and stops at the first problem; writing goes the other way through FormatPack.
 * Errors travel as strings, where an empty string means success. The functions that deal in bare
 * level lists wrap the pack functions with settings left empty. Whether settings are present also
 * decides how deep VerifyPack goes: without them it proves mates and looks for repeats, with them
 * it recomputes the recorded data too.
 */
#include "tools/levels/LevelPack.h"

#include "chess/ai/MateProver.h"
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "rules/JsonNumber.h"
#include "rules/KeyLookup.h"
#include "tools/levels/Puzzle.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <set>

namespace Levels {
namespace {

using Common::FindKey;

}  // namespace

namespace {

using Json = nlohmann::ordered_json;

// Leaves text untouched when the file does not open. ReadPack recognises this failure by its first
// words, so the wording here and the test there must change together.
std::string ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path;
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return "";
}

// Opening truncates the file, so the old content is gone even if a later step fails. The stream is
// closed before it is tested because buffered text may reach the disk only then, and a failed
// flush must count as an error.
std::string WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + path;
    out << text;
    out.close();
    return out ? "" : "cannot write " + path;
}

// A list of texts, or the problem.
std::string ReadTexts(const nlohmann::json* value, const std::string& where, std::vector<std::string>& out) {
    out.clear();
    // An absent key is the same as an empty list, which is how LevelJson can leave empty lists
    // out.
    if (value == nullptr) return "";
    if (!value->is_array()) return where + "not a list of texts";
    for (const auto& item : *value) {
        if (!item.is_string()) return where + "not a list of texts";
        out.push_back(item.get<std::string>());
    }
    return "";
}

// Stops at the first bad level, leaving the good ones before it in out. Messages count from 1, so
// list[2] is reported as "level 3: ...".
std::string ParseLevelList(const nlohmann::json& list, std::vector<LevelEntry>& out) {
    out.clear();
    if (!list.is_array()) return "the levels are not a list";
    for (size_t i = 0; i < list.size(); i++) {
        const nlohmann::json& item = list[i];
        std::string where = "level " + std::to_string(i + 1) + ": ";
        if (!item.is_object()) return where + "not an object";
        const nlohmann::json* fen = FindKey(item, "Fen");
        const nlohmann::json* limit = FindKey(item, "MoveLimit");
        if (fen == nullptr || !fen->is_string()) return where + "no \"Fen\" text";
        if (limit == nullptr || !limit->is_number_integer()) return where + "no whole-number \"MoveLimit\"";
        const Common::Result<int> value = Common::ReadNumber<int>(*limit);
        if (!value) return where + "\"MoveLimit\" out of range";
        LevelEntry entry{fen->get<std::string>(), *value};
        // Optional: without the key the rating stays 0, the value that stands for none recorded. A
        // key that is present but unusable is an error here, unlike in the generator block, where
        // Get skips such values.
        if (const nlohmann::json* rating = FindKey(item, "Rating")) {
            const Common::Result<int> number =
                rating->is_number_integer() ? Common::ReadNumber<int>(*rating) : Common::Fail("not an integer");
            if (!number || *number < 0 || *number > 100000)
                return where + "\"Rating\" is not a whole number from 0 to 100000";
            entry.rating = *number;
        }
        std::string error = ReadTexts(FindKey(item, "Themes"), where + "\"Themes\" ", entry.themes);
        // Runs only if the themes were read without a problem, so the first error is the one
        // returned.
        if (error.empty()) error = ReadTexts(FindKey(item, "Keys"), where + "\"Keys\" ", entry.keys);
        if (!error.empty()) return error;
        out.push_back(std::move(entry));
    }
    return "";
}

// Overwrites value only when the key holds a usable number, so the caller's default survives
// otherwise. For integer fields a JSON number written as 3.0 does not count as an integer and is
// skipped too.
template <typename T>
void Get(const nlohmann::json& object, std::string_view key, T& value) {
    const nlohmann::json* found = FindKey(object, key);
    if (found == nullptr) return;
    // A value out of the field's range is ignored like one of the wrong kind.
    if (!std::is_same_v<T, double> && !found->is_number_integer()) return;
    if (Common::Result<T> number = Common::ReadNumber<T>(*found)) value = *number;
}

// Fills a local copy and stores it only after the range check, so a rejected block leaves
// out.settings empty. An empty generator object still stores settings, all at their defaults, and
// that is enough to make VerifyPack run its full checks.
std::string ParseSettings(const nlohmann::json& g, LevelPack& out) {
    if (!g.is_object()) return "\"generator\" is not an object";
    PackSettings s;
    Get(g, "seed", s.seed);
    Get(g, "games", s.games);
    Get(g, "maxPlies", s.maxPlies);
    Get(g, "nodeLimit", s.nodeLimit);
    Get(g, "maxPerGame", s.maxPerGame);
    Get(g, "solverMaxLog2", s.solverMaxLog2);
    Get(g, "defenderNodes", s.defenderNodes);
    Get(g, "levels", s.levels);
    Get(g, "ratingBin", s.ratingBin);
    Get(g, "majority", s.majority);
    if (const nlohmann::json* ramp = FindKey(g, "ramp"); ramp && ramp->is_object()) {
        Get(*ramp, "teaching", s.ramp.teaching);
        Get(*ramp, "teachingKeys", s.ramp.teachingKeys);
        Get(*ramp, "maxRun", s.ramp.maxRun);
        Get(*ramp, "window", s.ramp.window);
        Get(*ramp, "bin", s.ramp.bin);
        Get(*ramp, "minDistance", s.ramp.minDistance);
    }
    if (s.ramp.teaching < 0 || s.ramp.maxRun < 1 || s.ramp.window < 0 || s.ramp.bin < 1 || s.ratingBin < 1)
        return "\"generator\": ramp rules out of range";
    out.settings = s;
    if (const nlohmann::json* rating = FindKey(g, "rating"); rating && rating->is_object()) {
        Get(*rating, "intercept", out.rating.intercept);
        if (const nlohmann::json* weights = FindKey(*rating, "weights"); weights && weights->is_object()) {
            // Weights are kept under whatever names the file uses, but SettingsJson writes only
            // those in RatingFeatureNames, so others are lost when the pack is written again.
            for (auto it = weights->begin(); it != weights->end(); ++it)
                if (it->is_number()) out.rating.weights[it.key()] = it->get<double>();
        }
    }
    if (const nlohmann::json* c = FindKey(g, "calibration"); c && c->is_object()) {
        Get(*c, "candidates", out.calibration.candidates);
        Get(*c, "censored", out.calibration.censored);
        Get(*c, "heldOut", out.calibration.heldOut);
        Get(*c, "pack", out.calibration.pack);
        if (const nlohmann::json* per = FindKey(*c, "perLength"); per && per->is_object()) {
            // JSON object keys are text, so the mate length is turned back into a number: "3": 0.8
            // becomes perLength[3] = 0.8. SettingsJson does the reverse.
            for (auto it = per->begin(); it != per->end(); ++it)
                if (it->is_number()) out.calibration.perLength[std::atoi(it.key().c_str())] = it->get<double>();
        }
    }
    return "";
}

// Keys come out in the order they are added, because Json is the ordered variant. A rated level
// gets its Themes list even when empty, while an unrated level with no themes or keys is written
// as just Fen and MoveLimit. What is left out reads back as 0 or an empty list.
Json LevelJson(const LevelEntry& level) {
    Json item = {{"Fen", level.fen}, {"MoveLimit", level.moveLimit}};
    if (level.rating != 0) item["Rating"] = level.rating;
    if (level.rating != 0 || !level.themes.empty()) item["Themes"] = level.themes;
    if (!level.keys.empty()) item["Keys"] = level.keys;
    return item;
}

// One level a line, so the file reads and compares well.
std::string FormatLevelLines(const std::vector<LevelEntry>& levels) {
    // The fixed indents fit the place FormatPack puts this text, one level inside the outer
    // object. The last level gets no comma, as JSON allows none there.
    std::string text = "[\n";
    for (size_t i = 0; i < levels.size(); i++) {
        text += "    " + LevelJson(levels[i]).dump() + (i + 1 < levels.size() ? ",\n" : "\n");
    }
    return text + "  ]";
}

// The pack must have settings, as they are dereferenced unchecked; FormatPack tests for them
// first. A feature without a weight is written as 0.0, so the file shows the whole model.
Json SettingsJson(const LevelPack& pack) {
    const PackSettings& s = *pack.settings;
    Json weights = Json::object();
    for (const std::string& name : RatingFeatureNames()) {
        auto it = pack.rating.weights.find(name);
        weights[name] = it == pack.rating.weights.end() ? 0.0 : it->second;
    }
    Json perLength = Json::object();
    for (const auto& [length, rho] : pack.calibration.perLength) perLength[std::to_string(length)] = rho;
    return Json{
        {"seed", s.seed},
        {"games", s.games},
        {"maxPlies", s.maxPlies},
        {"nodeLimit", s.nodeLimit},
        {"maxPerGame", s.maxPerGame},
        {"solverMaxLog2", s.solverMaxLog2},
        {"defenderNodes", s.defenderNodes},
        {"levels", s.levels},
        {"ratingBin", s.ratingBin},
        {"majority", s.majority},
        {"ramp",
         {{"teaching", s.ramp.teaching},
          {"teachingKeys", s.ramp.teachingKeys},
          {"maxRun", s.ramp.maxRun},
          {"window", s.ramp.window},
          {"bin", s.ramp.bin},
          {"minDistance", s.ramp.minDistance}}},
        {"rating", {{"intercept", pack.rating.intercept}, {"weights", weights}}},
        {"calibration",
         {{"candidates", pack.calibration.candidates},
          {"censored", pack.calibration.censored},
          {"heldOut", pack.calibration.heldOut},
          {"pack", pack.calibration.pack},
          {"perLength", perLength}}},
    };
}

}  // namespace

// Clears out first, so nothing from an earlier pack remains, but on an error it may hold the part
// read so far.
std::string ParsePack(std::string_view json, LevelPack& out) {
    out = LevelPack{};
    // The last argument turns exceptions off: bad text gives a discarded value, tested next,
    // instead of a throw.
    nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded()) return "not valid JSON";
    // A document that is not an object is taken as the level list itself, and ParseLevelList
    // rejects it if it is not an array.
    const nlohmann::json* list = &doc;
    if (doc.is_object()) {
        list = FindKey(doc, "levels");
        if (list == nullptr) return "no \"levels\" list";
        if (const nlohmann::json* generator = FindKey(doc, "generator")) {
            std::string error = ParseSettings(*generator, out);
            if (!error.empty()) return error;
        }
    }
    return ParseLevelList(*list, out.levels);
}

std::string ReadPack(const std::string& path, LevelPack& out) {
    std::string text;
    std::string error = ReadText(path, text);
    if (error.empty()) error = ParsePack(text, out);
    // Puts the path before parse errors, as in "a.json: level 3: not an object". A read error
    // already names the path; rfind with position 0 tests whether the text starts with those
    // words.
    return error.empty() || error.rfind("cannot read", 0) == 0 ? error : path + ": " + error;
}

// The rating model and calibration are written only as part of the generator block, so a pack
// without settings loses them. The result is an object even if the pack was read from a bare list.
std::string FormatPack(const LevelPack& pack) {
    std::string text = "{\n";
    if (pack.settings) {
        std::string settings = SettingsJson(pack).dump(2);
        // Indent the nested object by one more level.
        std::string indented;
        // Indenting after each newline cannot alter a string value, since JSON escapes newlines
        // inside strings.
        for (char c : settings) {
            indented += c;
            if (c == '\n') indented += "  ";
        }
        text += "  \"generator\": " + indented + ",\n";
    }
    return text + "  \"levels\": " + FormatLevelLines(pack.levels) + "\n}\n";
}

std::string WritePack(const std::string& path, const LevelPack& pack) { return WriteText(path, FormatPack(pack)); }

std::string ParseLevels(std::string_view json, std::vector<LevelEntry>& out) {
    LevelPack pack;
    std::string error = ParsePack(json, pack);
    // Replaces out even on an error, with the levels read before the problem.
    out = std::move(pack.levels);
    return error;
}

std::string ReadLevels(const std::string& path, std::vector<LevelEntry>& out) {
    LevelPack pack;
    std::string error = ReadPack(path, pack);
    out = std::move(pack.levels);
    return error;
}

// Writes no generator block, so a pack that goes through ReadLevels and WriteLevels loses its
// settings; use ReadPack and WritePack to keep them.
std::string FormatLevels(const std::vector<LevelEntry>& levels) {
    LevelPack pack;
    pack.levels = levels;
    return FormatPack(pack);
}

std::string WriteLevels(const std::string& path, const std::vector<LevelEntry>& levels) {
    return WriteText(path, FormatLevels(levels));
}

std::string VerifyLevel(MateProver& prover, const LevelEntry& level) {
    Chess::Board board;
    std::string error = board.TryLoadPosition(level.fen);
    if (!error.empty()) return "the position does not load: " + error;
    if (!board.WhiteToMove) return "black is to move";
    if (level.moveLimit < 1 || level.moveLimit > MateProver::maxMoves) {
        return "move limit " + std::to_string(level.moveLimit) + " is outside 1.." +
               std::to_string(MateProver::maxMoves);
    }
    // The prover is shared between levels and may carry counts and a node limit from its last use,
    // so both are set here, not inherited.
    prover.ResetCounters();
    prover.SetNodeLimit(0);
    int shortest = prover.ShortestMate(board, level.moveLimit);
    if (shortest == 0) return "no forced mate in " + std::to_string(level.moveLimit);
    // The search looks for any mate up to the limit, so a shorter one must be refused separately:
    // with limit 4 and a mate in 3 the level fails, as the limit has to be the exact length.
    if (shortest < level.moveLimit) {
        return "a shorter mate exists: mate in " + std::to_string(shortest) + ", move limit " +
               std::to_string(level.moveLimit);
    }
    return "";
}

namespace {

std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : " ") + item;
    return text.empty() ? "none" : text;
}

// Everything recorded about one level, checked against what the position says.
std::string VerifyRecord(MateProver& game, MateProver& chess, const LevelEntry& level, const LevelPack& pack,
                         Puzzle& puzzle) {
    // Must come first: AnalysePuzzle accepts any mate up to the move limit, and only this proof
    // makes sure that the length is exact. A level that fails here has nothing worth comparing.
    std::string proof = VerifyLevel(game, level);
    if (!proof.empty()) return proof;
    std::string error;
    if (!AnalysePuzzle(level.fen, level.moveLimit, game, chess, puzzle, &error)) return error;
    std::vector<std::string> problems;
    // From here on mismatches are collected, so one run shows all of them. The lists are compared
    // in order, so the same keys in another order count as a difference.
    if (puzzle.keys != level.keys)
        problems.push_back("key moves are " + Join(puzzle.keys) + ", the record says " + Join(level.keys));
    // AnalysePuzzle searches plain chess no deeper than the game's mate, so a longer mate there
    // shows up as "not found".
    if (puzzle.chessMateIn != puzzle.mateIn || puzzle.chessKeys != puzzle.keys)
        problems.push_back("under plain chess the mate is " +
                           (puzzle.chessMateIn ? "in " + std::to_string(puzzle.chessMateIn) : std::string("not found")) +
                           " with keys " + Join(puzzle.chessKeys));
    if (puzzle.themes != level.themes)
        problems.push_back("themes are " + Join(puzzle.themes) + ", the record says " + Join(level.themes));
    // Recomputed with the model stored in the pack, so ratings and weights must be updated
    // together.
    const int rating = Rate(pack.rating, puzzle.features);
    if (rating != level.rating)
        problems.push_back("rating is " + std::to_string(rating) + ", the record says " + std::to_string(level.rating));
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : "; ") + p;
    return text;
}

}  // namespace

// Works in three stages: a pass on this thread for order and repeats, the workers for the costly
// proofs, then a pass that gathers the results in pack order whichever worker finished first.
VerifyReport VerifyPack(const LevelPack& pack, int threads, const std::function<void(int, int)>& progress,
                        int every) {
    // Keeps the remainder and the division by every below from dividing by zero.
    every = std::max(1, every);
    auto started = std::chrono::steady_clock::now();
    const std::vector<LevelEntry>& levels = pack.levels;
    VerifyReport report;
    report.levels = static_cast<int>(levels.size());
    report.full = pack.settings.has_value();
    const int total = report.levels;
    // One slot per level. Each index is handed to a single worker, and this thread touches the
    // slots only before the workers start and after they are joined, so no lock is needed.
    std::vector<std::string> problems(levels.size());

    // Positions repeated in the pack: compare the position part of the FEN (placement,
    // side, castling, en passant) after loading, so spacing or clocks do not hide one.
    std::unordered_map<std::string, int> firstSeen;
    {
        // Load the key numbers on this thread before any worker loads a position.
        Chess::Board board;
        board.TryLoadPosition(Chess::FenUtility::startFen);
    }
    for (int i = 0; i < total; i++) {
        if (i > 0 && levels[i].moveLimit < levels[i - 1].moveLimit) report.ordered = false;
        Chess::Board board;
        if (!board.TryLoadPosition(levels[i].fen).empty()) continue;  // reported below
        std::string fen = Chess::FenUtility::CurrentFen(board);
        // Cuts the last two fields, the clocks: "... w KQkq - 0 1" becomes "... w KQkq -". The
        // inner rfind finds the space before the 1, the outer one the space before the 0.
        std::string position = fen.substr(0, fen.rfind(' ', fen.rfind(' ') - 1));
        // The first level with a position stays in the map, so if levels 2, 5 and 9 are equal,
        // both 5 and 9 name level 2.
        auto [it, inserted] = firstSeen.emplace(position, i + 1);
        if (!inserted) problems[i] = "same position as level " + std::to_string(it->second);
    }

    std::atomic<int> next{0};
    std::mutex progressMutex;
    int done = 0;
    auto work = [&] {
        // Each worker has its own provers and puzzle, because checking a level resets and changes
        // them.
        MateProver game(18);
        MateProver chess(18, MateProver::Rules::Chess);
        Puzzle puzzle;
        // Workers draw the next index when they are free, so a few slow levels do not hold up a
        // fixed share of the pack.
        for (int i = next.fetch_add(1); i < total; i = next.fetch_add(1)) {
            if (i % every != 0) continue;
            std::string problem =
                report.full ? VerifyRecord(game, chess, levels[i], pack, puzzle) : VerifyLevel(game, levels[i]);
            // Appends, so a repeat noted in the first pass is not overwritten.
            if (!problem.empty()) problems[i] = problems[i].empty() ? problem : problems[i] + "; " + problem;
            // Guards done and keeps progress calls one at a time. The callback runs under the
            // lock, so a slow one holds up the other workers. The total is rounded up: 25 levels
            // with every at 10 give 3, for levels 1, 11 and 21.
            std::lock_guard lock(progressMutex);
            done++;
            if (progress) progress(done, (total + every - 1) / every);
        }
    };
    // At least one worker, even for an empty pack, and no more than there are levels: 8 threads
    // for 3 levels become 3.
    threads = std::max(1, std::min(threads, std::max(1, total)));
    if (threads == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; t++) pool.emplace_back(work);
        for (auto& thread : pool) thread.join();
    }

    for (int i = 0; i < total; i++) {
        if (!problems[i].empty()) report.failures.push_back({i + 1, levels[i].fen, problems[i]});
        // The counts cover the whole pack, including levels that every left out of the analysis.
        report.countPerMoveLimit[levels[i].moveLimit]++;
        for (const std::string& theme : levels[i].themes) report.countPerTheme[theme]++;
    }

    if (report.full) {
        const RampRules& rules = pack.settings->ramp;
        std::vector<Placement> placements;
        std::vector<RampLevel> ramp;
        // Both lists get one entry per level in pack order, so the indices in a near-copy pair can
        // be used on levels directly.
        for (const LevelEntry& level : levels) {
            placements.push_back(PlacementOf(level.fen));
            ramp.push_back({level.moveLimit, level.rating, static_cast<int>(level.keys.size()), level.themes, level.fen});
        }
        NearCopyReport copies = FindNearCopies(placements, rules.minDistance);
        report.nearestDistance = copies.nearest;
        for (const NearCopyPair& pair : copies.tooClose) {
            report.failures.push_back({pair.second + 1, levels[pair.second].fen,
                                       "a near-copy of level " + std::to_string(pair.first + 1) + " (distance " +
                                           std::to_string(pair.distance) + ", at least " +
                                           std::to_string(rules.minDistance) + " wanted)"});
        }
        // Ramp problems belong to no single level, hence index 0 and no position.
        for (const std::string& problem : CheckRamp(ramp, rules)) report.failures.push_back({0, "", problem});
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
}

// Without settings only the proofs and repeats are checked, even if the levels carry ratings,
// themes or keys.
VerifyReport VerifyLevels(const std::vector<LevelEntry>& levels, int threads,
                          const std::function<void(int, int)>& progress) {
    LevelPack pack;
    pack.levels = levels;
    return VerifyPack(pack, threads, progress);
}

}  // namespace Levels
