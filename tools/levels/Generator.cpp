/*
 * Turns chess positions into a rated, ordered pack of mate puzzles. Worker threads take sources (a
 * self-play game or a chunk of supplied positions), search every position for a short mate, filter
 * and thin the finds, and measure what is left with a simulated solver. Each source's result goes
 * into its own slot, so joining the slots after the threads end gives one fixed candidate order.
 * Selection then runs on a single thread: fit a rating model, rate, pick teaching levels, fill
 * rating bins, order the ramp. Candidates can also be written as text and read back, which allows
 * selection to be repeated without the search and the measuring.
 */
#include "tools/levels/Generator.h"

#include "chess/ai/MateProver.h"
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/Piece.h"
#include "tools/levels/SelfPlay.h"
#include "tools/levels/Themes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>

namespace Levels {
namespace {
using Chess::Board;

// Mate lengths index the five-element arrays here and in GenerateResult directly, with slot 0
// unused, so a larger value needs larger arrays and a longer progress line.
constexpr int kLongestMate = 4;

// Counts pawns as 1, knights and bishops as 3, rooks as 5 and queens as 9. Kings add nothing, so 0
// means a bare king; a rook and two pawns give 7.
int Material(const Board& board, int colourIndex) {
    return board.pawns[colourIndex].Count() + 3 * board.knights[colourIndex].Count() +
           3 * board.bishops[colourIndex].Count() + 5 * board.rooks[colourIndex].Count() +
           9 * board.queens[colourIndex].Count();
}

// The FEN is the white-to-move form that was searched, mirrored if need be, and ply is the
// position's index within its source.
struct Found {
    std::string fen;
    int mateIn = 0;
    int ply = 0;
};

// The shortest mate of a game position (searched with white to move: black-to-move positions
// are mirrored), within the node budget.
void SearchPosition(MateProver& prover, const std::string& sourceFen, int ply, bool nearEnd,
                    const PackSettings& settings, std::vector<Found>& found, int& overBudget) {
    std::string fen = sourceFen.find(" w ") != std::string::npos ? sourceFen : MirroredFen(sourceFen);
    Board board;
    // TryLoadPosition returns an error text, empty on success. A position that cannot be mirrored
    // or loaded is skipped silently, though WorkOnSource still counts it as searched.
    if (fen.empty() || !board.TryLoadPosition(fen).empty()) return;
    // A lead of two points is enough: rook against knight is 5 - 3 = 2, so mates in four are
    // looked for; with a smaller lead away from the end of the game the search stops at three.
    bool deep = nearEnd || Material(board, Board::WhiteIndex) - Material(board, Board::BlackIndex) >= 2;
    // Each position starts from an empty table, so node budgets and therefore the results do
    // not depend on which thread searched what before.
    prover.ClearTable();
    prover.ResetCounters();
    prover.SetNodeLimit(settings.nodeLimit);
    // Four-move mates are only looked for where one is plausible (the side to move is ahead,
    // or the game is near its end), which keeps generation affordable.
    int mateIn = prover.ShortestMate(board, deep ? kLongestMate : kLongestMate - 1);
    // Read before the limit is put back to 0, and acted on after it, so the prover leaves here
    // with the same limit on both paths.
    const bool aborted = prover.Aborted();
    prover.SetNodeLimit(0);
    // Whatever length an aborted search returned is ignored; the position only adds to the
    // over-budget count.
    if (aborted) {
        overBudget++;
        return;
    }
    if (mateIn > 0) found.push_back({fen, mateIn, ply});
}

// Of one game's good candidates, the few analysed to the end: more themes first, each far
// enough from the ones already kept.
std::vector<Candidate> KeepFew(std::vector<Candidate> accepted, int keep, int minDistance) {
    // The sort is stable, so candidates with equally many themes stay in ply order and the choice
    // among them is repeatable.
    std::stable_sort(accepted.begin(), accepted.end(), [](const Candidate& a, const Candidate& b) {
        return a.puzzle.themes.size() > b.puzzle.themes.size();
    });
    std::vector<Candidate> kept;
    std::vector<Placement> placements;
    for (Candidate& c : accepted) {
        if (static_cast<int>(kept.size()) >= keep) break;
        Placement p = PlacementOf(c.puzzle.fen);
        bool far = true;
        // A candidate must keep the distance from every one already kept, not just from the last;
        // since richer candidates come first, the one dropped from a close pair never has more
        // themes.
        for (const Placement& q : placements) far = far && NearCopyDistance(p, q) >= minDistance;
        if (!far) continue;
        placements.push_back(p);
        kept.push_back(std::move(c));
    }
    // Back to the order of the source. A position yields at most one candidate, so plies are
    // distinct here and a plain sort has no ties to settle.
    std::sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) { return a.ply < b.ply; });
    return kept;
}

