/*
 * Puts rated levels into a play order, checks such an order, and finds positions that look alike.
 * OrderRamp sorts by rating, fills the teaching places, then picks greedily, asking BreaksRun
 * about each candidate. CheckRamp shares only ByRating with it and recounts the rules from the
 * finished list. The near-copy test stands apart: PlacementOf turns a FEN into squares and
 * FindNearCopies compares every pair, while OrderRamp and CheckRamp do not look at `minDistance`.
 */
#include "tools/levels/Ramp.h"

#include <algorithm>
#include <numeric>

namespace Levels {
namespace {

// Applies in each direction, so two placements with the same men are compared at 5 x 5 shifts,
// plain and mirrored.
constexpr int kMaxShift = 2;

// Squares whose contents differ between `a` and `b` moved by (df, dr), optionally mirrored
// left to right first; a man of `b` moved off the board counts as one more difference.
int Difference(const Placement& a, const Placement& b, bool mirror, int df, int dr) {
    std::array<char, 64> moved{};
    int off = 0;
    for (int s = 0; s < 64; s++) {
        const char piece = b.squares[s];
        if (piece == 0) continue;
        int file = s & 7, rank = s >> 3;
        if (mirror) file = 7 - file;
        file += df;
        rank += dr;
        if (file < 0 || file > 7 || rank < 0 || rank > 7) {
            off++;
        } else {
            moved[rank * 8 + file] = piece;
        }
    }
    // A man that merely stands elsewhere, on a square empty before, counts twice: on the square it
    // left and on the one it reached.
    int differ = off;
    for (int s = 0; s < 64; s++) differ += a.squares[s] != moved[s];
    return differ;
}

// Would `candidate` after `placed` make a run longer than `limit` of one length or theme?
bool BreaksRun(const std::vector<const RampLevel*>& placed, const RampLevel& candidate, int limit) {
    // Fewer than `limit` levels plus one more cannot exceed the limit, and the lookups below count
    // back `limit` places from the end.
    if (static_cast<int>(placed.size()) < limit) return false;
    bool sameLength = true;
    for (int k = 1; k <= limit; k++) sameLength &= placed[placed.size() - k]->mateIn == candidate.mateIn;
    if (sameLength) return true;
    for (const std::string& theme : candidate.themes) {
        bool run = true;
        for (int k = 1; k <= limit && run; k++) {
            const auto& themes = placed[placed.size() - k]->themes;
            run = std::find(themes.begin(), themes.end(), theme) != themes.end();
        }
        if (run) return true;
    }
    return false;
}

bool ByRating(const RampLevel& a, const RampLevel& b) {
    if (a.rating != b.rating) return a.rating < b.rating;
    return a.fen < b.fen;
}

}  // namespace

// Expects a well-formed FEN and reads only its first field. Ranks come from the eighth down and
// square 0 is a1: in "4k3/..." the 4 moves `file` to 4 and the king lands on 7 * 8 + 4 = 60.
Placement PlacementOf(const std::string& fen) {
    Placement p;
    int rank = 7, file = 0;
    for (char c : fen) {
        if (c == ' ') break;
        if (c == '/') {
            rank--;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else if (rank >= 0 && file < 8) {
            p.squares[rank * 8 + file] = c;
            p.material += c;
            file++;
        }
    }
    std::sort(p.material.begin(), p.material.end());
    return p;
}

int NearCopyDistance(const Placement& a, const Placement& b) {
    int best = std::min(Difference(a, b, false, 0, 0), Difference(a, b, true, 0, 0));
    if (a.material != b.material) return best;
    // Three men all moved one file, onto squares that were empty, differ on 6 squares as they
    // stand but on 0 once shifted back.
    for (int mirror = 0; mirror < 2; mirror++)
        for (int df = -kMaxShift; df <= kMaxShift; df++)
            for (int dr = -kMaxShift; dr <= kMaxShift; dr++) best = std::min(best, Difference(a, b, mirror, df, dr));
    return best;
}

NearCopyReport FindNearCopies(const std::vector<Placement>& placements, int minDistance) {
    NearCopyReport report;
    const int n = static_cast<int>(placements.size());
    report.nearest.assign(n, 64);
    for (int i = 0; i < n; i++) {
        for (int j = i + 1; j < n; j++) {
            // The distance is the same in both directions, since the reverse of each shift or
            // mirroring is also tried, so one measurement serves both positions.
            const int d = NearCopyDistance(placements[i], placements[j]);
            report.nearest[i] = std::min(report.nearest[i], d);
            report.nearest[j] = std::min(report.nearest[j], d);
            if (d < minDistance) report.tooClose.push_back({i, j, d});
        }
    }
    return report;
}

std::vector<int> OrderRamp(const std::vector<RampLevel>& levels, const RampRules& rules, std::vector<int>* left) {
    std::vector<int> order(levels.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return ByRating(levels[a], levels[b]); });

    std::vector<int> result;
    std::vector<const RampLevel*> placed;
    std::vector<int> rest;
    for (int i : order) {
        const RampLevel& level = levels[i];
        const bool teaches = level.mateIn == 1 && level.keys <= rules.teachingKeys;
        // Teaching levels skip the run rules but count towards later runs: after four mates in one
        // with `maxRun` 4, a fifth is refused. If too few levels qualify, ramp levels move up into
        // the teaching places, and CheckRamp judges them by position.
        if (static_cast<int>(result.size()) < rules.teaching && teaches) {
            result.push_back(i);
            placed.push_back(&level);
        } else if (level.keys == 1) {
            rest.push_back(i);
        } else if (left) {
            left->push_back(i);
        }
    }

    // Take the easiest level the run rules allow; prefer, among the next few, one that does not
    // make a run of three, so lengths and themes mix well before the hard limit.
    const size_t lookahead = static_cast<size_t>(std::max(1, rules.window / 2));
    // The soft pass sees six levels whatever the window. The hard pass sees half the window, 20 by
    // default, so a pick then jumps at most 19 easier levels. How long a jumped level waits is not
    // limited here; CheckRamp measures it.
    const size_t soft = 6;
    while (!rest.empty()) {
        // `rest.size()` means nothing is picked yet. It also ends a pass at its first hit and
        // skips the second pass when the first succeeded.
        size_t pick = rest.size();
        for (size_t j = 0; j < std::min(rest.size(), soft) && pick == rest.size(); j++)
            if (!BreaksRun(placed, levels[rest[j]], 2)) pick = j;
        for (size_t j = 0; j < std::min(rest.size(), lookahead) && pick == rest.size(); j++)
            if (!BreaksRun(placed, levels[rest[j]], rules.maxRun)) pick = j;
        // No level in reach fits, so the easiest is given up for good. Each round thus removes one
        // level from `rest`, and the loop ends.
        if (pick == rest.size()) {
            if (left) left->push_back(rest.front());
            rest.erase(rest.begin());
            continue;
        }
        result.push_back(rest[pick]);
        placed.push_back(&levels[rest[pick]]);
        rest.erase(rest.begin() + static_cast<long>(pick));
    }
    return result;
}

std::vector<std::string> CheckRamp(const std::vector<RampLevel>& ordered, const RampRules& rules) {
    std::vector<std::string> problems;
    const int n = static_cast<int>(ordered.size());
    auto at = [](int i) { return "level " + std::to_string(i + 1) + ": "; };
    for (int i = 0; i < n; i++) {
        const RampLevel& level = ordered[i];
        if (i < rules.teaching) {
            if (level.mateIn != 1) problems.push_back(at(i) + "a teaching level must be a mate in 1");
            if (level.keys > rules.teachingKeys)
                problems.push_back(at(i) + std::to_string(level.keys) + " key moves (a teaching level may have " +
                                   std::to_string(rules.teachingKeys) + ")");
        } else if (level.keys != 1) {
            problems.push_back(at(i) + std::to_string(level.keys) + " key moves (one is the rule past the teaching levels)");
        }
    }
    // Runs of one mate length or one theme.
    int lengthRun = 0;
    std::map<std::string, int> themeRun;
    for (int i = 0; i < n; i++) {
        lengthRun = i > 0 && ordered[i].mateIn == ordered[i - 1].mateIn ? lengthRun + 1 : 1;
        // Tested with == so that a long run is reported once: six in a row with `maxRun` 4 give
        // one line, at the fifth level.
        if (lengthRun == rules.maxRun + 1)
            problems.push_back(at(i) + "more than " + std::to_string(rules.maxRun) + " levels in a row of mate in " +
                               std::to_string(ordered[i].mateIn));
        // Holds only this level's themes, so a theme that is absent here loses its count and
        // starts again from 1 when it returns.
        std::map<std::string, int> next;
        for (const std::string& theme : ordered[i].themes) {
            next[theme] = themeRun[theme] + 1;
            if (next[theme] == rules.maxRun + 1)
                problems.push_back(at(i) + "more than " + std::to_string(rules.maxRun) + " levels in a row with " + theme);
        }
        themeRun = std::move(next);
    }
    // Past the teaching levels the order follows the rating within the window.
    std::vector<int> rest;
    for (int i = rules.teaching; i < n; i++) rest.push_back(i);
    std::vector<int> byRating = rest;
    std::stable_sort(byRating.begin(), byRating.end(), [&](int a, int b) { return ByRating(ordered[a], ordered[b]); });
    for (size_t rank = 0; rank < byRating.size(); rank++) {
        const int position = byRating[rank] - rules.teaching;
        // Equal ratings may stand in any order among themselves.
        size_t first = rank, last = rank;
        while (first > 0 && ordered[byRating[first - 1]].rating == ordered[byRating[rank]].rating) first--;
        while (last + 1 < byRating.size() && ordered[byRating[last + 1]].rating == ordered[byRating[rank]].rating) last++;
        // The window is measured from the ends of the group of equal ratings: a tie over ranks 10
        // to 12 with window 40 allows places -30 to 52.
        const int lo = static_cast<int>(first) - rules.window, hi = static_cast<int>(last) + rules.window;
        if (position < lo || position > hi)
            problems.push_back(at(byRating[rank]) + "rating " + std::to_string(ordered[byRating[rank]].rating) +
                               " stands " + std::to_string(position - static_cast<int>(rank)) +
                               " places from its rating order (at most " + std::to_string(rules.window) + ")");
    }
    // Bins of rising mean rating.
    double previous = -1e18;
    // Bins start at the first teaching level and the last may be short: 120 levels with `bin` 50
    // give 1-50, 51-100 and 101-120. `bin` must be positive for `start` to advance.
    for (int start = 0; start < n; start += rules.bin) {
        const int end = std::min(n, start + rules.bin);
        double sum = 0;
        for (int i = start; i < end; i++) sum += ordered[i].rating;
        const double mean = sum / (end - start);
        if (mean <= previous)
            problems.push_back("levels " + std::to_string(start + 1) + "-" + std::to_string(end) +
                               ": mean rating does not rise above the bin before");
        previous = mean;
    }
    return problems;
}

}  // namespace Levels
