// chesstool levels: `verify FILE` checks every property of a pack (each level's forced mate of
// exactly its move limit, its one key, themes and rating as recorded, no near-copies, the ramp
// rules), optionally against an outside engine (`--cross-check stockfish`); `generate` makes a
// pack from self-play games (and optionally a file of positions), repeatable from its settings.
#include "Command.h"
#include "tools/levels/CrossCheck.h"
#include "tools/levels/Generator.h"
#include "tools/levels/LevelPack.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Filled by the command-line parser and read by RunVerify only after parsing.
struct VerifyOptions {
    std::string file;
    int threads = 0;  // 0: one per core, at most 8
    bool quiet = false;
    std::string crossCheck;  // engine command line, "" for none
    // Has no effect unless crossCheck names an engine.
    std::uint64_t crossCheckNodes = 20000000;
};

int DefaultThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when the number is unknown, which becomes one thread; 6
    // cores give 6, and 16 give 8.
    return static_cast<int>(cores == 0 ? 1 : std::min(cores, 8u));
}

// Splits at white space only and knows no quotes, so a path with a space in it becomes two words.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Progress lines at most twice a second, and the last one.
std::function<void(int, int)> Progress(bool quiet, const std::string& what) {
    // Shared, because std::function may copy the lambda and all copies must keep to one clock.
    // Starting at the present moment keeps work that ends within half a second to its final line.
    // There is no lock, so calls must not overlap.
    auto last = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    return [quiet, what, last](int done, int total) {
        if (quiet) return;
        auto now = std::chrono::steady_clock::now();
        // The final count is printed however soon it follows the line before.
        if (done == total || now - *last >= std::chrono::milliseconds(500)) {
            *last = now;
            std::cerr << what << ": " << done << "/" << total << " levels checked\n";
        }
    };
}

// The result is the exit status: 0 when everything holds, 1 when the pack fails a check or is
// empty, 2 when the pack cannot be read or the cross-check cannot be done. Results go to stdout,
// progress and errors to stderr.
int RunVerify(const VerifyOptions& options) {
    Levels::LevelPack pack;
    std::string error = Levels::ReadPack(options.file, pack);
    if (!error.empty()) {
        std::cerr << "levels verify: " << error << "\n";
        return 2;
    }
    // 0 stands for "not given", as the option itself accepts only 1 to 64.
    int threads = options.threads > 0 ? options.threads : DefaultThreads();
    Levels::VerifyReport report = Levels::VerifyPack(pack, threads, Progress(options.quiet, "levels verify"));

    for (const auto& failure : report.failures) {
        // Index 0 marks a problem of the pack as a whole, so real levels are numbered from 1.
        if (failure.index == 0) {
            std::cout << "pack: " << failure.problem << "\n";
        } else {
            std::cout << "level " << failure.index << " (" << failure.fen << "): " << failure.problem << "\n";
        }
    }
    std::cout << "levels verify: " << report.levels << " levels (";
    bool first = true;
    for (const auto& [limit, count] : report.countPerMoveLimit) {
        std::cout << (first ? "" : ", ") << "mate in " << limit << ": " << count;
        first = false;
    }
    std::cout << "), " << report.failures.size() << " failing, " << report.seconds << " s\n";
    if (report.full) {
        std::cout << "levels verify: themes";
        for (const auto& [theme, count] : report.countPerTheme) std::cout << " " << theme << " " << count;
        // min_element returns the end iterator for an empty list, which must not be dereferenced;
        // hence the 0 when there are no distances.
        int closest = report.nearestDistance.empty()
                          ? 0
                          : *std::min_element(report.nearestDistance.begin(), report.nearestDistance.end());
        std::cout << "; closest two levels differ on " << closest << " squares\n";
        std::map<int, int> histogram;
        // Distances of 20 and more share the last bin: 27 is counted under 20 and printed as
        // "20+", while 19 keeps its own bin.
        for (int d : report.nearestDistance) histogram[std::min(d, 20)]++;
        std::cout << "levels verify: distance to the nearest other level (squares: levels):";
        for (const auto& [d, count] : histogram) std::cout << " " << d << (d == 20 ? "+" : "") << ": " << count;
        std::cout << "\n";
    } else {
        std::cout << "levels verify: no generator settings in the pack: proofs and repeats checked only\n";
        // Only a note: falling move limits alone do not change the exit status here.
        if (!report.ordered) std::cout << "levels verify: note: move limits decrease somewhere along the pack\n";
    }
    // An empty pack has no failures to report, so without this test it would pass with status 0.
    // It also returns before an engine is asked about nothing.
    if (report.levels == 0) {
        std::cout << "levels verify: the pack holds no level\n";
        return 1;
    }
    int status = report.failures.empty() ? 0 : 1;

    // Runs even when the pack's own checks have failed, so that one run reports both.
    if (!options.crossCheck.empty()) {
        Levels::CrossCheckOptions cross;
        cross.command = Words(options.crossCheck);
        cross.threads = threads;
        cross.nodes = options.crossCheckNodes;
        Levels::CrossCheckReport checked =
            Levels::CrossCheck(pack.levels, cross, Progress(options.quiet, "levels cross-check"));
        // An error here means the comparison did not complete, so status 2 replaces whatever the
        // pack's own checks gave.
        if (!checked.error.empty()) {
            std::cerr << "levels verify: " << checked.error << "\n";
            return 2;
        }
        for (const auto& d : checked.disagreements)
            std::cout << "level " << d.index << " (" << d.fen << "): " << options.crossCheck << ": " << d.problem << "\n";
        std::cout << "levels cross-check: " << options.crossCheck << " agrees on " << checked.agreeing << " of "
                  << checked.levels << " levels (" << checked.keyOnly << " only when asked about the key alone), "
                  << checked.seconds << " s\n";
        // Only ever raises the status: an engine that agrees with everything does not clear
        // earlier failures.
        if (!checked.disagreements.empty()) status = 1;
    }
    return status;
}

