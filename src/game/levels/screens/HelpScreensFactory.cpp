/*
 * Builds, in code, the sound and music switches of the settings screen, the how-to-play page and
 * the feedback form, and reads their texts from a JSON section. ReadHelpValues starts from the
 * defaults in HelpValues and overlays what the section supplies; the builders then take the texts
 * from values.help. Their objects are made through Parts, which pairs the scene with the screen
 * values so that the pieces share one font and palette. Each page is assembled first and gets its
 * screen component last, because that component's constructor takes the finished pieces. Buttons
 * name the screen they open or leave by its type.
 */
#include "game/levels/screens/HelpScreensFactory.h"

#include "game/levels/screens/LevelScreensFactory.h"
#include "game/levels/screens/SettingSwitch.h"
#include "game/match/Sound.h"
#include "runtime/Log.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/NavigateScreens.h"

namespace Chess::Game {

namespace {

using Runtime::Color;
using Runtime::GameObject;
using Runtime::Scene;
using Runtime::Vec2;
using Nav = Torvan::Screens::NavigateScreens::Navigation;

// Overlays one key on a default. A missing key is silent, while a value of the wrong type is
// logged; in both cases `out` keeps what it held, because get throws before the assignment
// happens. With {"soundLabel": 5} the label therefore stays "Sound" and a warning names the key.
template <typename T>
void Read(const nlohmann::json& section, const char* key, T& out) {
    auto it = section.find(key);
    if (it == section.end()) return;
    try {
        out = it->get<T>();
    } catch (const std::exception&) {
        Runtime::LogWarning(std::string("screens.help: value \"") + key + "\" has the wrong type");
    }
}

// A short-lived helper for one builder call. It holds references to the scene and the values, so
// it must not outlive either, and callbacks that run later must not capture it.
struct Parts {
    Scene& scene;
    const ScreenValues& v;

