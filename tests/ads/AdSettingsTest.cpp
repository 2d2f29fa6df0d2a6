// Reading the ad settings and switches: good documents as written, bad values mended and noted.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "ads/AdSettings.h"
#include "ads/SetPanelByBannerAd.h"

using namespace Torvan;

namespace {

// Substring search: a case names only a telling fragment, such as "swapped", so the rest of a
// note's wording can change without breaking it. An empty list gives false.
bool Noted(const std::vector<std::string>& notes, const std::string& part) {
    for (const auto& n : notes)
        if (n.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(AdSettings, AShippedStyleDocumentIsReadAsWritten) {
    std::vector<std::string> notes;
    const AdSettings s = ReadAdSettingsWrapper(R"({"adSettings":{
        "banners":{"autoloadBanners":true,"transitions":[{"to":"LobbyScreen"}]},
        "inters":{"startOnLoad":true,"chance":50,"firstAd":{"min":60,"max":90},"betweenAds":{"min":90,"max":150},
                  "transitions":[{"to":"LobbyScreen","from":["levelselectionscreen"]}],"ratio":3},
        "Rewarded":{"firstAd":{"min":0,"max":0}}}})",
                                               &notes)
                             .adSettings;
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(notes.empty()) << notes.front();
    EXPECT_TRUE(s.banners.autoloadBanners);
    // ASSERT rather than EXPECT, because the next line indexes the first element and must not run
    // on an empty list.
    ASSERT_EQ(s.banners.transitions.size(), 1u);
    // A transition without "from" is kept as nullopt, which is distinct from a list that is
    // present but empty.
    EXPECT_FALSE(s.banners.transitions[0].from.has_value());
    EXPECT_TRUE(s.inters.startOnLoad);
    EXPECT_EQ(s.inters.chance, 50);
    EXPECT_EQ(s.inters.ratio, 3);
    EXPECT_EQ(s.inters.firstAd->min, 60);
    EXPECT_EQ(s.inters.betweenAds->max, 150);
    ASSERT_EQ(s.inters.transitions.size(), 1u);
    EXPECT_EQ(*s.inters.transitions[0].from, std::vector<std::string>{"levelselectionscreen"});
    // Keys match without regard to case when no exact key is there.
    EXPECT_TRUE(s.rewarded.HasTimer());
    // The section names firstAd alone, so betweenAds stays unset. HasTimer still holds with that
    // one timer, even though its range is 0 to 0.
    EXPECT_FALSE(s.rewarded.betweenAds.has_value());
}

TEST(AdSettings, BadValuesAreMendedOneByOneAndNoted) {
    // One row per bad value: the JSON put in as the "inters" section, a fragment of the expected
    // note, and the values left after mending. Fields a row does not mention are expected at their
    // defaults.
    struct Case {
        const char* name;
        const char* inters;
        const char* note;
        int ratio;
        int firstMin, firstMax;  // -1: no timer
    };
    for (const Case& c : {
             // The rows also show that mending one field leaves its neighbours alone. In the
             // reversed timer, 40 and 10 are read as 10 to 40 while ratio stays 2; in the last row
             // a bad startOnLoad does not cost the valid ratio of 2.
             Case{"ratio zero", R"({"ratio":0})", "ratio is 0", 1, -1, -1},
             Case{"ratio negative", R"({"ratio":-4})", "ratio is -4", 1, -1, -1},
             Case{"ratio of the wrong type", R"({"ratio":"two"})", "wrong type", 1, -1, -1},
             Case{"reversed timer", R"({"ratio":2,"firstAd":{"min":40,"max":10}})", "swapped", 2, 10, 40},
             Case{"negative bound", R"({"firstAd":{"min":-5,"max":20}})", "negative", 1, 0, 20},
             Case{"timer not an object", R"({"firstAd":30})", "not a timer", 1, -1, -1},
             Case{"endless wait", R"({"firstAd":{"min":10,"max":99999999}})", "longer than a day", 1, 10,
                  kMaxTimerSeconds},
             Case{"bool of the wrong type", R"({"startOnLoad":"yes","ratio":2})", "wrong type", 2, -1, -1},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> notes;
        const AdSettings s =
            ReadAdSettingsWrapper(std::string(R"({"adSettings":{"inters":)") + c.inters + "}}", &notes)
                .adSettings;
        EXPECT_TRUE(Noted(notes, c.note)) << (notes.empty() ? "no note" : notes.front());
        EXPECT_EQ(s.inters.ratio, c.ratio);
        // False in each row: seven leave the switch out, and the string "yes" is not converted to
        // true.
        EXPECT_FALSE(s.inters.startOnLoad);
        // A negative firstMin can serve as the "no timer" mark because a negative bound is mended
        // to 0 and so is not an expected minimum.
        if (c.firstMin < 0) {
            EXPECT_FALSE(s.inters.firstAd.has_value());
        } else {
            ASSERT_TRUE(s.inters.firstAd.has_value());
            EXPECT_EQ(s.inters.firstAd->min, c.firstMin);
            EXPECT_EQ(s.inters.firstAd->max, c.firstMax);
        }
    }
}

TEST(AdSettings, UnreadableDocumentsAndSectionsGiveTheDefaults) {
    // The texts fail at successive depths: not JSON at all, JSON whose root is an array,
    // adSettings of the wrong type, then one section of the wrong type. Each must leave a note and
    // the defaults.
    for (const char* text :
         {"", "<html>", "[1,2]", R"({"adSettings":"off"})", R"({"adSettings":{"inters":[1]}})"}) {
        SCOPED_TRACE(text);
        std::vector<std::string> notes;
        const AdSettings s = ReadAdSettingsWrapper(text, &notes).adSettings;
        EXPECT_FALSE(notes.empty());
        EXPECT_EQ(s.inters.ratio, 1);
        EXPECT_FALSE(s.inters.HasTimer());
        EXPECT_TRUE(s.inters.transitions.empty());
    }
    // No adSettings at all is no fault: the defaults, silently.
    std::vector<std::string> notes;
    EXPECT_EQ(ReadAdSettingsWrapper("{}", &notes).adSettings.inters.ratio, 1);
    EXPECT_TRUE(notes.empty());

    // The switches are read one by one: the good showInters survives beside a bad showBanners,
    // which falls back to false, as does the absent showRewarded.
    const AdConfigs configs = ReadAdConfigs(R"({"showInters":true,"showBanners":"yes"})", &notes);
    EXPECT_TRUE(configs.showInters);
    EXPECT_FALSE(configs.showBanners);
    EXPECT_FALSE(configs.showRewarded);
}

TEST(AdSettings, TransitionListsDropBadEntriesAndStopAtTheirLimit) {
    std::string list;
    // Builds {"to":"Screen0"},{"to":"Screen1"} and so on, with a comma before each entry but the
    // first. The count has to stay above kMaxTransitions, or the limit is not reached.
    for (int i = 0; i < 5000; ++i)
        list += std::string(i ? "," : "") + R"({"to":"Screen)" + std::to_string(i) + "\"}";
    std::vector<std::string> notes;
    AdSettings s =
        ReadAdSettingsWrapper(R"({"adSettings":{"banners":{"transitions":[)" + list + "]}}}", &notes)
            .adSettings;
    EXPECT_EQ(s.banners.transitions.size(), kMaxTransitions);
    EXPECT_TRUE(Noted(notes, "the rest are left out"));

    // Cleared so that the exact count below covers the second document alone.
    notes.clear();
    s = ReadAdSettingsWrapper(
            R"({"adSettings":{"inters":{"transitions":[{"from":["a"]},{"to":7},{"to":"A","from":"b"},{"to":"B"}]}}})",
            &notes)
            .adSettings;
    ASSERT_EQ(s.inters.transitions.size(), 1u);
    EXPECT_EQ(s.inters.transitions[0].to, "B");
    // One note for each dropped entry: "to" missing, "to" a number, and "from" a string instead of
    // a list. The valid entry after them is still read.
    EXPECT_EQ(notes.size(), 3u);
}

