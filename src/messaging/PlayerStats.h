#pragma once
// The player's statistics for the message rules, when statistics are switched on
// (PackageDefines::UseStats): counted from the analytics events the game records and kept in
// local storage ("stat_" + name). Lifetime names: "levelsWon" (a win credited), "withdrawals" (a
// cash-out paid), "adsWatched" (a rewarded or interstitial ad watched). Per-run names carry the
// prefix "session_" and start from zero at every start: "session_levelsWon".
#include <string>

namespace Torvan::Messaging {

class PlayerStats {
public:
    static inline const std::string SessionPrefix = "session_";

    // Provides TorvanCommon's statistics queries, starts counting and reports the statistics as
    // set. Does nothing while statistics are switched off, or when already started.
    static void Start();
    // Adds to a statistic (and to its per-run twin for the counted names), raising
    // OnStatValueIncreased for each.
    static void Increase(const std::string& prop, float by = 1);
    static float Value(const std::string& prop);
    static void ResetForTests();
};

}  // namespace Torvan::Messaging
