// The balance badge, its reminders and colours, the coin spawner, and the wallet's screen
// proxies on the screen stack.
#include <gtest/gtest.h>

#include "framework/Prefs.h"
#include "runtime/Effects.h"
#include "screens/ScreenController.h"
#include "support/ResetAll.h"
#include "wallet/NumberFormat.h"
#include "wallet/WalletFixture.h"

using namespace Torvan::Wallet;
using WalletTest::WalletReply;

namespace {

using WalletDisplay = WalletTest::WalletScene;

// The two patterns differ in the decimals: "0.00" pads to two places, so 0 becomes "0.00", while
// "0.##" writes only the digits that are there, so 1200.5 keeps one and 7 has none and no point
// either. Both group the thousands with commas, and 1234567.891 loses its third decimal.
TEST(WalletNumberFormat, FormatsLikeTheBadgePatterns) {
    EXPECT_EQ(FormatNumber("{0:#,##0.00}", 1234567.891), "1,234,567.89");
    EXPECT_EQ(FormatNumber("{0:#,##0.00}", 0), "0.00");
    EXPECT_EQ(FormatNumber("{0:#,##0.##}", 1200.5), "1,200.5");
    EXPECT_EQ(FormatNumber("{0:#,##0.##}", 7), "7");
    // Text around the placeholder passes through untouched, sprite tag included, and a bare {0}
    // writes the number without a pattern.
    EXPECT_EQ(FormatNumber("Min Cashout: <sprite=1> {0}", 100), "Min Cashout: <sprite=1> 100");
}

// A number with no value in its field's type (1e30 coins per flight) used to be converted
// anyway, which is undefined behaviour; it keeps the default now, and so does a wrong kind.
TEST(WalletSceneValues, NumbersOutOfRangeAndWrongKindsKeepTheDefaults) {
    // The expectations compare with a default-constructed record instead of literals, so changing
    // a default does not break this test.
    const WalletSceneValues defaults;
    const WalletSceneValues read = WalletSceneValues::FromScene(nlohmann::json::parse(R"({"wallet": {
        "maxSpawns": 1e30, "moveTime": 1e300, "coinColor": "#12345", "colorLerpTime": "slow",
        "locationsToUseAlternateColor": ["LosePopup", 3], "delayBetweenSpawns": 0.5}})"));
    EXPECT_EQ(read.maxSpawns, defaults.maxSpawns);
    EXPECT_EQ(read.moveTime, defaults.moveTime);
    EXPECT_EQ(read.coinColor, defaults.coinColor);
    EXPECT_EQ(read.colorLerpTime, defaults.colorLerpTime);
    // The 3 spoils the whole list: it falls back to the default as one value, and "LosePopup" is
    // not picked out of it.
    EXPECT_EQ(read.alternateColorLocations, defaults.alternateColorLocations);
    EXPECT_EQ(read.delayBetweenSpawns, 0.5f);  // a good value beside them is read
    // A fraction is no count of coins either; a whole number written with one is.
    EXPECT_EQ(
        WalletSceneValues::FromScene(nlohmann::json::parse(R"({"wallet": {"maxSpawns": 12.7}})")).maxSpawns,
        defaults.maxSpawns);
    EXPECT_EQ(
        WalletSceneValues::FromScene(nlohmann::json::parse(R"({"wallet": {"maxSpawns": 12.0}})")).maxSpawns,
        12);
}