// What one source yields. It belongs to a single worker until Generate merges it under the lock;
// mates is indexed by mate length and rejected by the text of the rule.
struct SourceResult {
    std::vector<Candidate> kept;
    int searched = 0;
    int overBudget = 0;
    std::array<int, 5> mates = {};
    std::map<std::string, int> rejected;
};

// Runs one source through search, analysis, quality rules and thinning, in that order, and
// measures solver strength only for the survivors. The first prover does the budgeted search; the
// other two are handed to AnalysePuzzle, one for the game's rules and one for plain chess.
SourceResult WorkOnSource(const std::vector<std::string>& fens, int game, bool fromGame, const GenerateOptions& options,
                          MateProver& search, MateProver& game_, MateProver& chess) {
    const PackSettings& settings = options.settings;
    SourceResult out;
    std::vector<Found> found;
    for (size_t i = 0; i < fens.size(); i++) {
        // The last 30 positions of a game count as near the end: of 100 positions, indices 70 to
        // 99. Adding to i instead of subtracting from the unsigned size keeps games shorter than
        // 30 from wrapping round. Positions from a file always get the deep search.
        const bool nearEnd = !fromGame || i + 30 >= fens.size();
        SearchPosition(search, fens[i], static_cast<int>(i), nearEnd, settings, found, out.overBudget);
        out.searched++;
    }
    std::vector<Candidate> accepted;
    for (const Found& f : found) {
        // Counted before analysis and the quality rules, so these totals can exceed accepted and
        // rejected candidates together: a failed analysis is dropped without a reason.
        out.mates[f.mateIn]++;
        Candidate c;
        c.game = fromGame ? game : -1;
        c.ply = f.ply;
        if (!AnalysePuzzle(f.fen, f.mateIn, game_, chess, c.puzzle)) continue;
        std::string reason = RejectReason(c.puzzle, settings.ramp);
        if (!reason.empty()) {
            out.rejected[reason]++;
            continue;
        }
        accepted.push_back(std::move(c));
    }
    // Taken before accepted is moved from on the next line. Positions from a file have no cap on
    // their number, but near-copies within one chunk are still thinned.
    const int keep = fromGame ? options.keepPerGame : static_cast<int>(accepted.size());
    out.kept = KeepFew(std::move(accepted), keep, settings.ramp.minDistance);
    for (Candidate& c : out.kept)
        c.solverStrength = SolverStrength(c.puzzle.fen, c.puzzle.mateIn, settings.solverMaxLog2, settings.defenderNodes);
    return out;
}

// Keeps the order of the candidates, so entry i belongs to entry i of FeaturesOf when both go to
// FitRatingModel.
std::vector<double> Targets(const std::vector<Candidate>& candidates) {
    std::vector<double> targets;
    for (const Candidate& c : candidates) targets.push_back(StrengthRatingTarget(c.solverStrength));
    return targets;
}

std::vector<PuzzleFeatures> FeaturesOf(const std::vector<Candidate>& candidates) {
    std::vector<PuzzleFeatures> features;
    for (const Candidate& c : candidates) features.push_back(c.puzzle.features);
    return features;
}

