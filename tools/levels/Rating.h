#pragma once
// A level's difficulty rating: a weighted sum of measurable features of the puzzle (see
// RatingFeatures), on a scale where R means that a simulated solver needs about 2^((R-500)/100)
// nodes of calculation a move to win the level (SolverStrength). The weights are fitted by
// least squares to that strength over the generator's candidates, and recorded in the pack so
// the rating can be recomputed from the position alone.
#include "tools/levels/Puzzle.h"

#include <map>
#include <string>
#include <vector>

namespace Levels {

struct RatingModel {
    double intercept = 0;
    std::map<std::string, double> weights;  // by feature name; a missing name weighs 0
};

// The feature names, in a fixed order.
const std::vector<std::string>& RatingFeatureNames();

// The feature values of a puzzle, in the order of RatingFeatureNames().
std::vector<double> RatingFeatures(const PuzzleFeatures& features);

int Rate(const RatingModel& model, const PuzzleFeatures& features);

// A solver strength on the rating scale: 500 + 100 * strength.
double StrengthRatingTarget(int solverStrength);

// Least squares (with a small ridge term, so correlated features stay tame) of `targets` on the
// features of `samples`.
RatingModel FitRatingModel(const std::vector<PuzzleFeatures>& samples, const std::vector<double>& targets);

// Spearman's rank correlation (ties share their mean rank); 0 for fewer than two values.
double SpearmanCorrelation(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace Levels
