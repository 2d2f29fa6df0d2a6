// chesstool levels: `verify FILE` proves every level of a pack (mate within its move
// limit against every defence, and no shorter mate); `generate` makes a pack from
// self-play games (and optionally a file of positions), graded and repeatable.
#include "Command.h"
#include "tools/levels/Generator.h"
#include "tools/levels/LevelPack.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Turns command-line options into calls to the Levels library and reports the outcome as text and
// an exit status. The verify path reads a pack, checks it on several threads and lists what
// failed. The generate path gets mate candidates, either from a new search or from a saved file,
// selects levels from them and writes the pack, with an optional candidate file and table. Both
// return 2 for input or output errors, while 1 is kept for a pack that was read but did not pass.
// Results go to stdout, progress and errors to stderr.
struct VerifyOptions {
    std::string file;
    int threads = 0;  // 0: one per core, at most 8
    bool quiet = false;
};

// hardware_concurrency may return 0 when the core count is unknown, which counts as one core here.
// 16 cores give 8 threads, 4 cores give 4.
int DefaultThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(cores == 0 ? 1 : std::min(cores, 8u));
}

int RunVerify(const VerifyOptions& options) {
    std::vector<Levels::LevelEntry> levels;
    std::string error = Levels::ReadLevels(options.file, levels);
    if (!error.empty()) {
        std::cerr << "levels verify: " << error << "\n";
        return 2;
    }
    auto lastReport = std::chrono::steady_clock::now();
    // Prints at most about two lines a second, but the call with done == total gets through
    // whatever the time, so the last count is shown. It changes lastReport without a lock, so
    // calls must not overlap.
    auto progress = [&](int done, int total) {
        if (options.quiet) return;
        auto now = std::chrono::steady_clock::now();
        if (done == total || now - lastReport >= std::chrono::milliseconds(500)) {
            lastReport = now;
            std::cerr << "levels verify: " << done << "/" << total << " levels checked\n";
        }
    };
    int threads = options.threads > 0 ? options.threads : DefaultThreads();
    Levels::VerifyReport report = Levels::VerifyLevels(levels, threads, progress);

    for (const auto& failure : report.failures) {
        std::cout << "level " << failure.index << " (" << failure.fen << "): " << failure.problem << "\n";
    }
    std::cout << "levels verify: " << report.levels << " levels (";
    bool first = true;
    // Joins the groups with commas, for example "mate in 1: 100, mate in 2: 110"; first suppresses
    // the comma before the first group.
    for (const auto& [limit, count] : report.countPerMoveLimit) {
        std::cout << (first ? "" : ", ") << "mate in " << limit << ": " << count;
        first = false;
    }
    std::cout << "), " << report.failures.size() << " failing, " << report.seconds << " s\n";
    // Falling move limits are only a remark and do not change the exit status.
    if (!report.ordered) std::cout << "levels verify: note: move limits decrease somewhere along the pack\n";
    // An empty pack has no failures either, so without this test it would return 0 as if it had
    // passed.
    if (report.levels == 0) {
        std::cout << "levels verify: the pack holds no level\n";
        return 1;
    }
    return report.failures.empty() ? 0 : 1;
}

struct GenerateCliOptions {
    Levels::GenerateOptions generate;
    std::string out = "levels.json";
    std::string table;
    std::string positions;
    std::string saveCandidates;
    std::string candidates;
    std::vector<int> quota;
};

