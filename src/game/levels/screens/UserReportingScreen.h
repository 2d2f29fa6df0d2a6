#pragma once
// The feedback form: the player writes a message and sends it, with the app version, the device
// model and the operating system, to the backend's feedback route. The form refuses an empty
// message, one over the length limit and one with characters that cannot be sent before
// anything leaves; it shows that it is sending, then that the message arrived or why it did
// not. A message that could not be sent stays in the field.
//
// The form is offered (the settings' feedback button shows) only while the game settings'
// "userReportEnabled" is true.
#include <cstddef>
#include <string>

#include "framework/ServerCalls.h"
#include "runtime/Math.h"
#include "runtime/Object.h"
#include "game/levels/screens/ScreenDeclarations.h"
#include "screens/GameScreen.h"

namespace Runtime {
class Button;
class InputField;
class Text;
}  // namespace Runtime

namespace Chess::Game {

// The request: who is asking, the message and the device it comes from.
struct UserReportPayload : Torvan::BasePayload {
    std::string text;
    std::string appVersion;
    std::string deviceModel;
    std::string operatingSystem;
    TORVAN_RECORD_DERIVED(UserReportPayload, Torvan::BasePayload, text, appVersion, deviceModel,
                          operatingSystem)
};

// What is wrong with a message before it is sent.
enum class ReportProblem { None, Empty, TooLong, Unreadable };
// Empty: nothing but white space. Unreadable: not UTF-8, or a control character other than a
// tab or a line break. TooLong: more than `maxCharacters` characters.
ReportProblem CheckReport(const std::string& text, std::size_t maxCharacters);
// Characters (code points) of UTF-8 text; a byte that starts no character counts as one.
std::size_t CountCharacters(const std::string& text);

// The feature switch of the game settings document.
struct UserReporting {
    static constexpr const char* kSettingsKey = "userReportEnabled";
    // Reads the switch from a settings document: false unless the key is the value true.
    static bool ReadEnabled(const std::string& settingsText);
    // Follows the game settings and answers the settings screen's question with the switch.
    static void Connect();
    static bool Active();
};

class UserReportingScreen : public GameScreen {
public:
    enum class State { Editing, Sending, Sent, Failed };

    struct Texts {
        std::string emptyText = "Please write your message first.";
        // {0}: the message's characters, {1}: the limit.
        std::string tooLongText = "Your message is too long ({0} characters). Please shorten it to {1} characters or fewer.";
        std::string unreadableText =
            "Your message has characters that cannot be sent. Please remove them and try again.";
        std::string sendingText = "Sending your message...";
        std::string sentText = "Thank you! Your message was sent.";
        // {0}: the reason.
        std::string failedText = "Your message could not be sent: {0}. It is still here, so you can try again.";
        std::string sendLabel = "Send";
        std::string sendingLabel = "Sending...";
    };
    struct Parts {
        Runtime::InputField* field = nullptr;
        Runtime::Text* shownText = nullptr;  // the field's text component (shows the tail when long)
        Runtime::Text* counter = nullptr;    // "{0}/{1}" characters
        Runtime::Text* status = nullptr;
        Runtime::Button* sendButton = nullptr;
        Runtime::Text* sendLabel = nullptr;
        Runtime::Color statusColor = Runtime::Color::White();
        Runtime::Color errorColor{0.88f, 0.33f, 0.33f, 1};
        Runtime::Color successColor{0.25f, 0.7f, 0.5f, 1};
        Runtime::Color counterColor = Runtime::Color::White();
    };

    // The most characters a message may have.
    static constexpr std::size_t kMaxCharacters = 2000;
    // The most characters the field shows: a longer message shows its end.
    static constexpr std::size_t kShownCharacters = 380;

    UserReportingScreen(Parts parts, Texts texts) : _parts(parts), _texts(std::move(texts)) {}

    // Checks the message and sends it; a refused message gets its answer in the status line.
    void Send();
    State GetState() const { return _state; }
    // The backend's feedback route ("{0}" is the HTTP qualifier).
    static std::string Endpoint();

protected:
    void OnShow() override;
    void LateUpdate() override;

private:
    void OnReply(const std::string& error);
    void SetStatus(const std::string& text, Runtime::Color colour);
    void ShowCount();
    void ShowState();

    Parts _parts;
    Texts _texts;
    State _state = State::Editing;
    std::string _counted;  // the text the counter was made for
    double _sentAt = 0;    // real time of the last send
    int _attempt = 0;      // a reply counts only for the send it answers
};

// Builds the form under `parent`, inactive until shown.
UserReportingScreen* BuildUserReportingScreen(const Torvan::Screens::Kit::Builder& b, Runtime::GameObject* parent,
                                              const ScreenValues& values);

}  // namespace Chess::Game
