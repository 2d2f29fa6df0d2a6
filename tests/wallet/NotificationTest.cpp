// Jackpot toasts: which feed is new, which entry goes first, the toast's texts, and the pacing of
// toasts on the game's clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/TorvanCommon.h"
#include "framework/support/FrameworkReset.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/UiKit.h"
#include "wallet/Event.h"
#include "wallet/Juice.h"
#include "wallet/NotificationController.h"
#include "wallet/NotificationScene.h"

using namespace Torvan::Wallet;
using namespace Torvan::Wallet::Notifications;

namespace {

// Builds one feed entry. The body keeps "{0}" for the player's name, while the jackpot's name is
// already written into it, so a test can tell the filled part from the fixed part.
NotificationData Win(const std::string& player, int amount, const std::string& jackpot = "Gold",
                     bool seen = false) {
    NotificationData n;
    n.playerName = player;
    n.amount = amount;
    n.jackpotName = jackpot;
    n.title = "Jackpot!";
    n.body = "{0} won the " + jackpot + " jackpot!";
    n.Seen = seen;
    return n;
}

TEST(JackpotFeed, ANewFeedHasAnotherLengthOrAnotherPlayerSomewhere) {
    const std::vector<NotificationData> held = {Win("Ann", 50), Win("Bob", 200)};
    EXPECT_TRUE(IsNewFeed(std::nullopt, held));
    EXPECT_FALSE(IsNewFeed(held, {Win("Ann", 999), Win("Bob", 1)}));  // amounts do not count
    // The same two wins in the other order count as new, because names are compared place by place
    // and not as a set.
    EXPECT_TRUE(IsNewFeed(held, {Win("Bob", 200), Win("Ann", 50)}));
    EXPECT_TRUE(IsNewFeed(held, {Win("Ann", 50)}));
}

TEST(JackpotFeed, TheBiggestUnseenWinOfTheJackpotGoesFirst) {
    // Dee's 900 is the largest amount but is already marked seen, so the first query lands on
    // Eve's 500 at index 4. Asked for Gold, Eve's Silver win drops out too, and Bob and Cid tie at
    // 200.
    const std::vector<NotificationData> feed = {Win("Ann", 50), Win("Bob", 200), Win("Cid", 200),
                                                Win("Dee", 900, "Gold", true), Win("Eve", 500, "Silver")};
    EXPECT_EQ(ChooseNotification(feed, ""), std::optional<std::size_t>(4));
    EXPECT_EQ(ChooseNotification(feed, "Gold"), std::optional<std::size_t>(1));  // the earlier of equals
    EXPECT_EQ(ChooseNotification(feed, "Bronze"), std::nullopt);
    EXPECT_EQ(ChooseNotification({}, ""), std::nullopt);
}

TEST(JackpotFeed, ToastTexts) {
    NotificationData n = Win("Ann", 1234567);
    EXPECT_EQ(NotificationBody(n), "Ann won the Gold jackpot!");
    EXPECT_EQ(NotificationAmount(n), "1,234,567");
    n.body = "no placeholder";
    EXPECT_EQ(NotificationBody(n), "no placeholder");
    n.body = "{0} and {0}";
    EXPECT_EQ(NotificationBody(n), "Ann and Ann");
    n.playerName = "{0}";  // a name that looks like the placeholder is not filled again
    EXPECT_EQ(NotificationBody(n), "{0} and {0}");
    // The minus sign stays outside the grouping: four digits give "-1,500".
    n.amount = -1500;
    EXPECT_EQ(NotificationAmount(n), "-1,500");
}

// Runs the toast controller in a bare scene on a clock moved by hand. Feeds go in through the
// static server response event, so the controller has to be listening before Feed is called, and
// results are read back from the canvas's children.
class Toasts : public ::testing::Test {
protected:
    // The canvas needs its rect and Canvas component before the toasts are attached to it. The
    // fixed seed makes the random show delay the same on every run, and one frame passes before
    // the test body starts.
    Toasts() {
        canvas = scene.CreateObject("Canvas");
        canvas->AddComponent<Runtime::UiRect>();
        canvas->AddComponent<Runtime::Canvas>();
        controller = AddJackpotToasts(scene, canvas, {});
        controller->Seed(7);
        Tick();
    }
    // The clock moves before the scene ticks, so the frame already sees the new time.
    void Tick(double seconds = 1.0 / 60) {
        clock.Advance(seconds);
        scene.Tick();
    }
    // Advances in frames of a sixtieth of a second instead of one jump, so timers and animations
    // pass through their middle states. The duration is rounded up to whole frames.
    void Run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) Tick();
    }
    void Feed(std::vector<NotificationData> feed) {
        BaseResponse response;
        response.jackpotNotifications = std::move(feed);
        Event::OnServerResponse(response, "");
    }
    // The bodies of the toasts on screen now.
    std::vector<std::string> Shown() const {
        std::vector<std::string> bodies;
        for (Runtime::GameObject* child : canvas->Children()) {
            // A destroyed toast can still be listed among the children, so it is skipped here.
            // Otherwise it would be counted as being on screen.
            if (child->Name() != "Jackpot Toast" || child->IsDestroyed()) continue;
            bodies.push_back(child->FindChild("Body")->GetComponent<Runtime::Text>()->GetText());
        }
        return bodies;
    }

    TestSupport::FrameworkState state;
    Runtime::ManualClock clock;
    // Built from the clock, which must therefore be declared above it. Members are destroyed in
    // reverse order, so the framework state outlives both the clock and the scene.
    Runtime::Scene scene{clock.AsClock()};
    Runtime::GameObject* canvas = nullptr;
    NotificationController* controller = nullptr;
};