    // Anchors are fractions of the parent, and y grows upwards: the how-to-play title at y 620
    // stands above its card at y -40. The position is counted from the anchors, so with both at
    // 0.5 it is an offset from the parent's centre.
    GameObject* Node(GameObject* parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 position,
                     Vec2 size, Vec2 pivot = {0.5f, 0.5f}) const {
        GameObject* object = scene.CreateObject(name, parent);
        auto* rect = object->AddComponent<Runtime::UiRect>();
        rect->SetAnchors(anchorMin, anchorMax);
        rect->pivot = pivot;
        rect->size = size;
        rect->SetAnchoredPosition(position);
        return object;
    }
    GameObject* Centered(GameObject* parent, const std::string& name, Vec2 position, Vec2 size) const {
        return Node(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
    }
    GameObject* Stretched(GameObject* parent, const std::string& name, float inset = 0) const {
        GameObject* object = scene.CreateObject(name, parent);
        object->AddComponent<Runtime::UiRect>()->Stretch(inset);
        return object;
    }
    Runtime::Image* Fill(GameObject* object, Color colour, const std::string& sprite = {}) const {
        auto* image = object->AddComponent<Runtime::Image>(sprite);
        image->SetColor(colour);
        return image;
    }
    // Both label helpers end here, so a font set in the values reaches all texts of these screens.
    // An empty font name leaves the text component's own font in place.
    Runtime::Text* Style(Runtime::Text* label, float fontSize, Color colour, bool bold) const {
        label->SetFontSize(fontSize);
        label->SetColor(colour);
        label->SetBold(bold);
        if (!v.font.empty()) label->SetFont(v.font);
        return label;
    }
    Runtime::Text* Label(GameObject* parent, const std::string& name, const std::string& text, float fontSize,
                         Color colour, bool bold, Vec2 position, Vec2 size) const {
        return Style(Centered(parent, name, position, size)->AddComponent<Runtime::Text>(text), fontSize, colour,
                     bold);
    }
    Runtime::Text* FillLabel(GameObject* parent, const std::string& name, const std::string& text,
                             float fontSize, Color colour, bool bold, float inset = 0) const {
        return Style(Stretched(parent, name, inset)->AddComponent<Runtime::Text>(text), fontSize, colour, bold);
    }
    // The image and the button component sit on the same object, which lets callers fetch either
    // with GetComponent later. The caption is a child stretched over the whole button. Pass
    // `labelOut` when the caption has to change at run time, as the switches and the send button
    // do.
    GameObject* Button(GameObject* parent, const std::string& name, const std::string& label, Vec2 position,
                       Vec2 size, Color colour, float fontSize, Runtime::Text** labelOut = nullptr) const {
        GameObject* object = Centered(parent, name, position, size);
        Fill(object, colour, "button");
        object->AddComponent<Runtime::Button>();
        Runtime::Text* text = FillLabel(object, "Label", label, fontSize, v.text, true);
        if (labelOut) *labelOut = text;
        return object;
    }
    // A full screen over the canvas with an opaque background, inactive until shown.
    GameObject* Screen(GameObject* parent, const std::string& name) const {
        GameObject* object = Stretched(parent, name);
        Fill(object, v.background);
        object->SetActive(false);
        return object;
    }
};

// One row of the settings' switch card: the name on the left, the switch on the right.
void SwitchRow(const Parts& p, GameObject* card, const std::string& name, const std::string& label, float y,
               std::function<bool()> read, std::function<void(bool)> write) {
    // Positions are offsets from the centre of a card 900 wide, which spans -450 to 450. The name
    // covers x -410 to 70 and the switch 180 to 400, so the two do not touch.
    const HelpValues& h = p.v.help;
    Runtime::Text* title = p.Label(card, name + " Label", label, 48, p.v.text, true, {-170, y}, {480, 90});
    title->SetAlignment(Runtime::TextAlign::MiddleLeft);
    Runtime::Text* state = nullptr;
    // The caption and colour given here are those of the "on" state. SettingSwitch receives the
    // caption, the image and both looks, along with the functions that read and write the setting.
    GameObject* button = p.Button(card, name + " Switch", h.onLabel, {290, y}, {220, 96}, p.v.accent, 42, &state);
    SettingSwitch::Look look{h.onLabel, h.offLabel, p.v.accent, p.v.secondary};
    auto* toggle =
        button->AddComponent<SettingSwitch>(button->GetComponent<Runtime::Button>(), state,
                                            button->GetComponent<Runtime::Image>(), std::move(read), std::move(write),
                                            look);
    // The click handler keeps a Ref and looks the switch up on each press, so a press after the
    // component has gone does nothing.
    Runtime::Ref<SettingSwitch> ref(toggle);
    button->GetComponent<Runtime::Button>()->onClick.Add([ref] {
        if (auto* s = ref.Get()) s->Toggle();
    });
}

}  // namespace

HelpValues ReadHelpValues(const nlohmann::json& section) {
    HelpValues h;
    // Anything but an object, null included, gives the defaults without a warning.
    if (!section.is_object()) return h;
    Read(section, "soundLabel", h.soundLabel);
    Read(section, "musicLabel", h.musicLabel);
    Read(section, "onLabel", h.onLabel);
    Read(section, "offLabel", h.offLabel);
    Read(section, "howToPlayLabel", h.howToPlayLabel);
    Read(section, "howToPlayTitle", h.howToPlayTitle);
    if (auto it = section.find("howToPlay"); it != section.end()) {
        // Gathered in a local list first, so that a bad entry halfway through cannot leave a
        // mixture of new and default sections.
        std::vector<HowToPlayScreen::Section> sections;
        bool ok = it->is_array();
        // When the value is not an array, an empty one is walked instead and the check after the
        // loop reports the problem.
        for (const auto& entry : ok ? *it : nlohmann::json::array()) {
            auto heading = entry.find("heading");
            auto body = entry.find("body");
            // For an entry that is not an object, find returns end(), so the lookups above are
            // harmless. The order of the tests matters here: the iterators are dereferenced only
            // once both are known to be valid.
            if (!entry.is_object() || heading == entry.end() || body == entry.end() || !heading->is_string() ||
                !body->is_string()) {
                ok = false;
                break;
            }
            sections.push_back({heading->get<std::string>(), body->get<std::string>()});
        }
        // The list is taken whole or not at all. If the second of three entries lacks a body, the
        // first is dropped too and the five default sections stay. An empty array is also refused,
        // since it would leave the page blank.
        if (ok && !sections.empty()) {
            h.howToPlay = std::move(sections);
        } else {
            Runtime::LogWarning("screens.help: \"howToPlay\" is not a list of {\"heading\", \"body\"} texts");
        }
    }
    Read(section, "feedbackTitle", h.feedbackTitle);
    Read(section, "feedbackHint", h.feedbackHint);
    Read(section, "feedbackPlaceholder", h.feedbackPlaceholder);
    // A reference into `h`, so the reads below fill the nested feedback texts directly.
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

// Adds to a settings screen that already exists. The switch card covers y 295 to 545 and the
// how-to-play button y 135 to 255, which leaves 40 units between them.
void AddSettingsControls(Scene& scene, GameObject* settings, const ScreenValues& values) {
    Parts p{scene, values};
    GameObject* card = p.Centered(settings, "Switches", {0, 420}, {900, 250});
    p.Fill(card, values.panel, "panel");
    // The rows stand at y 58 and -58 with switches 96 high, covering 10 to 106 and -106 to -10,
    // inside the card's -125 to 125. Each row is handed the getter and setter of its setting and
    // keeps no value of its own here.
    SwitchRow(p, card, "Sound", values.help.soundLabel, 58, &Periphery::Sound::SoundOn, &Periphery::Sound::SetSoundOn);
    SwitchRow(p, card, "Music", values.help.musicLabel, -58, &Periphery::Sound::MusicOn, &Periphery::Sound::SetMusicOn);
    GameObject* howTo =
        p.Button(settings, "How To Play Button", values.help.howToPlayLabel, {0, 195}, {620, 120}, values.secondary, 48);
    Torvan::Screens::NavigateScreens::AddTo<HowToPlayScreen>(*howTo, Nav::Show);
}

HowToPlayScreen* CreateHowToPlayScreen(Scene& scene, GameObject* parent, const ScreenValues& values) {
    Parts p{scene, values};
    const HelpValues& h = values.help;
    GameObject* screen = p.Screen(parent, "How To Play Screen");
    // Titles sit below the wallet badge in the top-right corner.
    p.Label(screen, "Title", h.howToPlayTitle, 84, values.text, true, {0, 620}, {900, 120});

    // The list: on a card between the title and the close button, clipped a little inside the
    // card's rounded edge.
    GameObject* card = p.Centered(screen, "Card", {0, -40}, {960, 1120});
    p.Fill(card, values.panel, "panel");
    GameObject* viewport = p.Stretched(card, "Scroll View", 24);
    auto* scroll = viewport->AddComponent<Runtime::ScrollView>();
    // Anchored along the top edge of the viewport with its pivot at the top, so the content takes
    // the viewport's width and grows downwards as the layout fits its height to the blocks.
    GameObject* content = p.Node(viewport, "Content", {0, 1}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 1});
    auto* layout = content->AddComponent<Runtime::VerticalLayout>();
    constexpr float kPadding = 30;
    layout->padding = {kPadding, kPadding, kPadding, kPadding};
    layout->spacing = 14;
    layout->fitContentHeight = true;
    scroll->content = content->GetComponent<Runtime::UiRect>();

    std::vector<Runtime::Text*> blocks;
    // The height given is only a starting value of one and a half times the font size, 78 for a
    // heading of 52. HowToPlayScreen::OnShow replaces it with the measured height. Rich text is
    // off so that angle brackets in a configured text appear as written.
    auto block = [&](const std::string& name, const std::string& text, float size, Color colour, bool bold) {
        Runtime::Text* label = p.Label(content, name, text, size, colour, bold, {0, 0}, {0, size * 1.5f});
        label->SetAlignment(Runtime::TextAlign::UpperLeft);
        label->SetWrap(true);
        label->SetRichText(false);
        blocks.push_back(label);
    };
    int n = 0;
    for (const HowToPlayScreen::Section& section : h.howToPlay) {
        // Numbering starts at 1 and only keeps the object names apart: "Heading 1", "Body 1",
        // "Heading 2".
        std::string index = std::to_string(++n);
        block("Heading " + index, section.heading, 52, values.highlight, true);
        block("Body " + index, section.body, 42, values.text, false);
    }

    // The card ends at y -600 and this button begins at -725, so the scrolled list never runs
    // under it.
    GameObject* close = p.Button(screen, "Close Button", values.closeLabel, {0, -790}, {620, 130}, values.accent, 52);
    Torvan::Screens::NavigateScreens::AddTo<HowToPlayScreen>(*close, Nav::Return);
    // The content is the viewport's width less its padding.
    return screen->AddComponent<HowToPlayScreen>(scroll, blocks, 960 - 2 * 24 - 2 * kPadding);
}

// The returned form is still inactive. Its pieces are stacked from the title downwards, and the
// component at the end ties them together.
UserReportingScreen* CreateUserReportingScreen(Scene& scene, GameObject* parent, const ScreenValues& values) {
    Parts p{scene, values};
    const HelpValues& h = values.help;
    GameObject* screen = p.Screen(parent, "User Reporting Screen");
    p.Label(screen, "Title", h.feedbackTitle, 84, values.text, true, {0, 620}, {900, 120});
    Runtime::Text* hint = p.Label(screen, "Hint", h.feedbackHint, 42, values.mutedText, false, {0, 510}, {900, 110});
    hint->SetWrap(true);

    GameObject* box = p.Centered(screen, "Message Field", {0, 190}, {900, 500});
    p.Fill(box, values.panel, "panel");
    auto* field = box->AddComponent<Runtime::InputField>();
    // The typed text and the placeholder share the same inset of 30, so both begin at the same
    // corner. In a field of 900 by 500 that leaves 840 by 440 for the text.
    Runtime::Text* text = p.FillLabel(box, "Text", "", 38, values.text, false, 30);
    text->SetAlignment(Runtime::TextAlign::UpperLeft);
    text->SetWrap(true);
    Runtime::Text* placeholder = p.FillLabel(box, "Placeholder", h.feedbackPlaceholder, 38, values.mutedText, false, 30);
    placeholder->SetAlignment(Runtime::TextAlign::UpperLeft);
    field->textComponent = text;
    field->placeholder = placeholder;

    // Centred at x 300 and 300 wide, so its right edge falls at 450, in line with the right edge
    // of the message field.
    Runtime::Text* counter = p.Label(screen, "Counter", "", 32, values.mutedText, false, {300, -95}, {300, 50});
    counter->SetAlignment(Runtime::TextAlign::MiddleRight);
    Runtime::Text* status = p.Label(screen, "Status", "", 40, values.text, false, {0, -200}, {900, 160});
    status->SetWrap(true);
    status->SetRichText(false);  // it may quote the server's words

    Runtime::Text* sendLabel = nullptr;
    GameObject* send =
        p.Button(screen, "Send Button", h.feedback.sendLabel, {0, -390}, {620, 130}, values.accent, 52, &sendLabel);
    GameObject* close = p.Button(screen, "Close Button", values.closeLabel, {0, -550}, {620, 130}, values.secondary, 52);
    Torvan::Screens::NavigateScreens::AddTo<UserReportingScreen>(*close, Nav::Return);

    // Collects the pieces the form updates while it runs. The colours travel with them, so the
    // form needs no access to the screen values afterwards.
    UserReportingScreen::Parts parts;
    parts.field = field;
    parts.shownText = text;
    parts.counter = counter;
    parts.status = status;
    parts.sendButton = send->GetComponent<Runtime::Button>();
    parts.sendLabel = sendLabel;
    parts.statusColor = values.text;
    parts.errorColor = values.danger;
    parts.successColor = values.accent;
    parts.counterColor = values.mutedText;
    // Added after the field, so each frame it sees the text the field has just written.
    auto* form = screen->AddComponent<UserReportingScreen>(parts, h.feedback);
    // The handler holds a Ref for the same reason as the switches do: the press is ignored if the
    // form no longer exists.
    Runtime::Ref<UserReportingScreen> ref(form);
    parts.sendButton->onClick.Add([ref] {
        if (auto* f = ref.Get()) f->Send();
    });
    return form;
}

}  // namespace Chess::Game
