// The settings' sound and music switches, the "How to play" page, the feature switch that
// offers the feedback form, and the form itself: what it refuses before sending, what it sends,
// how it shows sending, success and failure, and that a failure keeps the message. The level
// screens are built as for the game; the backend is a scripted HTTP.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "framework/BackendConfig.h"
#include "framework/Prefs.h"
#include "framework/TorvanCommon.h"
#include "framework/support/FakeHttp.h"
#include "framework/support/FrameworkReset.h"
#include "game/levels/LevelPopups.h"
#include "game/levels/screens/LevelScreensFactory.h"
#include "game/match/Sound.h"
#include "platform/Device.h"
#include "runtime/Stepper.h"
#include "runtime/Ui.h"
#include "screens/ScreenController.h"
#include "screens/Screens.h"

namespace ScreensTest {
namespace {

using namespace Chess::Game;
using Torvan::Screens::Screens;
using TestSupport::FakeHttp;
using Prefs = Torvan::ThirdParties::Prefs;

// Fixture that builds the real level screens on a hand-stepped scene, with loading already
// complete. Time moves only through `stepped`, and a request gets its reply only when a test
// answers and pumps `http`, so each state between pressing Send and the reply can be looked at.
struct HelpScreens : ::testing::Test {
    TestSupport::FrameworkState framework;
    FakeHttp http;
    RuntimeTest::SteppedScene stepped;
    Runtime::Scene& scene = stepped.scene;
    LevelScreenObjects ui;
    // Read while the fixture is constructed, before SetUp overwrites the process-wide
    // configuration, so that TearDown can put the original value back.
    std::string savedApiBase = Torvan::BackendConfig::Current().apiBase;

    void SetUp() override {
        Reset();
        scene.MakeCurrent();
        Torvan::BackendConfig::Current().apiBase = "https://api.example";
        Runtime::GameObject* canvas = scene.CreateObject("Canvas");
        canvas->AddComponent<Runtime::Canvas>();
        ui = CreateLevelScreens(scene, canvas, LoadScreenValues());
        scene.CreateObject("Screen Controller")
            ->AddComponent<Torvan::Screens::ScreenController>(ui.startingScreens)
            ->InitializeController();
        Torvan::TorvanHTTP::Create();
        Torvan::TorvanCommon::SetHttpQualifier(std::string("live"));
        // The loading screen hides once loading is complete, which leaves the settings and the
        // form free to come to the top.
        Torvan::TorvanCommon::SetLoadingComplete(true);
        stepped.Step();
    }
    void TearDown() override {
        Reset();
        Torvan::BackendConfig::Current().apiBase = savedApiBase;
    }
    static void Reset() { TestSupport::ResetAll(); }