TEST(AdSettings, TransitionMatching) {
    // The callers pass lower-case names. "LobbyScreen" as a target still matches "lobbyscreen",
    // but a "from" name is compared as written. Both a missing "from" and an empty "from" list
    // accept any origin.
    const std::vector<Transition> list = {
        {"NextLevelPopup", std::nullopt},
        {"LobbyScreen", std::vector<std::string>{"gameplayscreen"}},
        {"LevelSelectionScreen", std::vector<std::string>{"GameplayScreen"}},  // capitals: never matches
        {"RulesScreen", std::vector<std::string>{}},
    };
    struct Case {
        const char* from;
        const char* to;
        bool match;
    };
    for (const Case& c :
         {Case{"gameplayscreen", "nextlevelpopup", true}, Case{"", "nextlevelpopup", true},
          Case{"gameplayscreen", "lobbyscreen", true}, Case{"settingsscreen", "lobbyscreen", false},
          Case{"gameplayscreen", "levelselectionscreen", false}, Case{"anything", "rulesscreen", true},
          Case{"gameplayscreen", "unknownscreen", false}}) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(TransitionsMatch(list, c.from, c.to), c.match);
    }
    // With no transitions configured, nothing matches.
    EXPECT_FALSE(TransitionsMatch({}, "a", "b"));
}

TEST(AdSettings, TimerDrawsWholeSecondsFromMinToBelowMax) {
    // The fixed seed repeats the same engine sequence on each run. With 2000 draws over ten
    // possible values, each value is all but certain to turn up.
    std::mt19937 random(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) seen.insert(Timer{10, 20}.Draw(random));
    EXPECT_EQ(*seen.begin(), 10);
    // The upper bound is exclusive: Timer{10, 20} yields 10 to 19, which makes the ten distinct
    // values checked next.
    EXPECT_EQ(*seen.rbegin(), 19);
    EXPECT_EQ(seen.size(), 10u);
    // Equal bounds leave no value below max, so the draw must give min itself.
    EXPECT_EQ((Timer{30, 30}.Draw(random)), 30);
}

TEST(AdSettings, TheBannerStripIsFiftyOrNinetyDpTall) {
    // At 320 dots per inch one dp is 2 pixels, so 90 dp gives 180, and the equal last two
    // arguments leave it unscaled. The next call takes 50 dp, 100 pixels, and scales it by
    // 1920/960 to 200.
    EXPECT_FLOAT_EQ(SetPanelByBannerAd::BannerHeight(320, false, 2000, 2000), 180);
    EXPECT_FLOAT_EQ(SetPanelByBannerAd::BannerHeight(320, true, 1920, 960), 200);
    // A zero last argument, the divisor of that scale, must give a height of 0 and not an infinite
    // one.
    EXPECT_FLOAT_EQ(SetPanelByBannerAd::BannerHeight(320, true, 1920, 0), 0);
}
