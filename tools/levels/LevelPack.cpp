#include "tools/levels/LevelPack.h"

#include "chess/ai/MateProver.h"
#include "chess/rules/Board.h"
#include "rules/JsonNumber.h"
#include "rules/KeyLookup.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace Levels {
namespace {

using Common::FindKey;

}  // namespace

std::string ParseLevels(std::string_view json, std::vector<LevelEntry>& out) {
    out.clear();
    nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded()) return "not valid JSON";
    const nlohmann::json* list = &doc;
    if (doc.is_object()) {
        list = FindKey(doc, "levels");
        if (list == nullptr) return "no \"levels\" list";
    }
    if (!list->is_array()) return "the levels are not a list";
    for (size_t i = 0; i < list->size(); i++) {
        const nlohmann::json& item = (*list)[i];
        std::string where = "level " + std::to_string(i + 1) + ": ";
        if (!item.is_object()) return where + "not an object";
        const nlohmann::json* fen = FindKey(item, "Fen");
        const nlohmann::json* limit = FindKey(item, "MoveLimit");
        if (fen == nullptr || !fen->is_string()) return where + "no \"Fen\" text";
        if (limit == nullptr || !limit->is_number_integer()) return where + "no whole-number \"MoveLimit\"";
        const Common::Result<int> value = Common::ReadNumber<int>(*limit);
        if (!value) return where + "\"MoveLimit\" out of range";
        out.push_back({fen->get<std::string>(), *value});
    }
    return "";
}

std::string ReadLevels(const std::string& path, std::vector<LevelEntry>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path;
    std::stringstream text;
    text << in.rdbuf();
    std::string error = ParseLevels(text.str(), out);
    return error.empty() ? "" : path + ": " + error;
}

std::string FormatLevels(const std::vector<LevelEntry>& levels) {
    nlohmann::json list = nlohmann::json::array();
    for (const LevelEntry& level : levels) list.push_back({{"Fen", level.fen}, {"MoveLimit", level.moveLimit}});
    return nlohmann::json{{"levels", list}}.dump(2) + "\n";
}

std::string WriteLevels(const std::string& path, const std::vector<LevelEntry>& levels) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + path;
    out << FormatLevels(levels);
    out.close();
    return out ? "" : "cannot write " + path;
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
    prover.ResetCounters();
    prover.SetNodeLimit(0);
    int shortest = prover.ShortestMate(board, level.moveLimit);
    if (shortest == 0) return "no forced mate in " + std::to_string(level.moveLimit);
    if (shortest < level.moveLimit) {
        return "a shorter mate exists: mate in " + std::to_string(shortest) + ", move limit " +
               std::to_string(level.moveLimit);
    }
    return "";
}

VerifyReport VerifyLevels(const std::vector<LevelEntry>& levels, int threads,
                          const std::function<void(int, int)>& progress) {
    auto started = std::chrono::steady_clock::now();
    VerifyReport report;
    report.levels = static_cast<int>(levels.size());
    const int total = report.levels;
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
        std::string position = fen.substr(0, fen.rfind(' ', fen.rfind(' ') - 1));
        auto [it, inserted] = firstSeen.emplace(position, i + 1);
        if (!inserted) problems[i] = "same position as level " + std::to_string(it->second);
    }

    std::atomic<int> next{0};
    std::mutex progressMutex;
    int done = 0;
    auto work = [&] {
        MateProver prover(18);
        for (int i = next.fetch_add(1); i < total; i = next.fetch_add(1)) {
            std::string problem = VerifyLevel(prover, levels[i]);
            if (!problem.empty()) problems[i] = problem;
            std::lock_guard lock(progressMutex);
            done++;
            if (progress) progress(done, total);
        }
    };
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
        report.countPerMoveLimit[levels[i].moveLimit]++;
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
}

}  // namespace Levels
