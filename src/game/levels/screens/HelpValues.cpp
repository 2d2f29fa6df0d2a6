/*
 * Turns the "help" JSON section into a HelpValues. Plain texts are read key by key over the
 * defaults, while the how-to-play list is checked as a unit and replaces the default list only
 * when each entry is usable.
 */
#include "game/levels/screens/HelpValues.h"

#include "runtime/Log.h"
#include "runtime/Resources.h"

namespace Chess::Game {

namespace {

// Fixes the section name used in warnings, so the calls below give only the key and the target.
template <typename T>
void Read(const nlohmann::json& section, const char* key, T& out) {
    Runtime::ReadValueOrWarn(section, key, out, "screens.help");
}

}  // namespace

HelpValues ReadHelpValues(const nlohmann::json& section) {
    HelpValues h;
    // A section that is not an object yields the defaults, with nothing logged.
    if (!section.is_object()) return h;
    Read(section, "soundLabel", h.soundLabel);
    Read(section, "musicLabel", h.musicLabel);
    Read(section, "onLabel", h.onLabel);
    Read(section, "offLabel", h.offLabel);
    Read(section, "howToPlayLabel", h.howToPlayLabel);
    Read(section, "howToPlayTitle", h.howToPlayTitle);
    if (auto it = section.find("howToPlay"); it != section.end()) {
        std::vector<HowToPlayScreen::Section> sections;
        bool ok = it->is_array();
        for (const auto& entry : ok ? *it : nlohmann::json::array()) {
            // Both start empty for each entry, so an entry that is not an object and one that
            // lacks a key are caught by the same test below.
            std::optional<std::string> heading, body;
            if (entry.is_object()) {
                if (auto found = entry.find("heading"); found != entry.end())
                    heading = Runtime::ReadValue<std::string>(*found);
                if (auto found = entry.find("body"); found != entry.end())
                    body = Runtime::ReadValue<std::string>(*found);
            }
            if (!heading || !body) {
                ok = false;
                break;
            }
            sections.push_back({*heading, *body});
        }
        // One bad entry or an empty list keeps the default sections and logs a single warning.
        if (ok && !sections.empty()) {
            h.howToPlay = std::move(sections);
        } else {
            Runtime::LogWarning("screens.help: \"howToPlay\" is not a list of {\"heading\", \"body\"} texts");
        }
    }
    Read(section, "feedbackTitle", h.feedbackTitle);
    Read(section, "feedbackHint", h.feedbackHint);
    Read(section, "feedbackPlaceholder", h.feedbackPlaceholder);
    UserReportingScreen::Texts& f = h.feedback;
    Read(section, "feedbackEmpty", f.emptyText);
    Read(section, "feedbackTooLong", f.tooLongText);
    Read(section, "feedbackUnreadable", f.unreadableText);
    Read(section, "feedbackSending", f.sendingText);
    Read(section, "feedbackSent", f.sentText);
    Read(section, "feedbackFailed", f.failedText);
    Read(section, "feedbackSendLabel", f.sendLabel);
    Read(section, "feedbackSendingLabel", f.sendingLabel);
    return h;
}

}  // namespace Chess::Game