struct ShowOptions {
    std::string fen;
    int longest = 4;
    std::string pack;  // rate with this pack's model
    bool strength = false;
};

// Joins the items with the separator between them: "a" and "b" with ", " give "a, b". An empty
// list gives "-", so a printed field is never blank.
std::string Join(const std::vector<std::string>& items, const char* separator = " ") {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
    return text.empty() ? "-" : text;
}

// Prints what the analysis finds for one position. Being unfit as a level is part of the answer
// and still ends with 0; 1 means the position could not be analysed, 2 that the pack for the
// rating could not be read.
int RunShow(const ShowOptions& options) {
    Levels::Puzzle puzzle;
    std::string error;
    if (!Levels::AnalysePuzzle(options.fen, options.longest, puzzle, &error)) {
        std::cerr << "levels show: " << error << "\n";
        return 1;
    }
    const Levels::PuzzleFeatures& f = puzzle.features;
    std::cout << "mate in " << puzzle.mateIn << ", keys " << Join(puzzle.keys) << "\n";
    std::cout << "plain chess: mate in " << puzzle.chessMateIn << ", keys " << Join(puzzle.chessKeys) << "\n";
    std::cout << "main line: " << Join(puzzle.line) << "\n";
    std::cout << "themes: " << Join(puzzle.themes, ", ") << "\n";
    // The words for the key are put together from flags, and " capture" and " king" bring their
    // own space: a checking capture reads "key check capture".
    std::cout << "features: legal moves " << f.legalMoves << ", forcing " << f.forcingMoves << ", decoys " << f.decoys
              << ", replies " << f.replies << ", pieces " << f.pieces << ", key " << (f.checkKey ? "check" : "")
              << (f.captureKey ? " capture" : "") << (f.quietKey ? "quiet" : "") << (f.kingKey ? " king" : "")
              << ", prover nodes " << f.proverNodes << ", engine agrees at " << f.engineShallow << " of 3 depths\n";
    // The default rules, not those of a pack given with --pack, so the verdict can differ from the
    // one a pack with other settings would give.
    Levels::RampRules rules;
    // An empty reason means that no rule rejects the position.
    std::string reason = Levels::RejectReason(puzzle, rules);
    std::cout << "as a level: " << (reason.empty() ? "acceptable" : reason) << "\n";
    // The rating model is stored in the pack, so without one there is no rating to print.
    if (!options.pack.empty()) {
        Levels::LevelPack pack;
        error = Levels::ReadPack(options.pack, pack);
        if (!error.empty()) {
            std::cerr << "levels show: " << error << "\n";
            return 2;
        }
        std::cout << "rating: " << Levels::Rate(pack.rating, f) << "\n";
    }
    if (options.strength) {
        // Takes the solver's limit and the defender's nodes from default settings, even when
        // --pack names a pack made with others.
        Levels::PackSettings settings;
        std::cout << "solver strength: "
                  << Levels::SolverStrength(options.fen, puzzle.mateIn, settings.solverMaxLog2, settings.defenderNodes)
                  << "\n";
    }
    return 0;
}