// Takes the options by value because the quota and the extra positions are filled in below; the
// caller's struct stays as parsed.
int RunGenerate(GenerateCliOptions options) {
    // Without --quota the vector is empty and the defaults in GenerateOptions stay in force.
    if (!options.quota.empty()) {
        if (options.quota.size() != 4) {
            std::cerr << "levels generate: --quota takes four counts (mate in 1, 2, 3, 4)\n";
            return 2;
        }
        // The target array is indexed by mate length, so the list moves up by one: 100 110 70 30
        // puts 100 in quota[1] and 30 in quota[4].
        for (int i = 0; i < 4; i++) options.generate.quota[i + 1] = options.quota[i];
    }
    if (!options.positions.empty()) {
        std::ifstream in(options.positions);
        if (!in) {
            std::cerr << "levels generate: cannot read " << options.positions << "\n";
            return 2;
        }
        for (std::string line; std::getline(in, line);) {
            // getline leaves the carriage return of a CRLF file on the line; it has to go first,
            // or a blank line would not count as empty and would be passed on as a position.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] != '#') options.generate.extraPositions.push_back(line);
        }
    }
    Levels::GenerateResult result;
    if (!options.candidates.empty()) {
        // Reselect from a saved search instead of searching again.
        std::ifstream in(options.candidates);
        std::stringstream text;
        text << in.rdbuf();
        // A file that could not be opened leaves the stream failed, so the parser is not called
        // and "cannot read" becomes the error.
        std::string error = in ? Levels::ParseCandidates(text.str(), result.candidates) : "cannot read";
        if (!error.empty()) {
            std::cerr << "levels generate: " << options.candidates << ": " << error << "\n";
            return 2;
        }
        // Generate does not run on this path, so the counts per mate length that the summary
        // prints are rebuilt from the parsed candidates.
        for (const auto& c : result.candidates) result.candidatesPerLength[c.mateIn]++;
        result.levels = Levels::SelectLevels(result.candidates, options.generate);
    } else {
        result = Levels::Generate(options.generate, [](const std::string& line) {
            std::cerr << "levels generate: " << line << "\n";
        });
    }
    // Saved before the pack is written, so a long search can still be reused through --candidates
    // if writing the pack fails.
    if (!options.saveCandidates.empty()) {
        std::ofstream out(options.saveCandidates, std::ios::trunc);
        out << Levels::FormatCandidates(result.candidates);
        if (!out) {
            std::cerr << "levels generate: cannot write " << options.saveCandidates << "\n";
            return 2;
        }
    }

    std::string error = Levels::WriteLevels(options.out, Levels::ToLevelEntries(result.levels));
    if (!error.empty()) {
        std::cerr << "levels generate: " << error << "\n";
        return 2;
    }
    if (!options.table.empty()) {
        std::ofstream table(options.table, std::ios::trunc);
        table << Levels::FormatLevelTable(result.levels);
        if (!table) {
            std::cerr << "levels generate: cannot write " << options.table << "\n";
            return 2;
        }
    }
    // Five slots let mate lengths 1 to 4 serve as the index directly; slot 0 is not printed.
    int perLength[5] = {};
    for (const auto& level : result.levels) perLength[level.mateIn]++;
    std::cout << "levels generate: " << result.gamesPlayed << " games, " << result.positionsSearched
              << " positions searched (" << result.positionsOverBudget << " over budget), candidates "
              << result.candidatesPerLength[1] << "/" << result.candidatesPerLength[2] << "/"
              << result.candidatesPerLength[3] << "/" << result.candidatesPerLength[4] << "; wrote "
              << result.levels.size() << " levels (mate in 1/2/3/4: " << perLength[1] << "/" << perLength[2]
              << "/" << perLength[3] << "/" << perLength[4] << ") to " << options.out << "\n";
    bool short_ = false;
    // One length below its quota is enough: 52 mates in 3 against a quota of 70 prints the note.
    // The pack is already written and the status stays 0.
    for (int i = 1; i <= 4; i++) short_ = short_ || perLength[i] < options.generate.quota[i];
    if (short_) std::cout << "levels generate: fewer levels than asked for; play more games\n";
    return 0;
}

const bool registered = ChessTool::RegisterCommand([](ChessTool::Command& app) {
    auto levels = app.Sub("levels", "Make and check the puzzle pack");
    levels.RequireSub();

    auto verify = levels.Sub("verify", "Prove every level's forced mate and its length");
    auto verifyOptions = std::make_shared<VerifyOptions>();
    verify.Option("file", verifyOptions->file, "Level pack (JSON)").Required();
    // The range starts at 1, so 0 cannot be typed and keeps its meaning of "choose the default" in
    // RunVerify.
    verify.Option("--threads", verifyOptions->threads, "Worker threads (default: cores, at most 8)", 1, 64);
    verify.Flag("--quiet", verifyOptions->quiet, "No progress lines");
    verify.Run([verifyOptions] { return RunVerify(*verifyOptions); });

    auto generate = levels.Sub("generate", "Make a graded pack from self-play positions");
    auto generateOptions = std::make_shared<GenerateCliOptions>();
    // A reference into the shared struct; the options bound through it stay valid because the Run
    // closure below holds the same pointer.
    auto& g = generateOptions->generate;
    // Set before parsing, so that --threads overwrites it when given. RunGenerate itself has no
    // fallback for a missing thread count.
    g.threads = DefaultThreads();
    generate.Option("--seed", g.seed, "Seed of the self-play games (default 1)");
    generate.Option("--games", g.games, "Self-play games to search (default 300)", 0, 1000000);
    generate.Option("--threads", g.threads, "Worker threads", 1, 64);
    generate.Option("--quota", generateOptions->quota, "Levels per mate length 1..4 (default 100 110 70 30)",
                    4);
    generate.Option("--node-limit", g.nodeLimit, "Mate search budget per position (default 3000000)");
    generate.Option("--max-keys", g.maxKeys, "Most first moves that may solve a level (default 3)", 1, 100);
    generate.Option("--max-per-game", g.maxPerGame, "Most levels from one game (default 2)", 1, 1000);
    generate.Option("--positions", generateOptions->positions, "Extra positions, one FEN a line");
    generate.Option("--save-candidates", generateOptions->saveCandidates,
                    "Write every mate found (length, game, ply, FEN) to this file");
    generate.Option("--candidates", generateOptions->candidates,
                    "Select from a file written by --save-candidates instead of playing games");
    generate.Option("--out", generateOptions->out, "Pack to write (default levels.json)");
    generate.Option("--table", generateOptions->table, "Also write a Markdown table of the levels");
    generate.Run([generateOptions] { return RunGenerate(*generateOptions); });
});

}  // namespace