// Each half of the candidates (by the parity of their game) rated by a model fitted on the
// other half: how well the rating ranks positions it was not fitted on.
double HeldOutCorrelation(const std::vector<Candidate>& candidates) {
    std::vector<Candidate> halves[2];
    // Splitting by game keeps positions of one game on the same side, so a model is never tested
    // on relatives of what it was fitted on. The extra + 2 handles game -1, whose remainder is -1
    // in C++: (-1 + 2) % 2 = 1, so all file positions fall in the odd half.
    for (const Candidate& c : candidates) halves[(c.game % 2 + 2) % 2].push_back(c);
    std::vector<double> predicted, measured;
    for (int h = 0; h < 2; h++) {
        // Without the other half there is nothing to fit on, so this half is left out of the
        // correlation.
        if (halves[1 - h].empty()) continue;
        RatingModel model = FitRatingModel(FeaturesOf(halves[1 - h]), Targets(halves[1 - h]));
        for (const Candidate& c : halves[h]) {
            predicted.push_back(Rate(model, c.puzzle.features));
            measured.push_back(StrengthRatingTarget(c.solverStrength));
        }
    }
    return SpearmanCorrelation(predicted, measured);
}

// Joins moves with single spaces; FormatLevelTable uses it for the main line as well as for the
// keys.
std::string Keys(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& k : keys) text += (text.empty() ? "" : " ") + k;
    return text;
}

}  // namespace

// Rules are tried in order and the first that fails names the reason, so a puzzle is counted under
// one reason only. The returned text is also the key of the rejected map.
std::string RejectReason(const Puzzle& puzzle, const RampRules& rules) {
    const int keys = static_cast<int>(puzzle.keys.size());
    if (keys == 0) return "no key move";
    // Several keys are tolerated only in a mate in one, up to teachingKeys; SelectLevels then lets
    // such puzzles in as teaching levels and nowhere else.
    if (keys > 1 && !(puzzle.mateIn == 1 && keys <= rules.teachingKeys)) return "more than one key move";
    if (puzzle.chessMateIn != puzzle.mateIn || puzzle.chessKeys != puzzle.keys) return "plain chess differs";
    Board board;
    if (!board.TryLoadPosition(puzzle.fen).empty()) return "does not load";
    const int black = Material(board, Board::BlackIndex), white = Material(board, Board::WhiteIndex);
    if (black == 0) return "bare black king";
    // Far ahead in material the puzzle is a formality.
    if (white - black >= 14) return "lopsided material";
    // The line starts and ends with white's move, so its length is odd: a mate in 3 takes 5 plies.
    if (puzzle.line.empty() || puzzle.line.size() % 2 == 0) return "no main line";
    return "";
}