// Holds the generator's own options and, beside them, the files that only RunGenerate reads or
// writes.
struct GenerateCliOptions {
    Levels::GenerateOptions generate;
    std::string out = "levels.json";
    std::string table;
    std::string positions;
    std::string saveCandidates;
    std::string candidates;
    std::string settingsFrom;
};

// Works on its own copy, so recorded settings and added positions do not change what the parser
// filled in. The order matters: settings first, then positions, then the search or the saved
// candidates, and the output files last.
int RunGenerate(GenerateCliOptions options) {
    // A reference into `options`, so replacing the settings below also changes what Generate
    // receives.
    Levels::PackSettings& settings = options.generate.settings;
    if (!options.settingsFrom.empty()) {
        // Make a pack again with the settings recorded in it.
        Levels::LevelPack recorded;
        std::string error = Levels::ReadPack(options.settingsFrom, recorded);
        // A pack may lack settings; this test has to come before the value is taken out below.
        if (error.empty() && !recorded.settings) error = options.settingsFrom + ": no generator settings";
        if (!error.empty()) {
            std::cerr << "levels generate: " << error << "\n";
            return 2;
        }
        // Replaces all settings at once, including those given on the command line. The thread
        // count is not one of them and keeps its value.
        settings = *recorded.settings;
    }
    if (!options.positions.empty()) {
        std::ifstream in(options.positions);
        if (!in) {
            std::cerr << "levels generate: cannot read " << options.positions << "\n";
            return 2;
        }
        for (std::string line; std::getline(in, line);) {
            // Removes the carriage return of files with Windows line ends before the line is
            // looked at, so a blank line there is empty and gets skipped too.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Lines that begin with '#' are comments. The positions only reach Generate; with
            // --candidates they are read but play no part in the selection.
            if (!line.empty() && line[0] != '#') options.generate.extraPositions.push_back(line);
        }
    }
    // The time printed at the end covers the search or selection and the writing of the files, but
    // not the reading of settings and positions.
    const auto started = std::chrono::steady_clock::now();
    Levels::GenerateResult result;
    if (!options.candidates.empty()) {
        // Reselect from a saved search instead of searching again.
        std::ifstream in(options.candidates);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<Levels::Candidate> candidates;
        // Reading through rdbuf() leaves the state of `in` alone, so this test still tells whether
        // the file could be opened.
        std::string error =
            in ? Levels::ParseCandidates(text.str(), options.generate.threads, candidates) : "cannot read";
        if (!error.empty()) {
            std::cerr << "levels generate: " << options.candidates << ": " << error << "\n";
            return 2;
        }
        // The settings apply to the selection here too, so saved candidates can be selected again
        // under other ramp rules without a new search.
        Levels::SelectLevels(std::move(candidates), settings, result);
    } else {
        // Progress goes to stderr and leaves stdout to the summary.
        result = Levels::Generate(options.generate, [](const std::string& line) {
            std::cerr << "levels generate: " << line << "\n";
        });
    }
    // Written before the pack, so the result of a long search can be reused through --candidates
    // even if writing the pack fails.
    if (!options.saveCandidates.empty()) {
        std::ofstream out(options.saveCandidates, std::ios::trunc);
        out << Levels::FormatCandidates(result.candidates);
        // Writing to a stream that did not open leaves it failed, so this one test also covers a
        // file that could not be created.
        if (!out) {
            std::cerr << "levels generate: cannot write " << options.saveCandidates << "\n";
            return 2;
        }
    }
    std::string error = Levels::WritePack(options.out, result.pack);
    if (!error.empty()) {
        std::cerr << "levels generate: " << error << "\n";
        return 2;
    }
    if (!options.table.empty()) {
        std::ofstream table(options.table, std::ios::trunc);
        table << Levels::FormatLevelTable(result);
        if (!table) {
            std::cerr << "levels generate: cannot write " << options.table << "\n";
            return 2;
        }
    }
    // Indexed by the mate length itself, with slot 0 left over, so a level's mateIn must not
    // exceed 4. Allowing longer mates means enlarging this array and extending the 1/2/3/4 lists
    // printed below.
    int perLength[5] = {};
    for (const auto& level : result.levels) perLength[level.puzzle.mateIn]++;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "levels generate: " << result.gamesPlayed << " games, " << result.positionsSearched
              << " positions searched (" << result.positionsOverBudget << " over budget), mates in 1/2/3/4 "
              << result.matesFound[1] << "/" << result.matesFound[2] << "/" << result.matesFound[3] << "/"
              << result.matesFound[4] << ", " << result.candidates.size() << " candidates measured";
    // Each reason for rejection follows with its count, so the line grows with the reasons that
    // occurred.
    for (const auto& [reason, count] : result.rejected) std::cout << ", " << count << " " << reason;
    std::cout << "; " << result.leftOutByRamp << " left out by the ramp (" << result.leftOutPerLength[1] << "/"
              << result.leftOutPerLength[2] << "/" << result.leftOutPerLength[3] << "/" << result.leftOutPerLength[4]
              << "); wrote " << result.levels.size()
              << " levels (mate in 1/2/3/4: " << perLength[1] << "/" << perLength[2] << "/" << perLength[3] << "/"
              << perLength[4] << ") to " << options.out << " in " << seconds << " s\n";
    // Spearman's rho compares two orders: 1 means the ratings rank the levels just as the solver
    // strength does, 0 that there is no such relation, and -1 that the order is reversed.
    std::cout << "levels generate: rating calibration: Spearman's rho against solver strength " << result.pack.calibration.heldOut
              << " held out, " << result.pack.calibration.pack << " over the pack\n";
    return 0;
}

