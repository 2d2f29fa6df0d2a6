/*
 * Turns the JSON text of the ad settings and ad switches into typed settings, and answers whether
 * a screen transition is one that the settings name. The entry points parse the text, walk down
 * its sections and hand single values to small readers that share one policy: a missing or null
 * value is skipped silently, while an unusable one is dropped or corrected and described in an
 * optional list of notes. Reading therefore goes on past a bad value, and the caller gets a usable
 * result. The timer draw and the transition match then work on the values read.
 */
#include "ads/AdSettings.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "rules/KeyLookup.h"
#include "runtime/Resources.h"

namespace Torvan {

namespace {

using Json = nlohmann::json;
using Notes = std::vector<std::string>;

// A null list means the caller wants no messages; the values are corrected or dropped just the
// same.
void Note(Notes* notes, std::string text) {
    if (notes) notes->push_back(std::move(text));
}

// Keys match exactly first, then without regard to case.
const Json* Find(const Json& object, const std::string& key) { return Common::FindKey(object, key); }

// Leaves out untouched unless the value converts, so the caller must have put the default there
// first. The path only serves the message and has to end with its dot: "adSettings.inters." and
// "ratio" give "adSettings.inters.ratio".
template <typename T>
void Read(const Json& object, const std::string& key, T& out, const std::string& path, Notes* notes) {
    const Json* node = Find(object, key);
    if (!node || node->is_null()) return;
    if (auto value = Runtime::ReadValue<T>(*node)) {
        out = std::move(*value);
    } else {
        Note(notes, path + key + " has the wrong type (" + node->type_name() + "); the default is kept");
    }
}

// Gives no timer when the key is missing, null or not an object. A timer that is returned
// satisfies 0 <= min <= max <= kMaxTimerSeconds, and a bound that is missing or of the wrong type
// keeps the default of Timer.
std::optional<Timer> ReadTimer(const Json& object, const std::string& key, const std::string& path,
                               Notes* notes) {
    const Json* node = Find(object, key);
    if (!node || node->is_null()) return std::nullopt;
    const std::string where = path + key;
    if (!node->is_object()) {
        Note(notes, where + " is not a timer; it is left out");
        return std::nullopt;
    }
    Timer timer;
    Read(*node, "min", timer.min, where + ".", notes);
    Read(*node, "max", timer.max, where + ".", notes);
    if (timer.min < 0 || timer.max < 0) {
        Note(notes, where + " has a negative bound; it is taken as 0");
        timer.min = std::max(timer.min, 0);
        timer.max = std::max(timer.max, 0);
    }
    if (timer.min > kMaxTimerSeconds || timer.max > kMaxTimerSeconds) {
        Note(notes, where + " waits longer than a day; it is cut to a day");
        timer.min = std::min(timer.min, kMaxTimerSeconds);
        timer.max = std::min(timer.max, kMaxTimerSeconds);
    }
    // The swap comes after both clamps because they can change the order: min 10 with max -5
    // becomes 10 and 0 above, then 0 and 10 here.
    if (timer.min > timer.max) {
        Note(notes, where + " has min above max; the bounds are swapped");
        std::swap(timer.min, timer.max);
    }
    return timer;
}

std::vector<Transition> ReadTransitions(const Json& object, const std::string& path, Notes* notes) {
    std::vector<Transition> out;
    const Json* node = Find(object, "transitions");
    if (!node || node->is_null()) return out;
    const std::string where = path + "transitions";
    if (!node->is_array()) {
        Note(notes, where + " is not a list; no transitions are used");
        return out;
    }
    for (const Json& item : *node) {
        // Counts the entries accepted so far, so rejected ones don't use up the limit. A list with
        // exactly kMaxTransitions good entries ends without this note.
        if (out.size() == kMaxTransitions) {
            Note(notes, where + " holds more than " + std::to_string(kMaxTransitions) +
                            " entries; the rest are left out");
            break;
        }
        const Json* to = Find(item, "to");
        if (!to || !to->is_string() || to->get_ref<const std::string&>().empty()) {
            Note(notes, where + " has an entry without a \"to\" text; it is left out");
            continue;
        }
        Transition transition;
        transition.to = to->get<std::string>();
        if (const Json* from = Find(item, "from"); from && !from->is_null()) {
            if (auto list = Runtime::ReadValue<std::vector<std::string>>(*from)) {
                transition.from = std::move(*list);
            } else {
                // The whole entry goes, because keeping it with from unset would make it match
                // every origin.
                Note(notes, where + " has a \"from\" that is not a list of texts; the entry is left out");
                continue;
            }
        }
        out.push_back(std::move(transition));
    }
    return out;
}

// Unlike the two plain values, the timers and the transitions are assigned outright, so a missing
// or unusable one replaces whatever out held.
void ReadType(const Json& node, AdTypeSettings& out, const std::string& path, Notes* notes) {
    Read(node, "startOnLoad", out.startOnLoad, path, notes);
    Read(node, "chance", out.chance, path, notes);
    out.firstAd = ReadTimer(node, "firstAd", path, notes);
    out.betweenAds = ReadTimer(node, "betweenAds", path, notes);
    out.transitions = ReadTransitions(node, path, notes);
}

const Json* Section(const Json& node, const std::string& key, const std::string& path, Notes* notes) {
    const Json* section = Find(node, key);
    if (!section || section->is_null()) return nullptr;
    if (!section->is_object()) {
        Note(notes, path + key + " is not an object; its defaults apply");
        return nullptr;
    }
    return section;
}

// The false argument turns off parse exceptions; broken or empty text comes back as a discarded
// value instead. The empty object returned then makes each later lookup find nothing, which leaves
// the defaults.
Json ParseObject(const std::string& text, const char* what, Notes* notes) {
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Note(notes, std::string(what) + " is not a JSON object; the defaults apply");
        return Json::object();
    }
    return doc;
}

}  // namespace

