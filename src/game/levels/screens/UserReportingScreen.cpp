#include "game/levels/screens/UserReportingScreen.h"

#include <nlohmann/json.hpp>

#include "framework/BackendConfig.h"
#include "framework/Debug.h"
#include "framework/TorvanCommon.h"
#include "game/levels/screens/ScreenValues.h"
#include "game/levels/screens/SettingsScreen.h"
#include "platform/Device.h"
#include "runtime/Hub.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"
#include "runtime/Ui.h"
#include "screens/NavigateScreens.h"
#include "screens/UiKit.h"

namespace Chess::Game {

namespace {

constexpr const char* kTag = "[UserReport] ";
// A send that has no answer after this long is given up, so the player can try again.
constexpr double kReplyTimeoutSeconds = 30;

bool g_active = false;
// The one subscription to the settings document, however often the screens are built.
const int g_settingsIdentity = 0;
// Tests start with the feature off, as a fresh process does.
const Runtime::StaticStateReset g_stateReset{[] { g_active = false; }};

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `i`, or 0 when there is none.
std::size_t SequenceLength(const std::string& s, std::size_t i) {
    // Read as unsigned: where char is signed, a byte such as 0xE2 would be negative and pass for
    // ASCII below.
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = at(i);
    // The lead byte gives the length: 0xE2 gives 3, as for the euro sign E2 82 AC. 0xC0 and 0xC1
    // could begin just overlong forms and 0xF5 upwards lies past U+10FFFF, so they give 0, as does
    // a stray continuation byte.
    std::size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                                   : (c >= 0xF0 && c <= 0xF4)   ? 4
                                                                : 0;
    // A sequence cut off by the end of the text is refused here, before the loop reads its bytes.
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if (!IsContinuation(at(i + k))) return 0;
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if (n == 3 && c == 0xE0 && at(i + 1) < 0xA0) return 0;
    if (n == 3 && c == 0xED && at(i + 1) > 0x9F) return 0;
    if (n == 4 && c == 0xF0 && at(i + 1) < 0x90) return 0;
    // F4 90 80 80 would be U+110000, one past the last code point.
    if (n == 4 && c == 0xF4 && at(i + 1) > 0x8F) return 0;
    return n;
}

std::string Format(std::string text, const std::string& a, const std::string& b = {}) {
    for (auto [key, value] : {std::pair<const char*, const std::string*>{"{0}", &a}, {"{1}", &b}}) {
        // The search goes on behind the inserted value, so a value that contains the same key is
        // not replaced again and the loop ends.
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value->size()))
            text.replace(at, 3, *value);
    }
    return text;
}

// The start of the last `count` characters of the text.
std::size_t TailStart(const std::string& text, std::size_t count) {
    // Steps back over whole characters, so the cut does not split one. For the bytes 61 C3 A9 and
    // a count of 1, it passes A9, stops at C3 and returns 1. A text with fewer characters than the
    // count gives 0.
    std::size_t i = text.size();
    while (i > 0 && count > 0) {
        --i;
        while (i > 0 && IsContinuation(static_cast<unsigned char>(text[i]))) --i;
        --count;
    }
    return i;
}

}  // namespace

// ---- checks --------------------------------------------------------------------------------

std::size_t CountCharacters(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = SequenceLength(text, i);
        i += n == 0 ? 1 : n;
        ++count;
    }
    return count;
}

// Unreadable is returned at the first bad byte and so wins over the other answers. Empty is tested
// before TooLong: 3000 spaces are Empty. White space counts towards the limit, and a text of
// exactly maxCharacters passes.
ReportProblem CheckReport(const std::string& text, std::size_t maxCharacters) {
    bool blank = true;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = SequenceLength(text, i);
        if (n == 0) return ReportProblem::Unreadable;
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (n == 1 && !space && (c < 0x20 || c == 0x7F)) return ReportProblem::Unreadable;
        if (!space) blank = false;
        i += n;
        ++count;
    }
    if (blank) return ReportProblem::Empty;
    if (count > maxCharacters) return ReportProblem::TooLong;
    return ReportProblem::None;
}

// ---- the feature switch --------------------------------------------------------------------