// The variable exists for its initialiser, which registers the setup before main starts. The
// lambda itself runs later, when the top-level command is built, and only declares options; the
// work waits for the functions given to Run.
const bool registered = ChessTool::RegisterCommand([](ChessTool::Command& app) {
    auto levels = app.Sub("levels", "Make and check the puzzle pack");
    levels.RequireSub();

    auto verify = levels.Sub("verify", "Check every level's proof, key, themes and rating, and the pack's rules");
    // Shared, because the parser writes into these fields and Run's function reads them after this
    // lambda has returned; a local object would be gone by then.
    auto verifyOptions = std::make_shared<VerifyOptions>();
    // Required() applies to the option added last, so it has to follow directly.
    verify.Option("file", verifyOptions->file, "Level pack (JSON)").Required();
    verify.Option("--threads", verifyOptions->threads, "Worker threads (default: cores, at most 8)", 1, 64);
    verify.Flag("--quiet", verifyOptions->quiet, "No progress lines");
    verify.Option("--cross-check", verifyOptions->crossCheck,
                  "Also ask this UCI engine (a command line, e.g. stockfish) for every level's mate");
    verify.Option("--cross-check-nodes", verifyOptions->crossCheckNodes,
                  "The engine's node budget per level (default 20000000)");
    // Captures the pointer and not the values, which are not parsed yet at this point.
    verify.Run([verifyOptions] { return RunVerify(*verifyOptions); });

    auto show = levels.Sub("show", "Analyse one position as the pack tools see it");
    auto showOptions = std::make_shared<ShowOptions>();
    show.Option("fen", showOptions->fen, "Position (white to move)").Required();
    // Mates of up to 6 moves can be looked at here, beyond the 4 that the summary of generate
    // counts.
    show.Option("--longest", showOptions->longest, "Longest mate looked for (default 4)", 1, 6);
    show.Option("--pack", showOptions->pack, "Rate it with this pack's rating model");
    show.Flag("--strength", showOptions->strength, "Also measure the solver strength it needs");
    show.Run([showOptions] { return RunShow(*showOptions); });

    auto generate = levels.Sub("generate", "Make a rated, themed, ramped pack from self-play positions");
    auto generateOptions = std::make_shared<GenerateCliOptions>();
    // Short names for parts of the shared object, which stays alive through the pointer that Run's
    // function holds.
    auto& g = generateOptions->generate;
    auto& s = g.settings;
    // Set before the option is declared and kept if it is not given; a machine with 2 cores
    // therefore starts with 2 threads, not 4.
    g.threads = std::min(4, DefaultThreads());
    generate.Option("--settings-from", generateOptions->settingsFrom,
                    "Make the pack again with the settings recorded in this pack (other settings are ignored)");
    // The defaults named in these help texts are only words; the values come from the initial
    // state of the settings, so a change has to be made in both places.
    generate.Option("--seed", s.seed, "Seed of the self-play games and the selection (default 1)");
    generate.Option("--games", s.games, "Self-play games to search (default 3000)", 0, 1000000);
    generate.Option("--threads", g.threads, "Worker threads (default 4)", 1, 64);
    generate.Option("--levels", s.levels, "Levels to pick before the ramp (default 1100)", 1, 100000);
    generate.Option("--rating-bin", s.ratingBin, "Width of the rating bins filled evenly (default 50)", 1, 10000);
    generate.Option("--majority", s.majority, "Most percent of one mate length in a rating bin (default 75)", 1, 100);
    generate.Option("--node-limit", s.nodeLimit, "Mate search budget per position (default 3000000)");
    generate.Option("--defender-nodes", s.defenderNodes, "The engine's nodes a move as the solvers' opponent (default 200000)");
    generate.Option("--max-per-game", s.maxPerGame, "Most levels from one game (default 1)", 1, 1000);
    generate.Option("--teaching", s.ramp.teaching, "Mate-in-one levels to start with (default 4)", 0, 100);
    generate.Option("--max-run", s.ramp.maxRun, "Most levels in a row of one length or theme (default 4)", 1, 100);
    generate.Option("--window", s.ramp.window, "Most places a level stands from its rating order (default 40)", 0,
                    100000);
    generate.Option("--min-distance", s.ramp.minDistance, "Near-copy distance between levels (default 8)", 0, 64);
    generate.Option("--positions", generateOptions->positions, "Extra positions, one FEN a line");
    generate.Option("--save-candidates", generateOptions->saveCandidates,
                    "Write every measured candidate (game, ply, solver strength, length, FEN) to this file");
    // Takes the place of the search, so options that only steer the games have no effect with it.
    generate.Option("--candidates", generateOptions->candidates,
                    "Select from a file written by --save-candidates instead of playing games");
    generate.Option("--out", generateOptions->out, "Pack to write (default levels.json)");
    generate.Option("--table", generateOptions->table, "Also write Markdown counts and a table of the levels");
    // Hands over a copy, as RunGenerate takes its options by value and changes them.
    generate.Run([generateOptions] { return RunGenerate(*generateOptions); });
});

}  // namespace
