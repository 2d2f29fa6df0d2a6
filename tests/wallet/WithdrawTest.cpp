// The withdraw screen's rules against a scripted wallet backend, the review prompt it arms,
// the withdraw validation service and the wallet links.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "WalletFixture.h"
#include "framework/Prefs.h"
#include "platform/Device.h"
#include "platform/Emulator.h"
#include "platform/Review.h"
#include "runtime/Effects.h"
#include "runtime/Log.h"
#include "runtime/RichText.h"
#include "wallet/NativeReview.h"
#include "wallet/WalletLinksController.h"
#include "wallet/WithdrawValidation.h"
#include "wallet/screens/WithdrawScreen.h"

namespace {

using namespace Torvan::Wallet;
using WalletTest::WalletReply;

// Fragments to be added to the wallet reply, hence the leading comma. The tests also compare
// against them to tell which mode a row uses.
const std::string kLightning = ",\"zebedeeSupported\":false";
const std::string kZebedee = ",\"zebedeeSupported\":true";

// The amounts go through std::to_string, which writes six decimals (30 becomes 30.000000), still a
// valid JSON number. The account is pasted in unescaped, so it must not contain quotes or
// backslashes. The reply says zebedeeSupported false whatever mode the screen was opened in.
std::string WithdrawReply(double left, int paid, const std::string& account) {
    return "{\"active\":true,\"currentAmount\":" + std::to_string(left) +
           ",\"withdrawalAmount\":" + std::to_string(paid) + ",\"gamertag\":\"" + account +
           "\",\"zebedeeSupported\":false}";
}

// Runtime log lines (the engine log) for as long as it lives.
class RuntimeLog {
public:
    // The sink captures this object, so the destructor has to remove it before the lines and the
    // mutex go. The lock is there because log lines may arrive from another thread.
    RuntimeLog() {
        Runtime::SetLogSink([this](Runtime::LogSeverity, std::string_view text) {
            std::lock_guard lock(_mutex);
            lines.emplace_back(text);
        });
    }
    ~RuntimeLog() { Runtime::SetLogSink(nullptr); }
    void Clear() {
        std::lock_guard lock(_mutex);
        lines.clear();
    }
    // Matches any part of a line, so callers can pass just the start of a message.
    bool Has(const std::string& text) const {
        std::lock_guard lock(_mutex);
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    mutable std::mutex _mutex;
};

class Withdraw : public WalletTest::WalletScene {
protected:
    void SetUp() override {
        // The review service is put in place before the scene is built and removed after it is
        // taken down, so the wallet has it for its whole life. The callback drops the service's
        // own log text.
        review = std::make_shared<Platform::LoggedReviewService>([](const std::string&) {});
        Platform::SetReviewService(review);
        WalletScene::SetUp();
    }
    void TearDown() override {
        WalletScene::TearDown();
        Platform::SetReviewService(nullptr);
    }
    WithdrawScreen* Screen() const { return parts.withdrawScreen; }
    Runtime::InputField* Field() const { return Screen()->GetParts().inputField; }
    // The amount is rich text. Stripping the tags leaves a space in front of the number, which is
    // why the tests expect " 20".
    std::string AmountShown() const {
        return Runtime::StripRichText(Screen()->GetParts().amountText->GetText());
    }
    std::string ErrorShown() const { return Screen()->GetParts().errorText->GetText(); }
    // Asks for the state in the hierarchy, so a hidden parent counts as closed too.
    bool Open() const { return Screen()->Object().ActiveInHierarchy(); }
    void Show() {
        Event::Transition::GoToWithdraw();
        Tick();
    }
    // Starts with `balance` in the given mode and opens the screen.
    void OpenWith(double balance, const std::string& mode) {
        // The mode fragment is added to the reply, so the screen learns the account kind from the
        // server. The fixture's minimum stays 100, which puts the balance of 20 used in most tests
        // under it.
        Start(WalletReply(balance, 1'000'000, 0, 10, mode));
        Show();
    }
    void Enter(const std::string& text) {
        Field()->SetText(text);
        Tick();
    }
    size_t Withdrawals() const {
        size_t n = 0;
        // Counts by request type, because the recorded requests also include those that fetch the
        // wallet. A body without the field counts as no withdrawal.
        for (const auto& r : server->requests) n += r.body.value("requestType", "") == "withdraw";
        return n;
    }
    std::shared_ptr<Platform::LoggedReviewService> review;
};

// Whether Withdraw is enabled depends on the account text and on a balance above 0, not on the
// minimum: the rows with 20 are under the fixture's 100 and still enabled. ZEBEDEE mode takes a
// gamertag or a Lightning address, Lightning mode only the address.
TEST_F(Withdraw, SubmissionNeedsAnAcceptableTextAndABalance) {
    struct Row {
        const char* why;
        double balance;
        std::string mode;
        std::string text;
        bool enabled;
    } rows[] = {
        {"a Lightning address", 20, kLightning, "player@wallet.example", true},
        {"upper case is not a Lightning address", 20, kLightning, "Player@wallet.example", false},
        {"a domain without a dot", 20, kLightning, "player@wallet", false},
        {"a gamertag", 20, kZebedee, "Player.One", true},
        {"ZEBEDEE also pays a Lightning address", 20, kZebedee, "player@wallet.example", true},
        {"a space is not in a gamertag", 20, kZebedee, "Player One", false},
        {"one letter is not a gamertag", 20, kZebedee, "x", false},
        {"an empty gamertag", 20, kZebedee, "", false},
        {"a multi-line paste", 20, kZebedee, "player\nother", false},
        {"a balance of 0", 0, kZebedee, "player", false},
        {"a balance of 0, Lightning", 0, kLightning, "player@wallet.example", false},
    };
    for (const Row& row : rows) {
        // The test framework has already run SetUp once, so each row first takes that scene down.
        // A new scene keeps the requests and the saved account of one row out of the next.
        TearDown();
        SetUp();
        OpenWith(row.balance, row.mode);
        ASSERT_TRUE(Open()) << row.why;
        EXPECT_EQ(Screen()->ZebedeeMode(), row.mode == kZebedee) << row.why;
        Enter(row.text);
        EXPECT_EQ(Screen()->SubmitEnabled(), row.enabled) << row.why;
        EXPECT_EQ(Screen()->GetParts().submitButton->Interactable(), row.enabled) << row.why;
        // The button is dimmed to half as well as switched off, so its look has to follow its
        // state.
        EXPECT_FLOAT_EQ(Screen()->GetParts().submitButtonCanvasGroup->Alpha(), row.enabled ? 1.0f : 0.5f)
            << row.why;
        // A tap on a disabled button sends nothing.
        Screen()->GetParts().submitButton->Press();
        // The request is recorded as soon as it is sent, so no reply is needed for the count.
        EXPECT_EQ(Withdrawals(), row.enabled ? 1u : 0u) << row.why;
    }
}

TEST_F(Withdraw, EachShowingSetsUpTheAccountKindAndTheSavedAccount) {
    // The account is saved before the screen opens, because the field is filled when it is shown.
    Torvan::Prefs::SetString(WithdrawScreen::GamertagKey, "saved@wallet.example");
    OpenWith(20, kLightning);
    const auto& texts = Screen()->GetTexts();
    EXPECT_EQ(Screen()->GetParts().inputPrompt->GetText(), texts.lightningInputPrompt);
    EXPECT_EQ(Screen()->GetParts().inputPlaceholder->GetText(), texts.lightningInputPlaceholder);
    EXPECT_EQ(Screen()->GetParts().downloadPrompt->GetText(), texts.lightningDownloadPrompt);
    EXPECT_EQ(Field()->GetText(), "saved@wallet.example");
    EXPECT_EQ(AmountShown(), " 20");
    // The saved account can be sent at once: the submit state is taken for it.
    EXPECT_TRUE(Screen()->SubmitEnabled());
    EXPECT_FALSE(Screen()->GetParts().breakdownInfo->ActiveSelf());

    // The download button opens the wallet of the mode.
    std::vector<std::string> opened;
    // Both events are watched, so the one-entry list also proves that the other wallet was not
    // opened.
    auto c1 = Event::Transition::OpenLightningWallet.Connect([&] { opened.push_back("lightning"); });
    auto c2 = Event::Transition::OpenZebedee.Connect([&] { opened.push_back("zebedee"); });
    Screen()->GetParts().downloadButton->Press();
    EXPECT_EQ(opened, std::vector<std::string>{"lightning"});
}

TEST_F(Withdraw, ReopenedTheScreenDecidesForTheAccountItShows) {
    // Typed but not sent, closed, opened again: the field shows the saved account (none), and
    // Withdraw follows what is shown, not what was typed before.
    OpenWith(20, kZebedee);
    Enter("player");
    ASSERT_TRUE(Screen()->SubmitEnabled());
    // Closing does not save what was typed; the account is stored only by a withdrawal that
    // succeeded. The field is therefore empty on the next showing.
    Screen()->GetParts().closeButton->Press();
    Tick();
    Show();
    EXPECT_EQ(Field()->GetText(), "");
    EXPECT_FALSE(Screen()->SubmitEnabled());
    Screen()->GetParts().submitButton->Press();
    EXPECT_EQ(Withdrawals(), 0u);

    // A saved account that the mode no longer takes (a gamertag, now Lightning) is held back.
    TearDown();
    SetUp();
    Torvan::Prefs::SetString(WithdrawScreen::GamertagKey, "player");
    OpenWith(20, kLightning);
    // The saved text still appears so that the player can correct it. Only the button is held
    // back, as "player" has no domain.
    EXPECT_EQ(Field()->GetText(), "player");
    EXPECT_FALSE(Screen()->SubmitEnabled());
}

TEST_F(Withdraw, WhatTheBalanceHoldsBackIsSaidBeforeATry) {
    struct Row {
        const char* why;
        double balance;
        std::string extra;  // the reply's minimum (the fixture's is 100)
        std::string reason;
    } rows[] = {
        {"an empty wallet", 0, "", WithdrawScreen::Texts{}.nothingToCashOut},
        {"under the minimum", 20, "", "You can cash out from 100 Sats. Keep solving puzzles to get there."},
        {"at the minimum", 100, "", ""},
        {"no minimum (below 2)", 20, ",\"withdrawMin\":1", ""},
    };
    for (const Row& row : rows) {
        TearDown();
        SetUp();
        Torvan::Prefs::SetString(WithdrawScreen::GamertagKey, "player");
        // The extra text goes in last, and its minimum of 1 counts in place of the fixture's 100.
        // That is how a balance of 20 gives a reason in one row and none in another.
        Start(WalletReply(row.balance, 1'000'000, 0, 10, kZebedee + row.extra));
        Show();
        EXPECT_EQ(ErrorShown(), row.reason) << row.why;
        // Typing keeps the reason; the backend's refusal replaces it.
        Enter("player2");
        EXPECT_EQ(ErrorShown(), row.reason) << row.why;
        // The reason is only a notice. With 20 against a minimum of 100 the button still works,
        // and only an empty wallet disables it.
        EXPECT_EQ(Screen()->SubmitEnabled(), row.balance > 0) << row.why;
    }
}

TEST_F(Withdraw, ASuccessCountsDownHoldsClosesAndArmsTheReviewOnce) {
    OpenWith(20, kLightning);
    Enter("player@wallet.example");
    Screen()->GetParts().submitButton->Press();
    Screen()->GetParts().submitButton->Press();  // a second quick tap
    // Calls the method directly, past the button, to show that a request under way blocks a second
    // one there as well.
    Screen()->TryWithdraw();
    ASSERT_EQ(Withdrawals(), 1u);
    // The whole balance is asked for. The fallback of -1 makes a body without an amount fail
    // instead of passing by chance.
    EXPECT_EQ(server->requests.back().body.value("amount", -1.0), 20.0);
    EXPECT_EQ(server->requests.back().body.value("gamertag", ""), "player@wallet.example");
    server->Reply(WithdrawReply(0, 20, "player@wallet.example"));
    ASSERT_TRUE(Screen()->Counting());
    EXPECT_EQ(ErrorShown(), "");
    // The account is remembered once the reply has confirmed the withdrawal.
    EXPECT_EQ(Torvan::Prefs::GetString(WithdrawScreen::GamertagKey, ""), "player@wallet.example");

    // The steps below are parts of the effect's length D: 0.25 D, then 0.55 D, then 0.95 D, then D
    // + 0.45 s and finally D + 0.55 s. The last two lie on either side of the closing at D + 0.5
    // s.
    const float duration = parts.withdrawParticles->Duration();
    ASSERT_GT(duration, 0.5f);
    EXPECT_TRUE(parts.withdrawParticles->IsPlaying());
    // Halfway through the count-down (a quarter of the effect) about half is left.
    Run(duration * 0.25);
    // Counting from 20 to 0, half the way is 10; the range of 8 to 12 leaves room for the frame
    // steps. std::stoi skips the leading space.
    const int mid = std::stoi(AmountShown());
    EXPECT_GE(mid, 8);
    EXPECT_LE(mid, 12);
    // From half the effect on the final value holds.
    Run(duration * 0.3);
    EXPECT_EQ(AmountShown(), " 0");
    Run(duration * 0.4);
    EXPECT_EQ(AmountShown(), " 0");
    EXPECT_TRUE(Open());
    // 0.5 s after the effect the screen closes and the badge comes back.
    Run(duration * 0.05 + 0.45);
    EXPECT_TRUE(Open());
    Run(0.1);
    EXPECT_FALSE(Open());
    EXPECT_FLOAT_EQ(Shown(), 0);
    // The prompt comes when the screen closes after a success, and launching it sets the stored
    // flag.
    EXPECT_EQ(review->Launches(), 1);
    EXPECT_TRUE(Torvan::Prefs::GetBool(NativeReview::HasReviewedKey, false));

    // Opened and closed again without a withdrawal: no second prompt.
    Show();
    Screen()->GetParts().closeButton->Press();
    Tick();
    EXPECT_EQ(review->Launches(), 1);
}

TEST_F(Withdraw, ADailyLimitLeavesPartOfTheBalanceAndSaysSo) {
    OpenWith(50, kZebedee);
    Enter("player");
    Screen()->TryWithdraw();
    // Of 50 only 20 is paid and 30 stays. The withdrawal has still succeeded, so the limit text
    // stands beside a running count-down.
    server->Reply(WithdrawReply(30, 20, "player"));
    EXPECT_EQ(ErrorShown(), WithdrawScreen::DailyLimitText);
    // Just after the effect but before the closing half a second later, so the final amount can
    // still be read.
    Run(parts.withdrawParticles->Duration() + 0.1);
    EXPECT_EQ(AmountShown(), " 30");
}

TEST_F(Withdraw, ARefusalOrANetworkFailureShowsItsTextAndKeepsTheMoney) {
    // A refusal and a lost connection take the same way through the screen and differ only in the
    // text shown.
    for (bool network : {false, true}) {
        TearDown();
        SetUp();
        OpenWith(20, kLightning);
        Enter("player@wallet.example");
        Screen()->TryWithdraw();
        const std::string text =
            network ? "Cannot reach the server" : "The balance is below the withdrawal minimum of 100";
        server->Fail(text);
        // Gives a wrongly started count-down or closing time to show itself.
        Run(0.5);
        EXPECT_EQ(ErrorShown(), text);
        // The same account cannot be sent again until the text is edited, although it is valid in
        // itself.
        EXPECT_FALSE(Screen()->SubmitEnabled());
        EXPECT_FALSE(Screen()->Counting());
        EXPECT_TRUE(Open());
        EXPECT_FLOAT_EQ(Shown(), 20);
        EXPECT_EQ(AmountShown(), " 20");
        // The account is not saved after a failure, so the next showing would not offer it.
        EXPECT_EQ(Torvan::Prefs::GetString(WithdrawScreen::GamertagKey, ""), "");
        // An edit clears the error (what stays is the minimum the balance is under) and allows
        // another try.
        Enter("player@wallet.examples");
        EXPECT_EQ(ErrorShown(), "You can cash out from 100 Sats. Keep solving puzzles to get there.");
        EXPECT_TRUE(Screen()->SubmitEnabled());
        // Closing after a failure shows no review.
        Screen()->GetParts().closeButton->Press();
        Tick();
        EXPECT_FALSE(Open());
        EXPECT_EQ(review->Launches(), 0);
    }
}

TEST_F(Withdraw, AReviewFlowThatCannotBeHadIsSkipped) {
    // The review service refuses the flow itself, before there is anything to launch.
    review->requestError = Platform::ReviewErrorCode::ServiceUnavailable;
    OpenWith(20, kZebedee);
    Enter("player");
    Screen()->TryWithdraw();
    server->Reply(WithdrawReply(0, 20, "player"));
    // A tenth of a second past the closing, so the screen must be gone even though no review could
    // be shown.
    Run(parts.withdrawParticles->Duration() + 0.6);
    EXPECT_FALSE(Open());
    EXPECT_EQ(review->Launches(), 0);
    // The flag stays unset, so a flow that could not be had does not count as the one prompt.
    EXPECT_FALSE(Torvan::Prefs::GetBool(NativeReview::HasReviewedKey, false));
}

// ---- validation -----------------------------------------------------------------------------

// A scene validator whose key differs from the built-in one only in letter case.
class SceneEmulatorCheck : public Runtime::Component, public IWithdrawValidator {
public:
    // Validators are looked up by their key in lower case, so this one takes the place named
    // "Emulator" in the settings.
    std::string ValidatorKey() const override { return "EMULATOR"; }
    // Writes the error only when it fails; a passing check leaves the caller's text alone.
    bool Check(std::string& error) override {
        ++checks;
        if (pass) return true;
        error = "scene says no";
        return false;
    }
    bool pass = true;
    int checks = 0;
};

class Validation : public WalletTest::WalletScene {
protected:
    void TearDown() override {
        // The forced verdict is global to the platform layer and would otherwise reach the tests
        // that follow.
        Platform::ForceEmulatorVerdict(std::nullopt);
        WalletScene::TearDown();
    }
    WithdrawValidation& V() { return controller->GetWithdrawValidation(); }
    // A member of the fixture, so it listens from before SetUp until after TearDown and also
    // catches what is logged while the wallet starts.
    RuntimeLog log;
};

// The order of the decisions matters: no settings pass, inactive settings pass whatever the list,
// an active block without a list fails, and an active block with an empty list passes.
TEST_F(Validation, NoneOrInactiveSettingsCreateNoValidatorsAndPass) {
    struct Row {
        std::string settings;
        bool passes;
        const char* logged;
    } rows[] = {
        {"{}", true, "No validation module defined, passing true as default result"},
        {R"({"localWithdrawValidation":{"active":false,"validationKeys":["Emulator"]}})", true,
         "Validation is inactive, passing true as default result"},
        // Inactive is decided before the key list is looked at: a missing or empty list does
        // not matter then.
        {R"({"localWithdrawValidation":{"active":false}})", true,
         "Validation is inactive, passing true as default result"},
        {R"({"localWithdrawValidation":{"active":false,"validationKeys":[]}})", true,
         "Validation is inactive, passing true as default result"},
        {R"({"localWithdrawValidation":{"active":true}})", false,
         "Validation is missing key list, passing false as default result"},
        {R"({"localWithdrawValidation":{"active":true,"validationKeys":[]}})", true,
         "Validation Keys is empty, passing true as default result"},
    };
    for (const Row& row : rows) {
        TearDown();
        SetUp();
        log.Clear();
        // The settings are read during Start, so setting them after SetUp is early enough.
        settings = row.settings;
        Start();
        std::string error;
        EXPECT_EQ(V().Validate(error), row.passes) << row.settings;
        EXPECT_TRUE(log.Has(row.logged)) << row.settings;
        // The one verdict of its case, not another one's on the way.
        for (const char* other : {"No validation module defined", "Validation is inactive",
                                  "Validation is missing key list", "Validation Keys is empty"}) {
            // rfind with position 0 asks whether the text starts with the other message, which
            // leaves out the row's own verdict.
            if (std::string(row.logged).rfind(other, 0) != 0) {
                EXPECT_FALSE(log.Has(other)) << row.settings;
            }
        }
        if (!row.passes) {
            // A faulty configuration gives the general error text, since there is no validator to
            // supply one of its own.
            EXPECT_EQ(error, WithdrawValidation::InternalError);
        }
        // Only a full, active configuration makes validators.
        if (row.settings.find("\"active\":true,\"validationKeys\":[]") == std::string::npos) {
            EXPECT_TRUE(V().Validators().empty()) << row.settings;
        }
    }
}

TEST_F(Validation, TheFirstRegisteredKeyWinsAndTheEmulatorVerdictDecides) {
    // Created before Start, so that it is in the scene when the validators are gathered and
    // registers ahead of the built-in one.
    auto* sceneCheck = scene->CreateObject("SceneCheck")->AddComponent<SceneEmulatorCheck>();
    settings = R"({"localWithdrawValidation":{"active":true,"validationKeys":["Emulator"]}})";
    // The platform is told that it is an emulator. The built-in checker would fail on that, so the
    // pass below proves that the scene's own validator was asked.
    Platform::ForceEmulatorVerdict(true);
    Start();
    // The scene's validator took "emulator"; the built-in class is reported and left out.
    ASSERT_EQ(V().Validators().size(), 1u);
    EXPECT_EQ(V().Validators().at("emulator"), sceneCheck);
    EXPECT_TRUE(log.Has("Emulator was already instantiated"));
    // This line prints the key as the settings spell it, while the first pass below prints the
    // lower-case form.
    EXPECT_TRUE(log.Has("Validation initialized correctly, 1 keys found:\nEmulator"));
    EXPECT_TRUE(log.Has("0 out of 1 validators are unused"));
    EXPECT_TRUE(
        log.Has("Local withdraw validation - First pass:\n1 passed | 0 failed\n\nPassed:\nemulator,\n"));
    std::string error;
    EXPECT_TRUE(V().Validate(error));
    // A pass also writes the error string, so callers must go by the returned bool and not by
    // whether the text is empty.
    EXPECT_EQ(error, "no error on local withdraw validations");
    sceneCheck->pass = false;
    EXPECT_FALSE(V().Validate(error));
    EXPECT_EQ(error, "scene says no");
    EXPECT_TRUE(log.Has("emulator validator has not passed the test"));

    // Without a scene validator the built-in checker answers with the platform's verdict.
    TearDown();
    SetUp();
    // Two keys, of which only the first has a validator. Which error comes back shows how far the
    // check got.
    settings = R"({"localWithdrawValidation":{"active":true,"validationKeys":["emulator","Jailbreak"]}})";
    Platform::ForceEmulatorVerdict(true);
    Start();
    ASSERT_NE(V().Validators().at("emulator"), nullptr);
    EXPECT_FALSE(V().Validate(error));
    EXPECT_EQ(error, EmulatorChecker::Error);
    // The verdict is asked for at each Validate, so it can change after Start. The emulator check
    // now passes, and the unknown key fails the whole validation with the general error.
    Platform::ForceEmulatorVerdict(false);
    EXPECT_FALSE(V().Validate(error));
    EXPECT_EQ(error, WithdrawValidation::InternalError);
    EXPECT_TRUE(log.Has("Requested validator jailbreak is not a known validator"));
}

// Any one sign is enough: the hypervisor flag in the processor text, or a known maker or product
// name, even when the other texts are empty.
TEST(EmulatorDetection, VirtualMachinesCountAsEmulated) {
    std::string what;
    EXPECT_TRUE(
        Platform::DesktopEmulatorDetector::Detect("flags\t\t: fpu vme hypervisor sse\n", "", "", what));
    EXPECT_TRUE(
        Platform::DesktopEmulatorDetector::Detect("", "QEMU", "Standard PC (Q35 + ICH9, 2009)", what));
    EXPECT_TRUE(Platform::DesktopEmulatorDetector::Detect("", "innotek GmbH", "VirtualBox", what));
    EXPECT_FALSE(
        Platform::DesktopEmulatorDetector::Detect("flags\t\t: fpu vme sse\n", "LENOVO", "20XW", what));
    // The same string went through all four calls, so it must hold no finding from the earlier
    // ones after a negative result.
    EXPECT_TRUE(what.empty());
}

// ---- links ------------------------------------------------------------------------------------

class RecordingBrowser : public Platform::Browser {
public:
    // Records the address and reports success without opening anything.
    bool OpenUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

TEST_F(Validation, WalletLinksOpenTheSettingsAddressesElseTheHomePage) {
    auto browser = std::make_shared<RecordingBrowser>();
    // The browser is global, so the last line of the test takes it out again.
    Platform::SetBrowser(browser);
    settings =
        R"({"walletURLs":{"NFTMarketplace":"https://market.example/nft","Discord":"https://chat.example/x"}})";
    // The position of a link in this text is the index that the log lines show: Marketplace is 0,
    // Discord 1 and Other 2.
    auto* text = scene->CreateObject("Links", canvas)
                     ->AddComponent<Runtime::Text>(
                         "<link=Marketplace>buy</link> or <link=Discord>talk</link> <link=Other>more</link>");
    // The controller is added before Start, so it is already there when the settings bring the
    // addresses.
    auto* links = text->Object().AddComponent<WalletLinksController>(text);
    Tick();
    Start();
    // The clicks are raised on the text itself and not in the order of the links, so the opened
    // list has to follow the ids. "Marketplace" is served by the NFTMarketplace setting, and
    // "Other" has no setting and gets the home page.
    text->onLinkClicked.Invoke("Discord");
    text->onLinkClicked.Invoke("Marketplace");
    text->onLinkClicked.Invoke("Other");
    EXPECT_EQ(browser->opened,
              (std::vector<std::string>{"https://chat.example/x", "https://market.example/nft",
                                        WalletLinksController::HomePage}));
    EXPECT_TRUE(log.Has("URL clicked: linkInfo[1].id=Discord   ==>   url=https://chat.example/x"));
    EXPECT_TRUE(log.Has("URL clicked: linkInfo[2].id=Other   ==>   url=" + WalletLinksController::HomePage));
    EXPECT_EQ(links->marketplaceUrl, "https://market.example/nft");
    Platform::SetBrowser(nullptr);
}

}  // namespace
