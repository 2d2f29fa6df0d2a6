/*
 * Scores puzzles with a linear model and fits that model. Rate and FitRatingModel both read a
 * puzzle through RatingFeatures, so weights are applied to the same numbers they were fitted on.
 * The caller supplies the fitting targets, on the scale of StrengthRatingTarget if the result is
 * to be a rating. SpearmanCorrelation is independent of the model and compares two series by rank
 * alone.
 */
#include "tools/levels/Rating.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Levels {

// The order must match RatingFeatures, as the two are paired by index. The spelling matters too:
// Rate finds weights by name and skips a name the model lacks.
const std::vector<std::string>& RatingFeatureNames() {
    static const std::vector<std::string> names = {
        "mateIn",   "log2LegalMoves", "decoys",      "quietKey", "captureKey",       "kingKey",
        "sacrifice", "knightPromotion", "log2Replies", "pieces", "log2ProverNodes", "engineShallow",
    };
    return names;
}

// Logarithms make each doubling count the same: 32 legal moves give 5, 1024 prover nodes give 10.
// The lower bound of 1, and the 1 added to the replies, keep a zero count at 0 instead of minus
// infinity.
std::vector<double> RatingFeatures(const PuzzleFeatures& f) {
    return {
        static_cast<double>(f.mateIn),
        std::log2(std::max(1, f.legalMoves)),
        static_cast<double>(std::min(f.decoys, 12)),
        f.quietKey ? 1.0 : 0.0,
        f.captureKey && !f.checkKey ? 1.0 : 0.0,
        f.kingKey ? 1.0 : 0.0,
        f.sacrifice ? 1.0 : 0.0,
        f.knightPromotion ? 1.0 : 0.0,
        std::log2(1.0 + f.replies),
        static_cast<double>(f.pieces),
        std::log2(static_cast<double>(std::max<uint64_t>(1, f.proverNodes))),
        static_cast<double>(f.engineShallow),
    };
}

int Rate(const RatingModel& model, const PuzzleFeatures& features) {
    const std::vector<double> x = RatingFeatures(features);
    const std::vector<std::string>& names = RatingFeatureNames();
    double sum = model.intercept;
    for (size_t i = 0; i < names.size(); i++) {
        auto it = model.weights.find(names[i]);
        if (it != model.weights.end()) sum += it->second * x[i];
    }
    return static_cast<int>(std::lround(sum));
}

// One more doubling of the solver's nodes is worth 100 points: strength 7 gives 1200.
double StrengthRatingTarget(int solverStrength) { return 500.0 + 100.0 * solverStrength; }

RatingModel FitRatingModel(const std::vector<PuzzleFeatures>& samples, const std::vector<double>& targets) {
    const std::vector<std::string>& names = RatingFeatureNames();
    const size_t k = names.size() + 1;  // the intercept first
    std::vector<std::vector<double>> a(k, std::vector<double>(k + 1, 0.0));
    for (size_t n = 0; n < samples.size() && n < targets.size(); n++) {
        std::vector<double> x = RatingFeatures(samples[n]);
        x.insert(x.begin(), 1.0);
        for (size_t i = 0; i < k; i++) {
            for (size_t j = 0; j < k; j++) a[i][j] += x[i] * x[j];
            a[i][k] += x[i] * targets[n];
        }
    }
    // Grows with the sample count, as the sums in `a` do, so its relative pull stays the same:
    // 1000 samples give 1. The intercept, row 0, is left out so that the general level of the
    // targets is not pulled towards 0.
    const double ridge = 1e-3 * static_cast<double>(std::max<size_t>(1, samples.size()));
    for (size_t i = 1; i < k; i++) a[i][i] += ridge;
    // Gauss-Jordan elimination with partial pivoting.
    for (size_t col = 0; col < k; col++) {
        size_t pivot = col;
        for (size_t r = col + 1; r < k; r++)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        std::swap(a[col], a[pivot]);
        // Nothing usable is left in this column; `solution` applies the same threshold and gives
        // that unknown 0, as happens to the intercept without samples.
        if (std::fabs(a[col][col]) < 1e-12) continue;
        // Clearing the rows above as well as below leaves one unknown per row, so `solution` needs
        // just a division.
        for (size_t r = 0; r < k; r++) {
            if (r == col) continue;
            const double factor = a[r][col] / a[col][col];
            for (size_t c = col; c <= k; c++) a[r][c] -= factor * a[col][c];
        }
    }
    RatingModel model;
    auto solution = [&](size_t i) { return std::fabs(a[i][i]) < 1e-12 ? 0.0 : a[i][k] / a[i][i]; };
    model.intercept = solution(0);
    for (size_t i = 1; i < k; i++) model.weights[names[i - 1]] = solution(i);
    return model;
}

namespace {
// Zero-based ranks, with ties sharing their mean: 10, 20, 20, 30 give 0, 1.5, 1.5, 3.
std::vector<double> Ranks(const std::vector<double>& values) {
    std::vector<size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return values[x] < values[y]; });
    std::vector<double> ranks(values.size());
    for (size_t i = 0; i < order.size();) {
        size_t j = i;
        while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) j++;
        const double mean = (static_cast<double>(i) + static_cast<double>(j)) / 2.0;
        for (size_t t = i; t <= j; t++) ranks[order[t]] = mean;
        i = j + 1;
    }
    return ranks;
}
}  // namespace

double SpearmanCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
    const size_t n = std::min(a.size(), b.size());
    if (n < 2) return 0;
    std::vector<double> ra = Ranks(std::vector<double>(a.begin(), a.begin() + static_cast<long>(n)));
    std::vector<double> rb = Ranks(std::vector<double>(b.begin(), b.begin() + static_cast<long>(n)));
    const double ma = std::accumulate(ra.begin(), ra.end(), 0.0) / static_cast<double>(n);
    const double mb = std::accumulate(rb.begin(), rb.end(), 0.0) / static_cast<double>(n);
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; i++) {
        sab += (ra[i] - ma) * (rb[i] - mb);
        saa += (ra[i] - ma) * (ra[i] - ma);
        sbb += (rb[i] - mb) * (rb[i] - mb);
    }
    // A series whose values are all equal has no spread in its ranks; 0 is returned instead of
    // dividing by zero.
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

}  // namespace Levels