// With a delay of 1 to 2 seconds, a run of 2.1 seconds is past the longest delay whatever the
// random draw. The 30 seconds is the least gap between two toasts.
const char* kSettings =
    R"({"isActive":true,"toastNotificationSettings":{"minTimeBetweenToasts":30,"showDelayMinTime":1,"showDelayMaxTime":2}})";

TEST_F(Toasts, BiggestFirstOnePerIntervalEachAfterItsDelay) {
    Torvan::TorvanCommon::SetGameSettings(kSettings);
    Run(1);
    Feed({Win("Ann", 50), Win("Bob", 200), Win("Cid", 200)});
    // No frame has run since the feed arrived, so this also shows that a toast is not put up
    // inside the event itself.
    EXPECT_TRUE(Shown().empty());  // the random delay first
    Run(2.1);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Bob won the Gold jackpot!"});
    // Ten seconds on, another try shows nothing and leaves the entries unseen.
    Run(8);
    NotificationController::TryShowNotification(std::string());
    Run(2.1);
    // Bob's toast has left the screen by now, so an empty list means that the extra try added
    // nothing.
    EXPECT_TRUE(Shown().empty());
    // Index 2 is Cid, the next in line. An entry marked seen by a try that came too early would be
    // lost from the queue.
    EXPECT_FALSE((*controller->Feed())[2].Seen);
    // After the interval the next biggest, then the last.
    Run(20);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Cid won the Gold jackpot!"});
    Run(30);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Ann won the Gold jackpot!"});
    Run(60);
    EXPECT_TRUE(Shown().empty());
    for (const NotificationData& n : *controller->Feed()) EXPECT_TRUE(n.Seen);
}

// A toast does not drop in over a popup nor over coins flying into the wallet: it waits for them.
TEST_F(Toasts, AToastWaitsForAnOpenPopupAndFlyingCoins) {
    Torvan::TorvanCommon::SetGameSettings(kSettings);
    Run(1);
    Runtime::GameObject* popup = scene.CreateObject("Popup", canvas);
    // A stretched rect with the dim fill is how this test stands in for an open popup.
    popup->AddComponent<Runtime::UiRect>()->Stretch(0);
    Torvan::Screens::Kit::Builder(scene, Torvan::Screens::Kit::Theme::Shipped())
        .Fill(popup, Torvan::Screens::Kit::Theme::Shipped().palette.dim);
    Runtime::GameObject* coin = scene.CreateObject("Coin", canvas);
    coin->AddComponent<Torvan::Wallet::UI::Juice::JuiceItem>();
    Feed({Win("Ann", 50)});
    // Five seconds is well past the longest delay of 2 seconds, so the delay is no longer what
    // holds the toast back.
    Run(5);
    EXPECT_TRUE(Shown().empty()) << "a popup is open";
    popup->SetActive(false);
    Run(1);
    EXPECT_TRUE(Shown().empty()) << "coins are flying";
    coin->Destroy();
    // The wait is not followed by a new delay: that would take at least 1 second, and the toast is
    // up within 0.2.
    Run(0.2);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Ann won the Gold jackpot!"});
}

TEST_F(Toasts, TheSameFeedAgainChangesNothingAndInactiveSettingsShowNone) {
    Torvan::TorvanCommon::SetGameSettings(
        R"({"isActive":false,"toastNotificationSettings":{"minTimeBetweenToasts":1}})");
    Run(1);
    Feed({Win("Ann", 50)});
    // Length and name match the feed already held, so the whole second list is dropped. Its amount
    // of 70 and its seen mark must not reach the held entry, as checked below.
    Feed({Win("Ann", 70, "Gold", true)});  // same names: not new
    Run(5);
    EXPECT_TRUE(Shown().empty());
    ASSERT_TRUE(controller->Feed());
    EXPECT_EQ((*controller->Feed())[0].amount, 50);
    EXPECT_FALSE((*controller->Feed())[0].Seen);
}

TEST_F(Toasts, AHugeFeedWithOddEntriesShowsOneToastAtATime) {
    Torvan::TorvanCommon::SetGameSettings(
        R"({"isActive":true,"toastNotificationSettings":{"minTimeBetweenToasts":5,"showDelayMinTime":3,"showDelayMaxTime":-1}})");
    Run(1);
    std::vector<NotificationData> feed;
    // The amounts cycle from -3 to 3, so the feed is full of negative, zero and equal wins. The
    // largest is added last, so the choice has to look through the entire list.
    for (int i = 0; i < 10000; ++i) feed.push_back(Win("P" + std::to_string(i), i % 7 - 3));
    feed.push_back(Win("Max", 2'000'000'000));
    Feed(feed);
    Run(3.1);  // a maximum below the minimum delays by the minimum
    EXPECT_EQ(Shown(), std::vector<std::string>{"Max won the Gold jackpot!"});
    // Ten seconds covers more than one 5 second interval, so further toasts fall due, but two must
    // not be on screen together.
    Run(10);
    EXPECT_LE(Shown().size(), 1u);
}

}  // namespace