TEST_F(WalletDisplay, TheSheetsAndTheBadgeTakeTheirColoursFromThePalette) {
    // This is a reference into the fixture's own sceneValues, so the colours set through it are
    // the ones the next SetUp builds with. All six differ, so a widget that takes its neighbour's
    // colour fails.
    Torvan::Screens::Kit::Palette& palette = sceneValues.theme.palette;
    palette.backdrop = Runtime::Color::FromHex(0x010203);
    palette.sheet = Runtime::Color::FromHex(0x040506);
    palette.confirm = Runtime::Color::FromHex(0x070809);
    palette.badge = Runtime::Color::FromHex(0x0a0b0c);
    palette.info = Runtime::Color::FromHex(0x0d0e0f);
    palette.toast = Runtime::Color::FromHex(0x101112);
    // The fixture has already built its scene with the default palette by the time the body runs.
    // It has to be taken down and built again for the new colours to reach the images.
    TearDown();
    SetUp();
    Runtime::GameObject* info = canvas->FindChild("WalletInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetComponent<Runtime::Image>()->GetColor(), palette.backdrop);
    EXPECT_EQ(info->FindChild("Card")->GetComponent<Runtime::Image>()->GetColor(), palette.sheet);
    EXPECT_EQ(info->FindChild("Continue")->GetComponent<Runtime::Image>()->GetColor(), palette.confirm);
    // The info sheet can be found as soon as the scene is built, but the badge is looked up only
    // after Start.
    Start();
    Runtime::GameObject* badge = canvas->FindChild("WalletDisplay");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->GetComponent<Runtime::Image>()->GetColor(), palette.badge);
    EXPECT_EQ(badge->FindChild("MoreInfo")->GetComponent<Runtime::Image>()->GetColor(), palette.info);
    EXPECT_EQ(badge->FindChild("Reminder")->GetComponent<Runtime::Image>()->GetColor(), palette.toast);
}

TEST_F(WalletDisplay, TheMinimumCashOutShowsFromTwoOn) {
    Start();
    Tick();
    UI::WalletDisplay* display = controller->Display();
    // Minimums below 2 blank the label, and -1 is also what a reply without a minimum yields. The
    // loop ends on 2, so the label holds text when the reply below has to replace it.
    for (auto [value, text] : std::vector<std::pair<int, std::string>>{
             {-1, ""}, {0, ""}, {1, ""}, {2, "Min Cashout: <sprite=1> 2"}}) {
        display->SetWithdrawMin(value);
        EXPECT_EQ(display->GetParts().minWithdrawText->GetText(), text) << value;
    }
    // A server reply with another minimum rewrites it.
    Event::RefreshWallet();
    // Answers the request that RefreshWallet sent. The fixture's reply carries a minimum of 100,
    // which takes the place of the 2 set by hand.
    server->Reply(WalletReply(50));
    EXPECT_EQ(display->GetParts().minWithdrawText->GetText(), "Min Cashout: <sprite=1> 100");
}

TEST_F(WalletDisplay, TheBadgeShowsTheBalanceAndOpensWithdrawWhenClicked) {
    // The balance comes in through the first server reply, as in play, and the Tick after it lets
    // the badge take it over before its parts are read.
    Start(WalletReply(1234.5));
    Tick();
    UI::WalletDisplay* display = controller->Display();
    EXPECT_FLOAT_EQ(display->GetParts().canvasGroup->Alpha(), 1);
    EXPECT_EQ(display->GetParts().valueText->GetText(), "1,234.50");
    int opened = 0;
    Event::Transition::GoToWithdraw.Add([&] { ++opened; });
    EXPECT_TRUE(display->GetParts().button->Press());
    EXPECT_EQ(opened, 1);
}

// Three reminders in one configuration: "hundred" and "missing" fire when the balance passes 100
// or 150, and "third" fires on the third win. The type may be a name or a number. "missing" has no
// entry in displayText on purpose, so that a match without text can be tested.
class WalletReminders : public WalletTest::WalletScene {
protected:
    void SetUp() override {
        settings = R"({"walletToastSettings":{"displayConfigs":[
            {"type":"OnValuePassed","threshold":100,"displayId":"hundred","showImmediate":false},
            {"type":1,"threshold":150,"displayId":"missing","showImmediate":true},
            {"type":0,"threshold":3,"displayId":"third","showImmediate":true}],
          "displayText":{"hundred":{"title":"100 reached","subtitle":"Cash out soon"},
                         "third":{"title":"Third win","subtitle":"Keep going"}}}})";
        WalletScene::SetUp();
    }
    // The title is filled in when a reminder is chosen, not when it appears, so it can be read
    // right after Rise. Whether the toast is visible has to be asked of reminderObject.
    std::string Title() { return controller->Display()->GetParts().reminderTitle->GetText(); }
    // Raises the juice event directly, with no server reply. Each call also counts as one win, so
    // the number of calls in a test matters for the "third" reminder.
    void Rise(float before, float after) { Event::OnWalletSetJuiceStart(before, after); }
};

