#pragma once
// The ad settings of the game settings document ("adSettings") and the ad switches of the game
// configuration. Both are read leniently, field by field: a value of the wrong type keeps its
// default, a reversed or negative timer and a ratio below 1 are mended, and an overlong
// transition list is cut; each such choice is noted (and logged by the caller), so one bad
// value never turns all ads off or freezes the pacing.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Torvan {

struct Timer {
    int min = 0;
    int max = 0;
    // A whole number of seconds from min (inclusive) to max (exclusive); min when they are equal.
    int Draw(std::mt19937& random) const;
};

struct Transition {
    std::string to;
    // Absent or empty: any origin. Entries are compared with the lower-cased origin as written.
    std::optional<std::vector<std::string>> from;
};

struct AdTypeSettings {
    bool startOnLoad = false;
    int chance = 100;
    std::optional<Timer> firstAd;
    std::optional<Timer> betweenAds;
    std::vector<Transition> transitions;

    bool HasTimer() const { return firstAd.has_value() || betweenAds.has_value(); }
    // The wait before the first ad (the wait between ads when there is no first one).
    const Timer& FirstOrBetween() const { return firstAd ? *firstAd : *betweenAds; }
    // The wait between ads (the first one when there is none between).
    const Timer& BetweenOrFirst() const { return betweenAds ? *betweenAds : *firstAd; }
};

struct Inters : AdTypeSettings {
    int ratio = 1;
};

struct Rewarded : AdTypeSettings {};

struct Banners {
    bool autoloadBanners = false;
    std::vector<Transition> transitions;
};

struct AdSettings {
    Banners banners;
    Inters inters;
    Rewarded rewarded;
};

struct AdSettingsWrapper {
    AdSettings adSettings;
};

struct AdConfigs {
    bool showInters = false;
    bool showBanners = false;
    bool showRewarded = false;
};

// The longest timer wait and transition list that are taken as they are.
inline constexpr int kMaxTimerSeconds = 24 * 60 * 60;
inline constexpr std::size_t kMaxTransitions = 64;

// The game settings text read for its "adSettings"; `notes` gets one line per mended value.
// Text that is not a JSON object gives the defaults (and a note).
AdSettingsWrapper ReadAdSettingsWrapper(const std::string& text, std::vector<std::string>* notes = nullptr);
AdSettings ReadAdSettings(const nlohmann::json& node, std::vector<std::string>* notes = nullptr);
AdConfigs ReadAdConfigs(const std::string& text, std::vector<std::string>* notes = nullptr);

// A transition list matches (from, to) when some entry's `to`, lower-cased, equals `to`, and it
// has no or an empty `from` list or one holding `from` exactly. Both are already lower case.
bool TransitionsMatch(const std::vector<Transition>& transitions, const std::string& from,
                      const std::string& to);

std::string ToLower(std::string text);

}  // namespace Torvan
