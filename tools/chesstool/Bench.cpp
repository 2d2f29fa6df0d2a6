// chesstool bench: a fixed set of positions searched to a fixed depth on one thread.
// The node total is a signature of the search's behaviour: it changes only when the
// search makes different choices. With --mates FILE it also times how long the search
// takes to find the mate in each "FEN;N" line (mate in N moves, searched to depth 2N).
#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.h"
#include "chess/ai/Search.h"
#include "chess/rules/Board.h"
#include "chess/rules/Log.h"

namespace {

// Opening, middle-game and end-game positions of the usual test suites.
const char* const kBenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9",
    "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1",
};

// Longest mate a --mates line may name: searched to twice its depth, this is already far
// beyond what finishes.
constexpr int kMaxMateIn = 32;

struct BenchOptions {
    int depth = 5;
    std::string mates;
    bool json = false;
};

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Returns 0 on success, 1 when a mate was missed and 2 when the mates file or one of its lines
// cannot be used. A return of 2 prints no JSON, even though the fixed positions have already been
// searched.
int Run(const BenchOptions& options) {
    // An empty sink swallows the chess code's log lines.
    Chess::SetLogSink([](std::string_view) {});
    Chess::AISettings settings;
    settings.useIterativeDeepening = true;
    settings.useFixedDepthSearch = true;
    settings.useTranspositionTable = true;
    settings.useThreading = true;  // only silences the per-search log lines
    settings.depth = options.depth;

    long long totalNodes = 0;
    Clock::duration totalTime{};
    nlohmann::json positions = nlohmann::json::array();
    for (const char* fen : kBenchPositions) {
        // Board and search are built anew for each position and before the clock starts, so setup
        // is not part of the measured time.
        Chess::Board board;
        board.LoadPosition(fen);
        Chess::Search search(board, settings);
        const auto start = Clock::now();
        search.StartSearch();
        const auto elapsed = Clock::now() - start;
        // The cast widens the first operand, so the two counters are added as long long and the
        // sum cannot overflow an int.
        const long long nodes = static_cast<long long>(search.numNodes) + search.numQNodes;
        totalNodes += nodes;
        totalTime += elapsed;
        positions.push_back({{"fen", fen},
                             {"nodes", nodes},
                             {"ms", Millis(elapsed)},
                             {"bestMove", search.GetSearchResult().first.Name()}});
        if (!options.json) {
            std::cout << search.GetSearchResult().first.Name() << "  " << nodes << " nodes  "
                      << Millis(elapsed) << " ms  " << fen << "\n";
        }
    }
    const double seconds = Millis(totalTime) / 1000.0;
    // Guards the division when no time was measured. For example, 2000000 nodes in 0.5 seconds
    // give 4000000 per second.
    const long long nps = seconds > 0 ? static_cast<long long>(static_cast<double>(totalNodes) / seconds) : 0;

    // Held back until the end, because the mate results may still be added and the JSON must be a
    // single object.
    nlohmann::json out{{"depth", options.depth}, {"nodes", totalNodes}, {"seconds", seconds}, {"nps", nps}};
    if (!options.json) {
        std::cout << "depth " << options.depth << ": " << totalNodes << " nodes, " << seconds << " s, " << nps
                  << " nodes/s\n";
    }

    if (!options.mates.empty()) {
        std::ifstream file(options.mates);
        if (!file) {
            std::cerr << "bench: cannot read " << options.mates << "\n";
            return 2;
        }
        std::vector<double> times;
        int missed = 0;
        std::string line;
        int lineNumber = 0;
        while (std::getline(file, line)) {
            // Counted before any line is skipped, so the number in an error message matches the
            // one an editor shows.
            lineNumber++;
            const auto semicolon = line.find(';');
            // Blank lines, comments starting with # and lines without a semicolon are passed over
            // without a message.
            if (line.empty() || line[0] == '#' || semicolon == std::string::npos) continue;
            const std::string fen = line.substr(0, semicolon);
            // A mate count that is not a small whole number would end the run with an
            // uncaught exception or overflow the search depth.
            std::string_view count(line);
            count.remove_prefix(semicolon + 1);
            while (!count.empty() && std::isspace(static_cast<unsigned char>(count.front())))
                count.remove_prefix(1);
            // This also removes the carriage return that getline leaves behind on files with
            // Windows line endings. The cast matters because isspace is undefined for negative
            // char values.
            while (!count.empty() && std::isspace(static_cast<unsigned char>(count.back())))
                count.remove_suffix(1);
            int mateIn = 0;
            const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), mateIn);
            // from_chars stops at the first character it cannot use, so "3x" parses as 3 without
            // an error; comparing end with the end of the text is what rejects it. An empty count
            // and one too large for an int are caught through ec.
            if (ec != std::errc() || end != count.data() + count.size() || mateIn < 1 ||
                mateIn > kMaxMateIn) {
                std::cerr << "bench: " << options.mates << " line " << lineNumber << ": mate count '" << count
                          << "' is not a whole number from 1 to " << kMaxMateIn << "\n";
                return 2;
            }
            Chess::Board board;
            // An empty string means the position was loaded; otherwise the text is the reason. A
            // bad position ends the run, so a file is never half counted.
            const std::string error = board.TryLoadPosition(fen);
            if (!error.empty()) {
                std::cerr << "bench: " << error << ": " << fen << "\n";
                return 2;
            }
            Chess::AISettings mateSettings = settings;
            // Two plies for each move: a mate in 3 is searched to depth 6, and the largest
            // accepted count, 32, gives 64.
            mateSettings.depth = 2 * mateIn;
            Chess::Search search(board, mateSettings);
            const auto start = Clock::now();
            search.StartSearch();
            const double ms = Millis(Clock::now() - start);
            const int eval = search.GetSearchResult().second;
            // The winning side makes N moves and the other N - 1, so mate falls on ply 2N - 1. For
            // a mate in 2 the score must be exactly immediateMateScore - 3; a longer or a shorter
            // mate counts as missed too.
            const bool found = eval == Chess::Search::immediateMateScore - (2 * mateIn - 1);
            if (!found) missed++;
            times.push_back(ms);
            if (!options.json) {
                std::cout << (found ? "mate  " : "MISSED") << " in " << mateIn << "  " << ms << " ms  " << fen
                          << "\n";
            }
        }
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        // An odd count takes the middle value and an even count the mean of the middle two: 1, 4,
        // 9 give 4, and 1, 4, 6, 9 give 5. With no usable lines in the file both figures are 0,
        // which avoids indexing an empty vector.
        const double median = sorted.empty() ? 0
                              : sorted.size() % 2
                                  ? sorted[sorted.size() / 2]
                                  : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
        const double worst = sorted.empty() ? 0 : sorted.back();
        out["mates"] = {
            {"positions", times.size()}, {"missed", missed}, {"medianMs", median}, {"worstMs", worst}};
        if (!options.json) {
            std::cout << "mates: " << times.size() << " positions, " << missed << " missed, median " << median
                      << " ms, worst " << worst << " ms\n";
        }
        if (missed > 0) {
            // The object is printed before the failing exit code, so a script still gets the
            // figures of a run that missed mates.
            if (options.json) std::cout << out.dump() << "\n";
            return 1;
        }
    }
    if (options.json) std::cout << out.dump() << "\n";
    return 0;
}

// Initialising this constant registers the command before main starts; nothing has to read its
// value. The run handler holds a copy of the shared pointer, which keeps the options alive after
// this lambda returns, when the parsed values are needed.
const bool registered = ChessTool::RegisterCommand([](ChessTool::Command& app) {
    auto options = std::make_shared<BenchOptions>();
    auto sub = app.Sub("bench", "Search a fixed set of positions to a fixed depth; print nodes and speed");
    sub.Option("--depth", options->depth, "Search depth (default 5)", 1, 12);
    sub.Option("--mates", options->mates, "Also time the mates of a file of \"FEN;N\" lines (mate in N)");
    sub.Flag("--json", options->json, "Print one JSON object");
    sub.Run([options] { return Run(*options); });
});

}  // namespace