// Expects candidates already analysed and measured, and works on its own copy. Apart from the
// counters of the search, which it leaves alone, it fills the whole result. The lists below hold
// indices into candidates, so that vector must not be reordered or moved from before the last
// step.
void SelectLevels(std::vector<Candidate> candidates, const PackSettings& settings, GenerateResult& result) {
    const RampRules& rules = settings.ramp;
    RatingModel model = FitRatingModel(FeaturesOf(candidates), Targets(candidates));
    for (Candidate& c : candidates) c.rating = Rate(model, c.puzzle.features);

    Calibration calibration;
    calibration.candidates = static_cast<int>(candidates.size());
    // A strength above solverMaxLog2 marks a candidate that no tried solver won, so its true
    // strength is known only to be higher.
    for (const Candidate& c : candidates) calibration.censored += c.solverStrength > settings.solverMaxLog2 ? 1 : 0;
    calibration.heldOut = HeldOutCorrelation(candidates);

    // Consideration order: shuffled with the seed, then candidates with rarer themes first, so
    // that every theme the material offers gets into the pack.
    std::map<std::string, int> themeCount;
    for (const Candidate& c : candidates)
        for (const std::string& t : c.puzzle.themes) themeCount[t]++;
    std::vector<int> order(candidates.size());
    std::iota(order.begin(), order.end(), 0);
    Random random(settings.seed * 0x9e3779b97f4a7c15ULL + 17);
    // A Fisher-Yates shuffle written out over Random, so the order follows from the seed; the
    // result of std::shuffle may differ between standard libraries.
    for (int i = static_cast<int>(order.size()) - 1; i > 0; i--) std::swap(order[i], order[random.Below(i + 1)]);
    std::vector<double> rarity(candidates.size(), 0.0);
    // Each theme adds one over its number of candidates: themes seen 2 and 50 times give 0.5 +
    // 0.02 = 0.52. A candidate without themes scores 0 and is considered last.
    for (size_t i = 0; i < candidates.size(); i++)
        for (const std::string& t : candidates[i].puzzle.themes) rarity[i] += 1.0 / themeCount[t];
    // Stability matters here: candidates of equal rarity keep their shuffled order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rarity[a] > rarity[b]; });

    std::vector<int> chosen;
    std::vector<char> taken(candidates.size(), 0);
    std::vector<Placement> placements;
    std::map<int, int> perGame;
    // Tests a candidate against everything picked so far, so the answer can change after each take
    // and must be asked again right before picking. Game -1 is exempt from the per-game cap, as
    // those positions share no game.
    auto fits = [&](int i) {
        const Candidate& c = candidates[i];
        if (taken[i]) return false;
        if (c.game >= 0 && perGame[c.game] >= settings.maxPerGame) return false;
        Placement p = PlacementOf(c.puzzle.fen);
        for (const Placement& q : placements)
            if (NearCopyDistance(p, q) < rules.minDistance) return false;
        return true;
    };
    // Updates all the state that fits reads; adding to chosen by any other way would let
    // near-copies or too many levels of one game through.
    auto take = [&](int i) {
        placements.push_back(PlacementOf(candidates[i].puzzle.fen));
        chosen.push_back(i);
        taken[i] = 1;
        if (candidates[i].game >= 0) perGame[candidates[i].game]++;
    };
    // The teaching levels first: the easiest mate-in-one positions.
    std::vector<int> teaching;
    for (size_t i = 0; i < candidates.size(); i++)
        if (candidates[i].puzzle.mateIn == 1) teaching.push_back(static_cast<int>(i));
    // Equal ratings are settled by FEN, so the teaching levels do not depend on the shuffle.
    std::stable_sort(teaching.begin(), teaching.end(), [&](int a, int b) {
        if (candidates[a].rating != candidates[b].rating) return candidates[a].rating < candidates[b].rating;
        return candidates[a].puzzle.fen < candidates[b].puzzle.fen;
    });
    int taught = 0;
    for (int i : teaching) {
        if (taught >= rules.teaching) break;
        if (!fits(i)) continue;
        take(i);
        taught++;
    }

    // The rest in bins of rating, filled evenly: a bin gives at most as many levels as it can
    // while no mate length passes the majority share, so the ramp can mix lengths everywhere.
    std::map<int, std::vector<int>> bins;  // bin -> candidates in consideration order
    // Dividing as double and taking the floor keeps all bins equally wide, below zero too: with a
    // bin width of 100, rating 1234 goes to bin 12 and -10 to bin -1, where integer division would
    // give 0.
    for (int i : order)
        if (!taken[i] && candidates[i].puzzle.keys.size() == 1)
            bins[static_cast<int>(std::floor(candidates[i].rating / static_cast<double>(settings.ratingBin)))].push_back(i);
    const double majority = std::clamp(settings.majority, 1, 100) / 100.0;
    std::map<int, int> feasible;
    for (const auto& [bin, members] : bins) {
        // If the commonest length may fill at most the majority share, the other lengths must fill
        // the rest, which bounds the bin's size. With a majority of 75, 25 mates in two and 5
        // others allow 5 / 0.25 = 20 levels, 15 and 5. A bin with a single length therefore gives
        // none, unless the majority is 100.
        std::array<int, 5> lengths = {};
        for (int i : members) lengths[candidates[i].puzzle.mateIn]++;
        const int most = *std::max_element(lengths.begin(), lengths.end());
        const int others = static_cast<int>(members.size()) - most;
        const int bound = majority >= 1.0 ? static_cast<int>(members.size())
                                          : static_cast<int>(std::floor(others / (1.0 - majority)));
        feasible[bin] = std::min(static_cast<int>(members.size()), bound);
    }
    // The even share: the largest per-bin target whose capped sum stays within the levels wanted.
    const int wanted = std::max(0, settings.levels - taught);
    auto total = [&](int target) {
        int sum = 0;
        for (const auto& [bin, f] : feasible) sum += std::min(f, target);
        return sum;
    };
    // Raised until one more would pass the levels wanted or add nothing because every bin is at
    // its cap. With caps 3, 10 and 10 and 20 wanted, 8 gives 19 and 9 would give 21, so it stops
    // at 8 and the sum stays one short.
    int target = 0;
    while (total(target + 1) <= wanted && total(target + 1) > total(target)) target++;
    for (const auto& [bin, members] : bins) {
        const int goal = std::min(feasible[bin], target);
        // Rounded down so that no length passes its share: a goal of 8 at 75 percent allows 6. The
        // minimum of 1 lets a bin with a goal of 1 still give its level.
        const int perLength = std::max(1, static_cast<int>(std::floor(goal * majority)));
        std::array<int, 5> lengths = {};
        int got = 0;
        // Members come in consideration order, rare themes first. A bin may end below its goal
        // when fits refuses too many, and the shortfall is not passed to other bins. Bins run from
        // low to high rating, so easier ones draw first on the per-game allowance.
        for (int i : members) {
            if (got >= goal) break;
            const int length = candidates[i].puzzle.mateIn;
            if (lengths[length] >= perLength || !fits(i)) continue;
            take(i);
            lengths[length]++;
            got++;
        }
    }

    // Runs parallel to chosen: entry r describes candidates[chosen[r]], which is how the indices
    // returned by OrderRamp are turned back into candidates below.
    std::vector<RampLevel> ramp;
    for (int i : chosen) {
        const Puzzle& p = candidates[i].puzzle;
        ramp.push_back({p.mateIn, candidates[i].rating, static_cast<int>(p.keys.size()), p.themes, p.fen});
    }
    std::vector<int> left;
    std::vector<int> placed = OrderRamp(ramp, rules, &left);
    result.leftOutByRamp = static_cast<int>(left.size());
    result.leftOutPerLength = {};
    for (int r : left) result.leftOutPerLength[ramp[r].mateIn]++;
    result.levels.clear();
    for (int r : placed) result.levels.push_back(candidates[chosen[r]]);

    std::vector<double> ratings, measured;
    std::map<int, std::pair<std::vector<double>, std::vector<double>>> perLength;
    for (const Candidate& c : result.levels) {
        ratings.push_back(c.rating);
        measured.push_back(StrengthRatingTarget(c.solverStrength));
        perLength[c.puzzle.mateIn].first.push_back(c.rating);
        perLength[c.puzzle.mateIn].second.push_back(StrengthRatingTarget(c.solverStrength));
    }
    // Measured on levels that were among the candidates the model was fitted on, unlike heldOut,
    // so the two figures are not interchangeable.
    calibration.pack = SpearmanCorrelation(ratings, measured);
    for (auto& [length, values] : perLength)
        calibration.perLength[length] = SpearmanCorrelation(values.first, values.second);

    result.pack = LevelPack{};
    result.pack.settings = settings;
    result.pack.rating = model;
    result.pack.calibration = calibration;
    for (const Candidate& c : result.levels)
        result.pack.levels.push_back({c.puzzle.fen, c.puzzle.mateIn, c.rating, c.puzzle.themes, c.puzzle.keys});
    // Last, because everything above still reads candidates; result.levels holds copies and is not
    // affected.
    result.candidates = std::move(candidates);
}

