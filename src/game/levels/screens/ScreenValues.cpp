/*
 * Turns a JSON section into the values the level screens are built from. Reading starts from a
 * default-constructed ScreenValues and overwrites one field per key, so a partial section gives a
 * complete result. LoadScreenValues finds the section in the resources and hands it to
 * ReadScreenValues, which works only on its argument and can be given any JSON. The theme is not
 * read here and keeps its default.
 */
#include "game/levels/screens/ScreenValues.h"

#include "platform/Platform.h"
#include "runtime/Log.h"
#include "runtime/Resources.h"

namespace Chess::Game {

namespace {

using Runtime::Color;

// Scene values into `out`: kept, with a warning, when present but not readable.
template <typename T>
void Read(const nlohmann::json& section, const char* key, T& out) {
    // Keys of the nested objects come through here too, so they carry the same "screens" tag as
    // the top-level ones.
    Runtime::ReadValueOrWarn(section, key, out, "screens");
}

}  // namespace

ScreenValues ReadScreenValues(const nlohmann::json& section) {
    ScreenValues v;
    // An array, string or null has no keys to look up, so it gives the defaults.
    if (!section.is_object()) return v;
    Read(section, "title", v.title);
    Read(section, "subtitle", v.subtitle);
    Read(section, "playLabel", v.playLabel);
    Read(section, "settingsLabel", v.settingsLabel);
    Read(section, "moreGamesLabel", v.moreGamesLabel);
    Read(section, "homeLabel", v.homeLabel);
    Read(section, "levelsLabel", v.levelsLabel);
    Read(section, "restartLabel", v.restartLabel);
    Read(section, "undoLabel", v.undoLabel);
    Read(section, "retryLabel", v.retryLabel);
    Read(section, "closeLabel", v.closeLabel);
    Read(section, "levelsTitle", v.levelsTitle);
    Read(section, "noLevelsText", v.noLevelsText);
    Read(section, "settingsTitle", v.settingsTitle);
    Read(section, "uidLabel", v.uidLabel);
    Read(section, "versionLabel", v.versionLabel);
    Read(section, "feedbackLabel", v.feedbackLabel);
    Read(section, "winSubtitle", v.winSubtitle);
    Read(section, "winEarnedFormat", v.winEarnedFormat);
    Read(section, "winCooldownFormat", v.winCooldownFormat);
    Read(section, "winCooldownOverText", v.winCooldownOverText);
    Read(section, "winningTexts", v.winningTexts);
    Read(section, "loseHint", v.loseHint);
    Read(section, "loadingText", v.loadingText);
    Read(section, "retryingText", v.retryingText);
    Read(section, "loadingPopupText", v.loadingPopupText);
    Read(section, "mustUpdateTitle", v.mustUpdateTitle);
    Read(section, "mustUpdateBody", v.mustUpdateBody);
    Read(section, "updateLabel", v.updateLabel);
    Read(section, "offlineTitle", v.offlineTitle);
    Read(section, "offlineBody", v.offlineBody);
    // Must be read before the per-store links below: this is the fallback, and an entry for the
    // current store front overwrites it.
    Read(section, "moreGamesLink", v.moreGamesLink);
    // The link of the store this build is offered in: a phone's store page is no use on the
    // desktop, which gets a web page.
    if (auto links = section.find("moreGamesLinks"); links != section.end() && links->is_object())
        Read(*links, Platform::StoreFront(), v.moreGamesLink);
    if (auto it = section.find("levelButton"); it != section.end() && it->is_object()) {
        const nlohmann::json& lb = *it;
        Read(lb, "unlockedBackground", v.levelButton.unlockedBackground);
        Read(lb, "currentBackground", v.levelButton.currentBackground);
        Read(lb, "lockedBackground", v.levelButton.lockedBackground);
        Read(lb, "unlockedTextColor", v.levelButton.unlockedTextColor);
        Read(lb, "currentTextColor", v.levelButton.currentTextColor);
        Read(lb, "lockedTextColor", v.levelButton.lockedTextColor);
        Read(lb, "columns", v.levelColumns);
        Read(lb, "cell", v.levelCell);
        Read(lb, "spacing", v.levelSpacing);
    }
    // Keeps at least one column whatever the scene holds: 0 or -3 becomes 1, while the default 5
    // passes unchanged. There is no upper limit, and cell and spacing are taken as read.
    if (v.levelColumns < 1) v.levelColumns = 1;
    // Unlike levelButton, the value is passed on whatever its JSON type; without the key, help
    // keeps its defaults.
    if (auto it = section.find("help"); it != section.end()) v.help = ReadHelpValues(*it);
    return v;
}

ScreenValues LoadScreenValues() {
    const nlohmann::json* section = Runtime::Resources::Find("screens");
    // Find gives null when there is no section; the empty object then yields the defaults.
    return ReadScreenValues(section ? *section : nlohmann::json::object());
}

}  // namespace Chess::Game