bool UserReporting::ReadEnabled(const std::string& settingsText) {
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
    // the next line turns into false.
    auto doc = nlohmann::json::parse(settingsText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    auto it = doc.find(kSettingsKey);
    // The type is tested before get, which would throw on another type; the string "true" and the
    // number 1 both read as false.
    return it != doc.end() && it->is_boolean() && it->get<bool>();
}

// The query reads g_active when asked, so a settings document that comes in later takes effect the
// next time the settings screen is shown.
void UserReporting::Connect() {
    Torvan::TorvanCommon::GetGameSettings([](const std::string& text) { g_active = ReadEnabled(text); },
                                          &g_settingsIdentity);
    SettingsScreen::UserReportingActive = [] { return g_active; };
}

bool UserReporting::Active() {
    return g_active;
}

// ---- the form ------------------------------------------------------------------------------

std::string UserReportingScreen::Endpoint() {
    return Torvan::BackendApiBase() + "/{0}/feedback";
}

// A send in progress survives closing and reopening the form: its state and status text stay, and
// ShowState shows it locked.
void UserReportingScreen::OnShow() {
    // A message that was sent leaves an empty form; an unsent one is kept, with no old answer.
    if (_state != State::Sending) {
        _state = State::Editing;
        if (_parts.status) _parts.status->SetText("");
    }
    ShowCount();
    ShowState();
}

void UserReportingScreen::Send() {
    Runtime::InputField* field = _parts.field;
    if (!field || _state == State::Sending) return;
    // The answer below is about the text as it is now; only a later edit makes it stale.
    ShowCount();
    const std::string& text = field->GetText();
    switch (CheckReport(text, kMaxCharacters)) {
        case ReportProblem::Empty: SetStatus(_texts.emptyText, _parts.errorColor); return;
        case ReportProblem::TooLong:
            SetStatus(Format(_texts.tooLongText, std::to_string(CountCharacters(text)),
                             std::to_string(kMaxCharacters)),
                      _parts.errorColor);
            return;
        case ReportProblem::Unreadable: SetStatus(_texts.unreadableText, _parts.errorColor); return;
        case ReportProblem::None: break;
    }
    Platform::Device& device = Platform::GetDevice();
    UserReportPayload payload;
    payload.text = text;
    payload.appVersion = device.AppVersion();
    payload.deviceModel = device.Model();
    payload.operatingSystem = device.OS();
    // The message itself stays out of the log.
    Torvan::Debug::Log(std::string(kTag) + "Sending a message of " + std::to_string(CountCharacters(text)) +
                           " characters",
                       Torvan::LogLevel::Message);
    _state = State::Sending;
    _sentAt = GetTime().RealtimeSinceStartup();
    const int attempt = ++_attempt;
    SetStatus(_texts.sendingText, _parts.statusColor);
    ShowState();
    Torvan::TorvanCommon::CallServer(Torvan::ServerRequestType::HTTP, Endpoint(), payload,
                                     Torvan::RawCallback(Guard([this, attempt](const std::string& error, const std::string&) {
                                         if (attempt == _attempt) OnReply(error);
                                     })));
}

void UserReportingScreen::OnReply(const std::string& error) {
    if (_state != State::Sending) return;
    if (error.empty()) {
        Torvan::Debug::Log(std::string(kTag) + "The message was sent", Torvan::LogLevel::Message);
        _state = State::Sent;
        if (_parts.field) _parts.field->SetText("");
        // Counted now, so the emptied field is not taken for the player's edit.
        ShowCount();
        SetStatus(_texts.sentText, _parts.successColor);
    } else {
        Torvan::Debug::Log(std::string(kTag) + "The message could not be sent: " + error,
                           Torvan::LogLevel::Warning);
        _state = State::Failed;
        SetStatus(Format(_texts.failedText, error), _parts.errorColor);
    }
    ShowState();
}

void UserReportingScreen::ShowCount() {
    // Remembered even without a counter, so LateUpdate does not call again until the text changes.
    _counted = _parts.field ? _parts.field->GetText() : std::string();
    if (!_parts.counter) return;
    std::size_t count = CountCharacters(_counted);
    _parts.counter->SetText(std::to_string(count) + "/" + std::to_string(kMaxCharacters));
    // The same comparison as in CheckReport: 2000 characters keep the normal colour, 2001 turn to
    // the error colour.
    _parts.counter->SetColor(count > kMaxCharacters ? _parts.errorColor : _parts.counterColor);
}

void UserReportingScreen::SetStatus(const std::string& text, Runtime::Color colour) {
    if (!_parts.status) return;
    _parts.status->SetText(text);
    _parts.status->SetColor(colour);
}

void UserReportingScreen::ShowState() {
    bool sending = _state == State::Sending;
    if (_parts.sendButton) _parts.sendButton->SetInteractable(!sending);
    if (_parts.field) {
        // Editing is ended before the field is locked, so the player does not go on typing into a
        // message already on its way.
        if (sending && _parts.field->IsFocused()) _parts.field->EndEdit();
        _parts.field->SetInteractable(!sending);
    }
    if (_parts.sendLabel) _parts.sendLabel->SetText(sending ? _texts.sendingLabel : _texts.sendLabel);
}

void UserReportingScreen::LateUpdate() {
    if (_state == State::Sending && GetTime().RealtimeSinceStartup() - _sentAt > kReplyTimeoutSeconds) {
        ++_attempt;  // a reply that still comes is no longer waited for
        OnReply("no answer from the server");
    }
    Runtime::InputField* field = _parts.field;
    if (!field) return;
    if (field->GetText() != _counted) {
        ShowCount();
        // The player is writing again: an answer about the message before is stale ("Please
        // write your message first." while it is being written).
        if (_state != State::Sending) {
            _state = State::Editing;
            SetStatus("", _parts.statusColor);
        }
    }
    // The field has just written its text (with the caret); a long message shows its end.
    if (Runtime::Text* shown = _parts.shownText) {
        const std::string& text = shown->GetText();
        if (text.size() > kShownCharacters) {
            std::size_t start = TailStart(text, kShownCharacters);
            if (start > 0) shown->SetText("..." + text.substr(start));
        }
    }
}

// ---- building -----------------------------------------------------------------------------

UserReportingScreen* BuildUserReportingScreen(const Torvan::Screens::Kit::Builder& b, Runtime::GameObject* parent,
                                              const ScreenValues& v) {
    using Runtime::GameObject;
    using Nav = Torvan::Screens::NavigateScreens::Navigation;
    namespace Kit = Torvan::Screens::Kit;
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    const HelpValues& h = v.help;
    GameObject* screen = b.MakeScreen(parent, "User Reporting Screen", &c.background);
    // Titles sit below the wallet badge in the top-right corner.
    b.MakeLabel(screen, "Title", h.feedbackTitle, {t.screenTitle, c.text, true}, {0, 620}, {900, 120});
    b.MakeLabel(screen, "Hint", h.feedbackHint, {t.small, c.mutedText, false}, {0, 510}, {900, 110})->SetWrap(true);

    // The field: its text 30 in from the card's edges, top-left, wrapped.
    GameObject* box = b.MakeCard(screen, "Message Field", {0, 190}, {900, 500});
    auto* field = box->AddComponent<Runtime::InputField>();
    // A message box: Enter starts a new line, it does not end the typing.
    field->multiLine = true;
    auto fieldText = [&](const char* name, const std::string& text, Runtime::Color colour) {
        Runtime::Text* label = b.MakeFillLabel(b.Stretched(box, std::string(name) + " Area", 30), name, text,
                                               {t.hint, colour, false});
        label->SetAlignment(Runtime::TextAlign::UpperLeft);
        label->SetWrap(true);
        return label;
    };
    Runtime::Text* text = fieldText("Text", "", c.text);
    Runtime::Text* placeholder = fieldText("Placeholder", h.feedbackPlaceholder, c.mutedText);
    field->textComponent = text;
    field->placeholder = placeholder;

    Runtime::Text* counter = b.MakeLabel(screen, "Counter", "", {t.caption, c.mutedText, false}, {300, -95}, {300, 50});
    counter->SetAlignment(Runtime::TextAlign::MiddleRight);
    Runtime::Text* status = b.MakeLabel(screen, "Status", "", {t.small, c.text, false}, {0, -200}, {900, 160});
    status->SetWrap(true);
    status->SetRichText(false);  // it may quote the server's words

    Runtime::Text* sendLabel = nullptr;
    GameObject* send = b.MakeRoundButton(screen, "Send Button", h.feedback.sendLabel, {0, -390}, b.Space().wideButton,
                                         c.accent, t.button, &sendLabel);
    GameObject* close = b.MakeRoundButton(screen, "Close Button", v.closeLabel, {0, -550}, b.Space().wideButton,
                                          c.secondary, t.button);
    Torvan::Screens::NavigateScreens::AddTo<UserReportingScreen>(*close, Nav::Return);

    UserReportingScreen::Parts parts;
    parts.field = field;
    parts.shownText = text;
    parts.counter = counter;
    parts.status = status;
    parts.sendButton = send->GetComponent<Runtime::Button>();
    parts.sendLabel = sendLabel;
    parts.statusColor = c.text;
    parts.errorColor = c.danger;
    parts.successColor = c.accent;
    parts.counterColor = c.mutedText;
    // Added after the field, so each frame it sees the text the field has just written.
    auto* form = screen->AddComponent<UserReportingScreen>(parts, h.feedback);
    Runtime::Ref<UserReportingScreen> ref(form);
    parts.sendButton->onClick.Add([ref] {
        if (auto* f = ref.Get()) f->Send();
    });
    return form;
}

}  // namespace Chess::Game