TEST_F(WalletReminders, ValuePassedFiresOnlyWhenTheThresholdIsCrossed) {
    Start();
    Tick();
    // Starting on the threshold is not crossing it, so 100 to 120 stays silent. 95 to 100 fires,
    // because the start must lie below the threshold while the end may equal it. These are only
    // two wins, so "third" cannot interfere.
    Rise(100, 120);
    EXPECT_EQ(Title(), "");
    Rise(95, 100);
    EXPECT_EQ(Title(), "100 reached");
}

TEST_F(WalletReminders, AConfigWithoutTextIsSkippedAndTheWinCountPersists) {
    // The stored count is set before Start, so the two rises below bring it to 2 and 3.
    Torvan::Prefs::SetInt(UI::WalletDisplay::WinCountKey, 1);
    Start();
    Tick();
    Rise(140, 160);  // count 2: "missing" matches but has no text
    EXPECT_EQ(Title(), "");
    // 160 to 170 crosses neither 100 nor 150, so only the win count can have chosen this title.
    Rise(160, 170);  // count 3
    EXPECT_EQ(Title(), "Third win");
    EXPECT_EQ(Torvan::Prefs::GetInt(UI::WalletDisplay::WinCountKey), 3);
}

TEST_F(WalletReminders, AToastChosenWhileNotClickableWaitsForTheBadge) {
    Start();
    Tick();
    // The badge is blocked before the rise, so the reminder is chosen but has to be held back.
    Event::SetWalletClickable(false);
    Rise(95, 100);
    auto* reminder = controller->Display()->GetParts().reminderObject;
    EXPECT_TRUE(controller->Display()->WaitingForWalletClickable());
    // One second is longer than the usual half-second delay, so it is the blocked badge and not
    // the delay that keeps the toast hidden.
    Run(1);
    EXPECT_FALSE(reminder->ActiveSelf());
    Event::SetWalletClickable(true);
    // Shown without the half-second delay.
    Tick();
    Tick();
    EXPECT_TRUE(reminder->ActiveSelf());
    // Four seconds are enough for the toast to run its course and hide itself again.
    Run(4);
    EXPECT_FALSE(reminder->ActiveSelf());
}

TEST_F(WalletDisplay, TheBadgeTakesTheAlternateColourOnListedScreens) {
    // This test needs its own scene values, so it drops the fixture's scene and repeats the set-up
    // by hand. The reset comes before the server and the scene, so that what is installed
    // afterwards stands.
    TearDown();
    Torvan::Wallet::WalletSceneValues values;
    TestSupport::ResetAll();
    server = std::make_shared<WalletTest::FakeWalletServer>();
    Torvan::TorvanCommon::SetServerInterface(server);
    scene = std::make_unique<Runtime::Scene>(clock.AsClock());
    canvas = scene->CreateObject("Canvas");
    canvas->AddComponent<Runtime::UiRect>();
    canvas->AddComponent<Runtime::Canvas>();
    // The entries are compared with the name given to the transition, so this must be spelled
    // exactly like the RecordTransition call below.
    values.alternateColorLocations = {"WithdrawScreen"};
    // With no fade time the colour changes within the transition itself, and the checks can read
    // it without a Tick.
    values.colorLerpTime = 0;
    parts = AddWallet(*scene, canvas, values, false);
    controller = parts.controller;
    Start();
    Tick();
    Torvan::TorvanEvents::RecordTransition("WithdrawScreen");
    EXPECT_EQ(controller->Display()->GetParts().valueText->GetColor(), values.alternateColor);
    // Going to a screen that is not on the list brings the default colour back.
    Torvan::TorvanEvents::RecordTransition("GameScreen");
    EXPECT_EQ(controller->Display()->GetParts().valueText->GetColor(), values.defaultColor);
}

class WalletSpawner : public WalletTest::WalletScene {};

TEST_F(WalletSpawner, ZeroCoinsCompleteAtOnceAndTooManyAreCapped) {
    int completed = 0;
    // With nothing to spawn, the completion callback runs inside the call: the check follows
    // without any time passing. The hit callback may be null.
    parts.spawner->SpawnJuice(
        0, "wallet/coin", source, source, false, [&] { ++completed; }, nullptr);
    EXPECT_EQ(completed, 1);
    // Empties the log so that the message checked below can only come from the second call.
    state.ClearLines();
    int hits = 0;
    parts.spawner->SpawnJuice(
        80, "wallet/coin", source, source, false, [&] { ++completed; }, [&] { ++hits; });
    EXPECT_TRUE(state.Logged("Tried to spawn more juice items than is allowed, Max: 50"));
    // Allows 0.15 s for each of the 50 coins, 7.5 s in all, and 2 s more for the last ones to
    // land.
    Run(50 * 0.15 + 2);
    EXPECT_EQ(parts.spawner->CoinsCreated(), 50);
    // One hit for each coin that was really made, so 50 and not the 80 asked for. Completion still
    // comes once per call, which makes 2 with the empty one.
    EXPECT_EQ(hits, 50);
    EXPECT_EQ(completed, 2);
}