// The calling thread works alongside the pool and returns after selection. Results do not depend
// on the thread count because each source is worked on by itself and stored under its own number.
GenerateResult Generate(const GenerateOptions& options, const std::function<void(const std::string&)>& progress) {
    GenerateResult result;
    {
        // Load the key numbers once on this thread before the workers start.
        Board board;
        board.TryLoadPosition(Chess::FenUtility::startFen);
    }
    const PackSettings& settings = options.settings;
    // Extra positions are worked on in chunks, so they spread over the threads too.
    constexpr int kChunk = 16;
    // Rounds up, so a partial chunk counts: 40 positions make (40 + 15) / 16 = 3 chunks of 16, 16
    // and 8. Source numbers below settings.games are games, the rest are chunks.
    const int chunks = static_cast<int>((options.extraPositions.size() + kChunk - 1) / kChunk);
    const int sources = settings.games + chunks;
    std::vector<SourceResult> perSource(sources);
    std::atomic<int> next{0};
    std::mutex mutex;
    int done = 0, kept = 0;

    auto work = [&] {
        // Each worker has its own provers, since they carry a table, counters and a node limit
        // that SearchPosition changes.
        MateProver search(18);
        MateProver game(18);
        MateProver chess(18, MateProver::Rules::Chess);
        // fetch_add hands every source number to exactly one worker, with no lock needed.
        for (int s = next.fetch_add(1); s < sources; s = next.fetch_add(1)) {
            SourceResult out;
            if (s < settings.games) {
                // The game depends on the seed and the source number, not on the worker that plays
                // it.
                PlayedGame played = PlaySelfPlayGame(settings.seed, s, settings.maxPlies);
                out = WorkOnSource(played.fens, s, true, options, search, game, chess);
            } else {
                const size_t first = static_cast<size_t>(s - settings.games) * kChunk;
                const size_t last = std::min(options.extraPositions.size(), first + kChunk);
                std::vector<std::string> chunk(options.extraPositions.begin() + static_cast<long>(first),
                                               options.extraPositions.begin() + static_cast<long>(last));
                out = WorkOnSource(chunk, -1, false, options, search, game, chess);
                // WorkOnSource numbers plies within the chunk; adding its start gives the index in
                // extraPositions, so entry 3 of the chunk starting at 32 becomes 35.
                for (Candidate& c : out.kept) c.ply += static_cast<int>(first);
            }
            // Guards the totals and the progress call. The callback thus runs on any of the
            // working threads but one at a time, and a slow one holds up the others when they
            // finish a source.
            std::lock_guard lock(mutex);
            done++;
            kept += static_cast<int>(out.kept.size());
            result.positionsSearched += out.searched;
            result.positionsOverBudget += out.overBudget;
            for (int n = 1; n <= kLongestMate; n++) result.matesFound[n] += out.mates[n];
            for (const auto& [reason, count] : out.rejected) result.rejected[reason] += count;
            perSource[s] = std::move(out);
            if (progress && (done % 25 == 0 || done == sources)) {
                char line[200];
                std::snprintf(line, sizeof line, "sources %d/%d, positions %d, mates in 1/2/3/4: %d/%d/%d/%d, kept %d",
                              done, sources, result.positionsSearched, result.matesFound[1], result.matesFound[2],
                              result.matesFound[3], result.matesFound[4], kept);
                progress(line);
            }
        }
    };
    // At least one and no more than there are sources. The calling thread is one of them, which is
    // why the pool loop starts at 1.
    int threads = std::max(1, std::min(options.threads, std::max(1, sources)));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; t++) pool.emplace_back(work);
    work();
    for (auto& thread : pool) thread.join();

    std::vector<Candidate> all;
    // Read only after all threads have joined. Slot order puts games first by number, then file
    // chunks, each by ply; the seeded shuffle relies on this fixed order.
    for (auto& source : perSource)
        for (Candidate& c : source.kept) all.push_back(std::move(c));
    result.gamesPlayed = settings.games;
    SelectLevels(std::move(all), settings, result);
    return result;
}

