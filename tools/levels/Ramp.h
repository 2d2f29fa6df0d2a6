#pragma once
// The pack's order and variety rules: a few mate-in-one levels to teach the rules, then a
// ramp that follows the rating with local swaps for variety (no long run of one mate length
// or one theme), and no two levels so alike that one is a near-copy of the other.
#include <array>
#include <map>
#include <string>
#include <vector>

namespace Levels {

struct RampRules {
    int teaching = 4;      // the first levels, all mate in one; they alone may have two keys
    int teachingKeys = 2;  // most keys of a teaching level (every other level has exactly one)
    int maxRun = 4;        // most consecutive levels of one mate length, or sharing one theme
    int window = 40;       // most places a level stands from its place in rating order
    int bin = 50;          // levels per bin; each bin's mean rating is above the one before
    int minDistance = 8;   // near-copy distance every two levels keep at least
};

struct RampLevel {
    int mateIn = 0;
    int rating = 0;
    int keys = 1;
    std::vector<std::string> themes;
    std::string fen;  // breaks rating ties, so the order is fixed
};

// A position as the near-copy rule sees it: what stands on each square, and its material.
struct Placement {
    std::array<char, 64> squares{};  // FEN letters, 0 for empty
    std::string material;            // its letters sorted: the same men give the same text
};
Placement PlacementOf(const std::string& fen);

// How alike two positions look: the number of squares whose contents differ, the smaller of
// the positions as they stand and with one mirrored left to right; with the same men, also
// with one shifted by up to two files and ranks (men shifted off the board count as different).
int NearCopyDistance(const Placement& a, const Placement& b);

struct NearCopyPair {
    int first = 0, second = 0;  // 0-based indexes into the list
    int distance = 0;
};

// Every pair closer than `minDistance`, and for each position its distance to the nearest other.
struct NearCopyReport {
    std::vector<NearCopyPair> tooClose;
    std::vector<int> nearest;
};
NearCopyReport FindNearCopies(const std::vector<Placement>& placements, int minDistance);

// The ramp: indexes into `levels`, teaching levels first (the easiest mate-in-one levels with
// at most `teachingKeys` keys), then the rest by rating, each taken as soon as the run rules
// allow. Levels that cannot be placed without breaking a rule are left out (`left` gets them).
std::vector<int> OrderRamp(const std::vector<RampLevel>& levels, const RampRules& rules, std::vector<int>* left = nullptr);

// Every way `ordered` (in play order) breaks the rules, as readable lines ("" entries never).
std::vector<std::string> CheckRamp(const std::vector<RampLevel>& ordered, const RampRules& rules);

}  // namespace Levels