TEST_F(WalletSpawner, EachCoinBurstsBetweenHalfAndOneUnitOnEachAxis) {
    parts.spawner->SpawnJuice(40, "wallet/coin", source, source, false, nullptr, nullptr);
    // 40 coins at 0.15 s each take 6 s, and 40 stays below the cap of 50.
    Run(40 * 0.15);
    int seen = 0;
    for (auto* coin : scene->FindObjectsOfType<UI::Juice::JuiceItem>(true)) {
        // The burst may go either way on an axis, so the size of the offset is checked and not its
        // sign.
        Runtime::Vec2 offset = coin->BurstOffset();
        EXPECT_GE(std::abs(offset.x), 0.5f);
        EXPECT_LE(std::abs(offset.x), 1.0f);
        EXPECT_GE(std::abs(offset.y), 0.5f);
        EXPECT_LE(std::abs(offset.y), 1.0f);
        ++seen;
    }
    // Guards against a loop that found no coins and so checked nothing.
    EXPECT_GE(seen, 5);
}

TEST_F(WalletDisplay, AWalletScreenSwitchedOnDirectlyJoinsTheStackUnderItsProxyName) {
    auto* stackObject = scene->CreateObject("Screens");
    auto* stack = stackObject->AddComponent<Torvan::Screens::ScreenController>();
    stack->InitializeController();
    Start();
    std::vector<std::string> transitions;
    // Collects the target of each transition, so the comparison below also fails if the screen is
    // announced twice.
    Torvan::TorvanEvents::SubscribeToTransition(
        [&](const Torvan::OptText& to, const Torvan::OptText&) { transitions.push_back(to.value_or("")); });
    Event::Transition::GoToInfo();
    auto* info = scene->FindObjectOfType<UI::InfoScreen>(true);
    ASSERT_TRUE(info->Object().ActiveSelf());
    ASSERT_NE(stack->CurrentScreen(), nullptr);
    EXPECT_EQ(stack->CurrentScreen()->ScreenName(), "RulesScreen");
    EXPECT_EQ(transitions, (std::vector<std::string>{"RulesScreen"}));
    // Hiding the info screen must also take its proxy off the stack; otherwise the stack would go
    // on naming a screen that is switched off.
    Event::Transition::HideInfo();
    EXPECT_FALSE(info->Object().ActiveSelf());
    EXPECT_EQ(stack->CurrentScreen(), nullptr);
}

TEST_F(WalletDisplay, WithTheOverrideTheInfoTransitionOpensTheRulesScreenThroughTheStack) {
    auto* stack = scene->CreateObject("Screens")->AddComponent<Torvan::Screens::ScreenController>();
    stack->InitializeController();
    Start();
    // The override is set up after Start, when the wallet has already hooked its own handler to
    // GoToInfo. The count of 1 shows that the override replaces that handler; with both in place
    // one event would be handled twice.
    parts.override_ = scene->CreateObject("WalletOverride")->AddComponent<WalletOverride>();
    parts.override_->InitializeController();
    EXPECT_EQ(Event::Transition::GoToInfo.Count(), 1u);
    Event::Transition::GoToInfo();
    ASSERT_NE(stack->CurrentScreen(), nullptr);
    EXPECT_EQ(stack->CurrentScreen()->ScreenName(), "RulesScreen");
    // The info screen's own buttons close it again.
    Tick();
    // The search includes inactive objects, so a screen that failed to open is still found and the
    // check on its button means something.
    auto* info = scene->FindObjectOfType<UI::InfoScreen>(true);
    auto* close = info->Object().FindChild("Close")->GetComponent<Runtime::Button>();
    EXPECT_TRUE(close->Press());
    EXPECT_FALSE(info->Object().ActiveSelf());
}

}  // namespace