// The FEN comes last because it contains spaces. Keys, themes, features and rating are not
// written: ParseCandidates analyses again and SelectLevels rates again.
std::string FormatCandidates(const std::vector<Candidate>& candidates) {
    std::string text;
    for (const Candidate& c : candidates) {
        text += std::to_string(c.game) + "\t" + std::to_string(c.ply) + "\t" + std::to_string(c.solverStrength) + "\t" +
                std::to_string(c.puzzle.mateIn) + "\t" + c.puzzle.fen + "\n";
    }
    return text;
}

// Returns "" on success, otherwise a message for the first bad line, with out left empty.
// Malformed lines are reported before any analysis starts.
std::string ParseCandidates(const std::string& text, int threads, std::vector<Candidate>& out) {
    out.clear();
    std::istringstream in(text);
    int lineNumber = 0;
    std::vector<std::pair<int, Candidate>> read;
    for (std::string line; std::getline(in, line);) {
        lineNumber++;
        if (line.empty()) continue;
        std::istringstream fields(line);
        Candidate c;
        std::string fen;
        // Skipping white space and then reading to the end of the line keeps the spaces inside the
        // FEN. The range check on the mate length matters later, when it indexes five-element
        // arrays.
        if (!(fields >> c.game >> c.ply >> c.solverStrength >> c.puzzle.mateIn) ||
            !std::getline(fields >> std::ws, fen) || c.puzzle.mateIn < 1 || c.puzzle.mateIn > kLongestMate) {
            return "line " + std::to_string(lineNumber) + ": expected game, ply, solver strength, mate length and FEN";
        }
        c.puzzle.fen = fen;
        read.emplace_back(lineNumber, std::move(c));
    }
    {
        Board board;
        board.TryLoadPosition(Chess::FenUtility::startFen);
    }
    // One slot per candidate, each written only by the worker that drew that index, so no lock is
    // needed; neither vector may be resized while the threads run.
    std::vector<std::string> errors(read.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        MateProver game(18);
        MateProver chess(18, MateProver::Rules::Chess);
        for (size_t i = next.fetch_add(1); i < read.size(); i = next.fetch_add(1)) {
            Candidate& c = read[i].second;
            // Length and FEN are copied first because c.puzzle is also where AnalysePuzzle puts
            // its result. Game, ply and solver strength lie outside the puzzle and keep the values
            // read.
            const int mateIn = c.puzzle.mateIn;
            std::string fen = c.puzzle.fen;
            if (!AnalysePuzzle(fen, mateIn, game, chess, c.puzzle) || c.puzzle.mateIn != mateIn)
                errors[i] = "line " + std::to_string(read[i].first) + ": not a mate in " + std::to_string(mateIn);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::max(1, threads); t++) pool.emplace_back(work);
    work();
    for (auto& thread : pool) thread.join();
    // Scanned in line order, so the same error is reported whichever thread finished first.
    for (const std::string& error : errors)
        if (!error.empty()) return error;
    for (auto& [line, c] : read) out.push_back(std::move(c));
    return "";
}

// Reads the levels and calibration that SelectLevels leaves in the result, so it must run after
// it.
std::string FormatLevelTable(const GenerateResult& result) {
    const std::vector<Candidate>& levels = result.levels;
    std::string text;
    char buffer[256];
    std::map<int, int> perLength;
    std::map<std::string, int> perTheme;
    int unthemed = 0;
    for (const Candidate& c : levels) {
        perLength[c.puzzle.mateIn]++;
        // A level counts once under each of its themes, so the theme rows can add up to more than
        // the number of levels.
        for (const std::string& t : c.puzzle.themes) perTheme[t]++;
        unthemed += c.puzzle.themes.empty() ? 1 : 0;
    }
    text += "| mate in | levels |\n|---|---|\n";
    for (const auto& [length, count] : perLength)
        text += "| " + std::to_string(length) + " | " + std::to_string(count) + " |\n";
    text += "| all | " + std::to_string(levels.size()) + " |\n\n";
    text += "| theme | levels |\n|---|---|\n";
    // Walks the full list of names, so a theme that no level has still gets a row, with 0.
    for (const std::string& name : ThemeNames())
        text += "| " + name + " | " + std::to_string(perTheme[name]) + " |\n";
    text += "| (none) | " + std::to_string(unthemed) + " |\n\n";

    const Calibration& cal = result.pack.calibration;
    std::snprintf(buffer, sizeof buffer,
                  "Rating calibration: fitted on %d candidates (%d beyond the strongest solver); "
                  "Spearman's rho against the solver strength %.3f held out, %.3f over the pack",
                  cal.candidates, cal.censored, cal.heldOut, cal.pack);
    text += buffer;
    for (const auto& [length, rho] : cal.perLength) {
        std::snprintf(buffer, sizeof buffer, "; mate in %d: %.3f", length, rho);
        text += buffer;
    }
    text += ".\n\n";

    text += "| # | moves | rating | key | themes | main line | FEN |\n|---|---|---|---|---|---|---|\n";
    for (size_t i = 0; i < levels.size(); i++) {
        const Puzzle& p = levels[i].puzzle;
        std::string themes;
        for (const std::string& t : p.themes) themes += (themes.empty() ? "" : ", ") + t;
        text += "| " + std::to_string(i + 1) + " | " + std::to_string(p.mateIn) + " | " +
                std::to_string(levels[i].rating) + " | " + Keys(p.keys) + " | " + themes + " | " + Keys(p.line) +
                " | `" + p.fen + "` |\n";
    }
    return text;
}

}  // namespace Levels