    // EXPECT is used because a gtest ASSERT can only stand in a function returning void. A wrong
    // path is named in the output and null is returned, so callers must pass a path that exists.
    Runtime::GameObject* Find(GameScreen* screen, const char* path) const {
        Runtime::GameObject* found = screen->Object().FindChild(path);
        EXPECT_NE(found, nullptr) << path;
        return found;
    }
    void Press(GameScreen* screen, const char* path) {
        // Press answers false when the button refuses, so this helper is for presses that must
        // work. A failed ASSERT leaves only the helper, not the test that called it.
        ASSERT_TRUE(Find(screen, path)->GetComponent<Runtime::Button>()->Press()) << path;
        stepped.Step();
    }
    std::string TextOf(GameScreen* screen, const char* path) const {
        return Find(screen, path)->GetComponent<Runtime::Text>()->GetText();
    }
    Runtime::InputField* Field() const {
        return Find(ui.userReporting, "Message Field")->GetComponent<Runtime::InputField>();
    }
    // Opens the form from the settings, with the feature on.
    void OpenForm() {
        // Set before the screen is shown, so that the feedback button is already active when Press
        // looks for it.
        Torvan::TorvanCommon::SetGameSettings(R"({"userReportEnabled": true})");
        Screens::ShowScreen<SettingsScreen>();
        Press(ui.settings, "Feedback Button");
        ASSERT_EQ(Screens::Current(), ui.userReporting);
    }
    // Types into the form's field as a player does.
    void Type(const std::string& text) {
        // Focus comes first because typed text goes to the focused field; the step then delivers
        // it.
        scene.Ui().SetFocus(Field());
        scene.GetInput().AddText(text);
        stepped.Step();
    }
};

TEST_F(HelpScreens, SwitchesShowAndWriteTheKeptValuesAndReadThemAgainOnEveryShow) {
    Screens::ShowScreen<SettingsScreen>();
    stepped.Step();
    // Nothing has been stored since the reset, so these are the defaults: both on.
    EXPECT_EQ(TextOf(ui.settings, "Switches/Sound Switch/Label"), "On");
    EXPECT_EQ(TextOf(ui.settings, "Switches/Music Switch/Label"), "On");

    Press(ui.settings, "Switches/Sound Switch");
    EXPECT_EQ(TextOf(ui.settings, "Switches/Sound Switch/Label"), "Off");
    // The fallback of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(Prefs::GetInt("soundOn", -1), 0);
    EXPECT_FALSE(Periphery::Sound::SoundOn());
    EXPECT_TRUE(Periphery::Sound::MusicOn());

    // Kept from an earlier run, or written by anything else while the screen was away.
    Screens::ReturnToPrevious();
    // Each value is the opposite of what its label last showed (sound Off, music On), so a screen
    // that kept its old labels would fail below.
    Prefs::SetBool("musicOn", false);
    Prefs::SetBool("soundOn", true);
    Screens::ShowScreen<SettingsScreen>();
    stepped.Step();
    EXPECT_EQ(TextOf(ui.settings, "Switches/Sound Switch/Label"), "On");
    EXPECT_EQ(TextOf(ui.settings, "Switches/Music Switch/Label"), "Off");
    Press(ui.settings, "Switches/Music Switch");
    EXPECT_TRUE(Periphery::Sound::MusicOn());
}

TEST_F(HelpScreens, HowToPlayOpensFromTheSettingsWithTheRulesAndCloses) {
    Screens::ShowScreen<SettingsScreen>();
    Press(ui.settings, "How To Play Button");
    ASSERT_EQ(Screens::Current(), ui.howToPlay);
    std::string all;
    // Headings and bodies are gathered into one text, so the rules may move between sections
    // without breaking the test. The line breaks keep a phrase from matching across two texts.
    for (int i = 1; i <= 5; ++i) {
        all += TextOf(ui.howToPlay, ("Card/Scroll View/Content/Heading " + std::to_string(i)).c_str()) + "\n";
        all += TextOf(ui.howToPlay, ("Card/Scroll View/Content/Body " + std::to_string(i)).c_str()) + "\n";
    }
    for (const char* words : {"You play white", "Checkmate", "Undo takes back your last move", "Restart",
                              "earns Sats into your wallet", "cash them out"})
        EXPECT_NE(all.find(words), std::string::npos) << words;
    for (const char* jargon : {"server", "balance"}) EXPECT_EQ(all.find(jargon), std::string::npos) << jargon;
    Press(ui.howToPlay, "Close Button");
    EXPECT_EQ(Screens::Current(), ui.settings);
}

TEST_F(HelpScreens, TheFeedbackButtonShowsOnlyWhileTheSettingsTurnTheFeatureOn) {
    struct Case {
        const char* settings;
        bool shown;
    };
    // Only the JSON boolean true shows the button. False, a missing key, the string "true" and
    // text that does not parse all leave it hidden. The first two cases also show that a button
    // once shown is hidden again.
    const Case cases[] = {
        {R"({"userReportEnabled": true})", true},   {R"({"userReportEnabled": false})", false},
        {R"({"adSettings": {}})", false},           {R"({"userReportEnabled": "true"})", false},
        {"not json", false},                         {"", false},
    };
    for (const Case& c : cases) {
        Torvan::TorvanCommon::SetGameSettings(c.settings);
        Screens::ShowScreen<SettingsScreen>();
        EXPECT_EQ(Find(ui.settings, "Feedback Button")->ActiveSelf(), c.shown) << c.settings;
        // Leaves the settings, so that the next pass is a new show and decides the button's
        // visibility again.
        Screens::ReturnToPrevious();
    }
}

TEST_F(HelpScreens, TheFormRefusesWhatCannotBeSentWithoutSendingAnything) {
    struct Case {
        std::string text;
        const char* answer;
    };
    // 2001 letters are one past the limit of 2000, and 100 * 1024 gives the 102400 in the answer.
    // The last text passes its length of 12, because a std::string built from the bare literal
    // would end at the NUL and hold only "nul ".
    const Case cases[] = {
        {"", "Please write your message first."},
        {"  \t ", "Please write your message first."},
        {std::string(2001, 'a'), "Your message is too long (2001 characters)"},
        {std::string(100 * 1024, 'x'), "Your message is too long (102400 characters)"},
        {std::string("bad \xff\xfe bytes"), "characters that cannot be sent"},
        {std::string("nul \0 inside", 12), "characters that cannot be sent"},
    };
    OpenForm();
    for (const Case& c : cases) {
        // Set directly instead of typed, so that malformed bytes and the NUL reach the form's
        // check exactly as written.
        Field()->SetText(c.text);
        Press(ui.userReporting, "Send Button");
        EXPECT_NE(TextOf(ui.userReporting, "Status").find(c.answer), std::string::npos)
            << TextOf(ui.userReporting, "Status");
        EXPECT_EQ(ui.userReporting->GetState(), UserReportingScreen::State::Editing);
        EXPECT_EQ(Field()->GetText(), c.text);  // kept, to be mended
    }
    EXPECT_TRUE(http.Requests().empty());
    // The limit counts characters, not bytes.
    EXPECT_EQ(CheckReport(std::string(1999, 'a') + "\xc3\xa9", 2000), ReportProblem::None);
    // 2000 letters and one two-byte character make 2001 characters in 2002 bytes, which is too
    // long. The line before has 2000 characters in 2001 bytes and still fits.
    EXPECT_EQ(CheckReport(std::string(2000, 'a') + "\xc3\xa9", 2000), ReportProblem::TooLong);
    EXPECT_EQ(CheckReport("line one\nline two", 2000), ReportProblem::None);
    // This text and the next have the right pattern of lead and continuation bytes, yet UTF-8
    // forbids the values they decode to. The check therefore has to look at the decoded value and
    // not only at the shape of the bytes.
    EXPECT_EQ(CheckReport("\xed\xa0\x80", 2000), ReportProblem::Unreadable);  // a lone surrogate
    EXPECT_EQ(CheckReport("\xc0\xaf", 2000), ReportProblem::Unreadable);      // an overlong slash
}

TEST_F(HelpScreens, ASentMessageCarriesTheDeviceShowsSendingThenThanksAndEmptiesTheField) {
    OpenForm();
    Type("The knight sometimes jumps twice ü");
    // The last letter takes two bytes, so the text is 35 bytes long but counts as 34 characters,
    // by the same rule as the limit.
    EXPECT_EQ(TextOf(ui.userReporting, "Counter"), "34/2000");
    Press(ui.userReporting, "Send Button");

    EXPECT_EQ(ui.userReporting->GetState(), UserReportingScreen::State::Sending);
    EXPECT_EQ(TextOf(ui.userReporting, "Send Button/Label"), "Sending...");
    // Pressed directly and not through the helper, since the refusal is what is expected here.
    EXPECT_FALSE(Find(ui.userReporting, "Send Button")->GetComponent<Runtime::Button>()->Press());
    ASSERT_EQ(http.Requests().size(), 1u);  // one request, however often Send is pressed
    const Platform::HttpRequest& request = http.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://api.example/live/feedback");
    nlohmann::json body = nlohmann::json::parse(request.body);
    EXPECT_EQ(body["text"], "The knight sometimes jumps twice ü");
    EXPECT_EQ(body["appVersion"], Platform::GetDevice().AppVersion());
    EXPECT_EQ(body["deviceModel"], Platform::GetDevice().Model());
    EXPECT_EQ(body["operatingSystem"], Platform::GetDevice().OS());
    EXPECT_FALSE(framework.Logged("jumps twice"));  // the message stays out of the log

    http.Answer(FakeHttp::Reply(200, R"({"stored": true})"));
    http.Pump();
    stepped.Step();
    EXPECT_EQ(ui.userReporting->GetState(), UserReportingScreen::State::Sent);
    EXPECT_EQ(TextOf(ui.userReporting, "Status"), "Thank you! Your message was sent.");
    EXPECT_EQ(TextOf(ui.userReporting, "Send Button/Label"), "Send");
    EXPECT_EQ(Field()->GetText(), "");
}

TEST_F(HelpScreens, AFailedSendKeepsTheMessageAndSaysWhyThenARetryMaySucceed) {
    OpenForm();
    Type("Please add more levels");
    struct Case {
        Platform::HttpResponse reply;
        const char* why;
    };
    // Where the reason comes from in each case: the message in the reply's JSON, the status code
    // when the body is not JSON, and the transport's own error when there was no reply at all.
    const Case cases[] = {
        {FakeHttp::Reply(400, R"({"message": "The message is too long"})"), "The message is too long"},
        {FakeHttp::Reply(500, "oops"), "HTTP 500"},
        {FakeHttp::TransportFailure("Connection refused"), "Connection refused"},
    };
    // Every pass after the first sends from the Failed state with the same text, so the loop also
    // covers trying again after each kind of failure.
    for (const Case& c : cases) {
        // Earlier requests are dropped, so that the count of one below belongs to this pass alone.
        http.ClearRequests();
        Press(ui.userReporting, "Send Button");
        ASSERT_EQ(http.Waiting(), 1u);
        http.Answer(c.reply);
        http.Pump();
        stepped.Step();
        EXPECT_EQ(ui.userReporting->GetState(), UserReportingScreen::State::Failed);
        EXPECT_NE(TextOf(ui.userReporting, "Status").find(c.why), std::string::npos)
            << TextOf(ui.userReporting, "Status");
        EXPECT_EQ(Field()->GetText(), "Please add more levels");
        EXPECT_TRUE(Find(ui.userReporting, "Send Button")->GetComponent<Runtime::Button>()->IsInteractableNow());
    }
    // Closed and opened again, the unsent message is still there, without the old answer.
    Press(ui.userReporting, "Close Button");
    Press(ui.settings, "Feedback Button");
    EXPECT_EQ(Field()->GetText(), "Please add more levels");
    EXPECT_EQ(TextOf(ui.userReporting, "Status"), "");

    Press(ui.userReporting, "Send Button");
    http.Answer(FakeHttp::Reply(200, "{}"));
    http.Pump();
    // No step is needed before this check: the state has changed by the time Pump returns. The
    // reply's body is an empty object, so the success status is enough.
    EXPECT_EQ(ui.userReporting->GetState(), UserReportingScreen::State::Sent);
}

TEST_F(HelpScreens, ASendWithNoAnswerIsGivenUpSoThePlayerCanTryAgain) {
    OpenForm();
    Type("Hello");
    Press(ui.userReporting, "Send Button");
    // Thirty-one steps of one second, longer than the form waits for an answer.
    stepped.Step(1.0, 31);
    EXPECT_EQ(ui.userReporting->GetState(), UserReportingScreen::State::Failed);
    EXPECT_EQ(Field()->GetText(), "Hello");
    // The late answer belongs to the given-up send and changes nothing.
    http.Answer(FakeHttp::Reply(200, "{}"));
    http.Pump();
    EXPECT_EQ(ui.userReporting->GetState(), UserReportingScreen::State::Failed);
}

}  // namespace
}  // namespace ScreensTest