std::string ToLower(std::string text) {
    // Works byte by byte. The unsigned char matters because std::tolower is undefined for negative
    // values, which a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The upper bound is exclusive: min 5 and max 8 give 5, 6 or 7. Equal bounds return min without
// using the generator, and the early return also keeps max - 1 from falling below min, which the
// distribution doesn't allow.
int Timer::Draw(std::mt19937& random) const {
    if (max <= min) return min;
    return std::uniform_int_distribution<int>(min, max - 1)(random);
}

AdSettings ReadAdSettings(const Json& node, Notes* notes) {
    AdSettings settings;
    if (const Json* banners = Section(node, "banners", "adSettings.", notes)) {
        Read(*banners, "autoloadBanners", settings.banners.autoloadBanners, "adSettings.banners.", notes);
        settings.banners.transitions = ReadTransitions(*banners, "adSettings.banners.", notes);
    }
    if (const Json* inters = Section(node, "inters", "adSettings.", notes)) {
        ReadType(*inters, settings.inters, "adSettings.inters.", notes);
        Read(*inters, "ratio", settings.inters.ratio, "adSettings.inters.", notes);
        // Checked after the read, so a ratio of 0 or -3 from the settings becomes 1.
        if (settings.inters.ratio < 1) {
            Note(notes, "adSettings.inters.ratio is " + std::to_string(settings.inters.ratio) +
                            "; it is taken as 1 (every level start)");
            settings.inters.ratio = 1;
        }
    }
    if (const Json* rewarded = Section(node, "rewarded", "adSettings.", notes))
        ReadType(*rewarded, settings.rewarded, "adSettings.rewarded.", notes);
    return settings;
}

AdSettingsWrapper ReadAdSettingsWrapper(const std::string& text, Notes* notes) {
    AdSettingsWrapper wrapper;
    const Json doc = ParseObject(text, "The game settings", notes);
    // The empty path makes a message name the key alone, as this section sits at the top of the
    // document.
    if (const Json* section = Section(doc, "adSettings", "", notes))
        wrapper.adSettings = ReadAdSettings(*section, notes);
    return wrapper;
}

AdConfigs ReadAdConfigs(const std::string& text, Notes* notes) {
    AdConfigs configs;
    const Json doc = ParseObject(text, "The game configuration", notes);
    Read(doc, "showInters", configs.showInters, "", notes);
    Read(doc, "showBanners", configs.showBanners, "", notes);
    Read(doc, "showRewarded", configs.showRewarded, "", notes);
    return configs;
}

// The first entry that fits decides. The caller must pass to in lower case, since only the
// setting's side is lowered here; from is compared exactly as given.
bool TransitionsMatch(const std::vector<Transition>& transitions, const std::string& from,
                      const std::string& to) {
    for (const Transition& transition : transitions) {
        if (ToLower(transition.to) != to) continue;
        // Both a missing list and an empty one mean any origin.
        if (!transition.from || transition.from->empty()) return true;
        if (std::find(transition.from->begin(), transition.from->end(), from) != transition.from->end())
            return true;
    }
    return false;
}

}  // namespace Torvan
