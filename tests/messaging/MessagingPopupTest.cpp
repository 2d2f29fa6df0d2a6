// The message popups, one per action type, against a scripted cloud backend, a scripted HTTP
// client for the pictures and a decoder that answers when the test pumps.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "FakeCloud.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanCommonPrefs.h"
#include "framework/TorvanEvents.h"
#include "framework/support/FakeHttp.h"
#include "framework/support/FrameworkReset.h"
#include "messaging/MessagingScene.h"
#include "messaging/TorvanMessaging.h"
#include "platform/Device.h"
#include "platform/ImageDecoder.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"

namespace {

using Torvan::TorvanCommon;
using Torvan::Messaging::Message;
using Torvan::Messaging::TorvanMessaging;
using Torvan::Messaging::TorvanMessagingController;

// Decode settles the result at once but queues it, and the callback runs when the test calls Pump.
// The exact bytes "picture" decode; anything else, such as "junk", comes back with an error text
// and no pixels.
class FakeDecoder final : public Platform::IImageDecoder {
public:
    void Decode(std::string bytes, Platform::ImageLimits, Platform::DecodeCallback done) override {
        ++decodes;
        Platform::DecodedImage image;
        if (bytes == "picture") {
            image.width = 2;
            image.height = 3;
            // Four bytes for each of the 2 x 3 pixels, 24 in all.
            image.rgba.assign(2 * 3 * 4, 255);
        } else {
            image.error = "The data is not a PNG or JPEG picture";
        }
        ready.emplace_back(std::move(image), std::move(done));
    }
    void Pump() {
        while (!ready.empty()) {
            // The entry is moved out and popped before its callback runs, so a callback that
            // starts another decode cannot disturb the one in hand. The loop then delivers the new
            // one in the same pump.
            auto [image, done] = std::move(ready.front());
            ready.pop_front();
            done(std::move(image));
        }
    }
    int decodes = 0;
    std::deque<std::pair<Platform::DecodedImage, Platform::DecodeCallback>> ready;
};

// Records the addresses instead of opening them and reports success.
class FakeBrowser : public Platform::Browser {
public:
    bool OpenUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

// Puts the messaging controller on a canvas in a scene of its own and drives it by hand: cloud
// calls wait for Reply or Fail, downloads and decodes wait for Tick.
class MessagingPopups : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::ResetAll();
        cloud = std::make_shared<MessagingTest::FakeCloud>();
        TorvanCommon::SetServerInterface(cloud);
        Platform::SetImageDecoder(&decoder);
        Platform::SetBrowser(browser);
        // The address picks the outcome: "missing" in it gives a 404, "junk" gives bytes that the
        // decoder refuses, and any other address gives the picture.
        http.SetResponder([](const Platform::HttpRequest& r) {
            if (r.url.find("missing") != std::string::npos) return TestSupport::FakeHttp::Reply(404, "");
            if (r.url.find("junk") != std::string::npos) return TestSupport::FakeHttp::Reply(200, "junk");
            return TestSupport::FakeHttp::Reply(200, "picture");
        });
        scene = std::make_unique<Runtime::Scene>(clock.AsClock());
        canvas = scene->CreateObject("Canvas");
        canvas->AddComponent<Runtime::UiRect>();
        canvas->AddComponent<Runtime::Canvas>();
        Torvan::Messaging::MessagingSceneValues values;
        values.gameStoreUrl = "https://store.example/game";
        controller = Torvan::Messaging::AddMessaging(*scene, canvas, values);
        controller->InitializeController();
        // Flattens an event to location|description|description2|description3|number, with absent
        // texts left empty and the number cut to an integer, so that a test can compare a single
        // line.
        events = Torvan::TorvanEvents::OnEventFired.Connect([this](const Torvan::EventData& e) {
            recorded.push_back(e.location.value_or("") + "|" + e.eventDescription.value_or("") + "|" +
                               e.eventDescription2.value_or("") + "|" + e.eventDescription3.value_or("") +
                               "|" + std::to_string(static_cast<int>(e.numberInfo)));
        });
        // The flag is set and not counted, so one hide clears it after any number of shows;
        // loadingShows keeps that number.
        loadingShown = TorvanCommon::ShowLoading.Connect([this] {
            loading = 1;
            ++loadingShows;
        });
        loadingHidden = TorvanCommon::HideLoading.Connect([this] { loading = 0; });
        Tick();
    }
    void TearDown() override {
        events.Disconnect();
        scene.reset();
        // The installed pointer refers to a member of this fixture, so it must be cleared before
        // the fixture is destroyed.
        Platform::SetImageDecoder(nullptr);
        TestSupport::ResetAll();
    }
    // One frame of 1/60 second. The order lets a picture get through in a single call: the HTTP
    // pump delivers the bytes, the decoder pump delivers the pixels decoded from them, and the
    // scene then updates with both done.
    void Tick() {
        http.Pump();
        decoder.Pump();
        clock.Advance(1.0 / 60);
        scene->Tick();
    }
    // Raises ShowMessage directly, so the rules about transitions, priorities and filters play no
    // part. A failed parse ends this helper but not the calling test.
    void Show(const std::string& json) {
        Message message;
        ASSERT_EQ(Torvan::Json::Read(nlohmann::json::parse(json), message).Error(), "");
        TorvanMessaging::ShowMessage.Invoke(message);
        // The picture, then the popup's turn (a moment after nothing else shows).
        for (int i = 0; i < 30; ++i) Tick();
    }
    // Takes the container's direct children as the open popups, and gives an empty list when there
    // is no container. The list is a copy of the pointers, so get a new one after a popup has
    // closed.
    std::vector<Runtime::GameObject*> Popups() const {
        std::vector<Runtime::GameObject*> out;
        if (auto* container = controller->Container()) {
            for (auto* child : container->Children()) out.push_back(child);
        }
        return out;
    }
    bool ContainerShown() const { return controller->Container() && controller->Container()->ActiveSelf(); }
    // Searches depth first, starting with the object itself, and returns the first match in child
    // order or null.
    static Runtime::GameObject* FindIn(Runtime::GameObject* object, const std::string& name) {
        if (object->Name() == name) return object;
        for (auto* child : object->Children())
            if (auto* found = FindIn(child, name)) return found;
        return nullptr;
    }
    // Stops at the first object of that name in the first popup that has one, without looking
    // further for one that carries a button.
    Runtime::Button* Find(const std::string& name) const {
        for (auto* popup : Popups()) {
            if (auto* found = FindIn(popup, name)) return found->GetComponent<Runtime::Button>();
        }
        return nullptr;
    }
    void Press(const std::string& name) {
        auto* button = Find(name);
        ASSERT_TRUE(button) << name;
        button->Press();
        // A frame for a popup closed by the press to leave the container, since the tests count
        // the popups right after pressing.
        Tick();
    }
    bool Recorded(const std::string& line) const {
        for (const auto& r : recorded)
            if (r == line) return true;
        return false;
    }

    TestSupport::FrameworkState state;
    TestSupport::FakeHttp http;
    FakeDecoder decoder;
    std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
    std::shared_ptr<MessagingTest::FakeCloud> cloud;
    Runtime::ManualClock clock;
    std::unique_ptr<Runtime::Scene> scene;
    // Neither canvas nor controller is owned here: both live in the scene and must not be used
    // once TearDown has reset it.
    Runtime::GameObject* canvas = nullptr;
    TorvanMessagingController* controller = nullptr;
    Runtime::Connection events, loadingShown, loadingHidden;
    std::vector<std::string> recorded;
    int loading = 0;  // 1 while the loading popup shows
    int loadingShows = 0;
};

using MessagingTest::kMessagesLambda;
// Claims go to an endpoint of their own, so they are counted apart from the message calls.
const char* Claim = "Framework-ClaimInstantReward";

// The popup stays open and pressable while a claim is waiting, so a second press sends a second
// claim. The first grant closes the popup with that second claim still unanswered.
TEST_F(MessagingPopups, InstantRewardClaimsOnEveryPressAndHandsTheWalletItsReply) {
    std::vector<std::string> wallet;
    auto heard = TorvanCommon::OnWalletData.Connect([&](const std::string& text) { wallet.push_back(text); });
    Show(R"({"guid":"bonus","info":{"imageURL":"http://pictures/bonus.png",
             "clickAction":{"type":"Reward","rewards":[{"prop":"Sats","amount":20}]}}})");
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_TRUE(ContainerShown());
    EXPECT_EQ(cloud->Count(kMessagesLambda, "markSeen"), 1);
    EXPECT_TRUE(Recorded("bonus|Popup_Shown|InstantReward|bonus|0"));
    Press("Message Button");
    Press("Message Button");
    // A claim carries no op, so it is counted without one, while clicked goes to the messages
    // endpoint with its op.
    EXPECT_EQ(cloud->Count(Claim), 2) << "each press claims; the backend grants one";
    EXPECT_EQ(cloud->Count(kMessagesLambda, "clicked"), 2);
    // A press sends clicked first and the claim second, so the last request is the claim.
    EXPECT_EQ(cloud->requests.back().body["messageGuid"], "bonus");
    // The shown event writes InstantReward as one word and the clicked event as two; whatever
    // reads the events has to match both spellings.
    EXPECT_TRUE(Recorded("bonus|Popup_Clicked|Instant Reward|bonus|0"));
    EXPECT_EQ(loadingShows, 2);
    EXPECT_EQ(loading, 1);
    // Answers come in order: markSeen, clicked, claim, clicked, claim.
    cloud->Reply("{}");
    cloud->Reply("{}");
    cloud->Reply(R"({"currentAmount":30})");
    Tick();
    EXPECT_EQ(wallet, std::vector<std::string>{R"({"currentAmount":30})"});
    EXPECT_TRUE(Popups().empty()) << "a granted reward closes its popup";
    EXPECT_FALSE(ContainerShown());
    // The second click and claim are answered after the popup has gone. The late refusal must
    // still reach its callback without touching the wallet or leaving the loading popup up.
    cloud->Reply("{}");
    cloud->Fail("Reward already claimed");
    EXPECT_EQ(wallet.size(), 1u) << "a refused claim changes nothing";
    EXPECT_EQ(loading, 0);
}

TEST_F(MessagingPopups, RefusedClaimKeepsThePopupOpen) {
    Show(R"({"guid":"bonus","info":{"imageURL":"http://pictures/b.png","clickAction":{"type":"Reward"}}})");
    Press("Message Button");
    // The two replies go to markSeen and clicked, so the failure lands on the claim.
    cloud->Reply("{}");
    cloud->Reply("{}");
    cloud->Fail("No instant reward for message bonus");
    Tick();
    EXPECT_EQ(Popups().size(), 1u);
    EXPECT_TRUE(ContainerShown());
    EXPECT_EQ(loading, 0);
    // A refusal must leave the popup usable: its close button still works, and the container goes
    // with the last popup.
    Press("Message Close Button");
    EXPECT_TRUE(Popups().empty());
    EXPECT_FALSE(ContainerShown());
}

// Neither action waits for the backend: no call is answered in this test, yet each popup closes on
// its press.
TEST_F(MessagingPopups, LinkAndLocalRewardActThenClose) {
    std::vector<int> rewards;
    auto heard = TorvanMessagingController::OnLocalRewardsReceived.Connect(
        [&](const std::vector<Torvan::Messaging::MessageLocalReward>& r) {
            for (const auto& x : r) rewards.push_back(x.amount);
        });
    Show(R"({"guid":"link","info":{"imageURL":"http://pictures/l.png",
             "clickAction":{"type":"externalLink","URL":"https://example.org/learn"}}})");
    EXPECT_TRUE(Recorded("link|Popup_Shown|https://example.org/learn|link|0"));
    Press("Message Button");
    EXPECT_EQ(browser->opened, std::vector<std::string>{"https://example.org/learn"});
    EXPECT_TRUE(Recorded("link|Popup_Clicked|https://example.org/learn|link|0"));
    EXPECT_EQ(cloud->Count(kMessagesLambda, "clicked"), 1);
    EXPECT_TRUE(Popups().empty());
    EXPECT_FALSE(ContainerShown());

    // The markSeen and clicked calls of the first message are still waiting here, which must not
    // hold up the next popup.
    Show(R"({"guid":"gift","info":{"imageURL":"http://pictures/g.png",
             "clickAction":{"type":"Local","rewards":[{"prop":"hints","amount":3}]}}})");
    EXPECT_TRUE(Recorded("gift|Popup_Shown|LocalReward|gift|0"));
    Press("Message Button");
    EXPECT_EQ(rewards, std::vector<int>{3});
    EXPECT_TRUE(Recorded("gift|Popup_Clicked|Local Reward|gift|0"));
    // The count runs over both messages: one click on the link and one on the gift.
    EXPECT_EQ(cloud->Count(kMessagesLambda, "clicked"), 2);
    EXPECT_TRUE(Popups().empty());
}

// Rating the first message sets HasRated. The second has another guid and still shows no popup,
// since the flag belongs to the player and not to the message.
TEST_F(MessagingPopups, RatingOpensTheStoreOnceThenIsOnlyMarkedSeen) {
    Show(R"({"guid":"rate","info":{"clickAction":{"type":"rate"}}})");
    EXPECT_EQ(http.Requests().size(), 0u) << "a rating message needs no picture";
    EXPECT_TRUE(Recorded("rate|Popup_Shown|https://store.example/game|Rate_Us|0"));
    EXPECT_EQ(cloud->Count(kMessagesLambda, "markSeen"), 1);
    Press("Rate Button");
    EXPECT_TRUE(Torvan::TorvanCommonPrefs::HasRated());
    EXPECT_EQ(browser->opened, std::vector<std::string>{"https://store.example/game"});
    // The number at the end tells the two answers apart: 1 for rating, 0 for Not Now.
    EXPECT_TRUE(Recorded("rate|Popup_Clicked|https://store.example/game|Rate_Us|1"));
    EXPECT_EQ(cloud->Count(kMessagesLambda, "clicked"), 1);
    EXPECT_TRUE(Popups().empty());
    EXPECT_FALSE(ContainerShown());
    // Hides the fixture's connection of the same name within this test. Taken before the second
    // message, so an equal count afterwards means that no event was recorded.
    size_t events = recorded.size();
    Show(R"({"guid":"rate2","info":{"clickAction":{"type":"rate"}}})");
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(recorded.size(), events) << "no Popup_Shown for a player who has rated";
    EXPECT_EQ(cloud->Count(kMessagesLambda, "markSeen"), 2);
}

TEST_F(MessagingPopups, RatingDismissedRecordsZeroAndSendsNothing) {
    Show(R"({"guid":"rate","info":{"clickAction":{"type":"rate"}}})");
    // Taken after the popup has shown and markSeen has gone out, so an equal count later proves
    // that the dismissal itself sends nothing.
    size_t sent = cloud->requests.size();
    Press("Not Now Button");
    EXPECT_TRUE(Recorded("rate|Popup_Clicked|https://store.example/game|Rate_Us|0"));
    EXPECT_EQ(cloud->requests.size(), sent);
    EXPECT_FALSE(Torvan::TorvanCommonPrefs::HasRated());
    EXPECT_FALSE(ContainerShown());
}

TEST_F(MessagingPopups, UnusableMessagesShowNothingAndSendNothing) {
    struct Case {
        const char* json;
        const char* log;
    };
    // The first four cases have an action that cannot be shown. The last two have a usable action
    // and fail on the picture, one at the download and one at the decode.
    for (
        const Case& c : std::vector<Case>{
            {R"({"guid":"iap","info":{"imageURL":"http://pictures/i.png","clickAction":{"type":"IAP"}}})",
             "Trying to show popup of type IAP without USE_IAPS defined"},
            {R"({"guid":"rv","info":{"imageURL":"http://pictures/r.png","clickAction":{"type":"RV"}}})",
             "Trying to show popup of type RV without USE_ADS defined"},
            {R"({"guid":"odd","info":{"imageURL":"http://pictures/o.png","clickAction":{"type":"Teleport"}}})",
             "no action this game knows"},
            {R"({"guid":"bare"})", "no action this game knows"},
            {R"({"guid":"gone","info":{"imageURL":"http://pictures/missing.png","clickAction":{"type":"Reward"}}})",
             "HTTP 404"},
            {R"({"guid":"junk","info":{"imageURL":"http://pictures/junk","clickAction":{"type":"Reward"}}})",
             "not a PNG or JPEG"},
        }) {
        SCOPED_TRACE(c.json);
        loading = 1;  // as if fetched by id
        Show(c.json);
        EXPECT_TRUE(state.Logged(c.log));
        EXPECT_TRUE(Popups().empty());
        // Nothing clears the requests between cases, so this also fails if an earlier case sent
        // something late.
        EXPECT_TRUE(cloud->requests.empty()) << "neither markSeen nor anything else";
        // Show does not raise the loading popup and the flag was set by hand, so 0 proves that a
        // hide was raised.
        EXPECT_EQ(loading, 0) << "the loading popup goes";
    }
}

TEST_F(MessagingPopups, APictureIsDownloadedOncePerMessageAndTwoPopupsTakeTurns) {
    // Pending, so its picture is kept for the next time it shows.
    TorvanMessaging::OnMessagesReceived("", Torvan::Messaging::UserMessage{{Message{"again"}}});
    const char* again = R"({"guid":"again","info":{"imageURL":"http://pictures/a.png",
                            "clickAction":{"type":"externalLink","URL":"https://example.org"}}})";
    Show(again);
    Show(R"({"guid":"other","info":{"imageURL":"http://pictures/o.png",
             "clickAction":{"type":"externalLink","URL":"https://example.org/o"}}})");
    ASSERT_EQ(Popups().size(), 1u) << "one popup at a time: the second waits";
    EXPECT_TRUE(Find("Message Close Button"));
    Press("Message Close Button");
    // Half a second of frames, as in Show, because a waiting popup comes a moment after the one
    // before it has closed, not in the same frame.
    for (int i = 0; i < 30; ++i) Tick();
    ASSERT_EQ(Popups().size(), 1u) << "the second comes once the first has gone";
    EXPECT_TRUE(ContainerShown());
    EXPECT_TRUE(Recorded("other|Popup_Shown|https://example.org/o|other|0"));
    Press("Message Close Button");
    EXPECT_FALSE(ContainerShown());
    Show(again);
    // One decode for each of the two addresses; a third would mean that the repeated message was
    // decoded again.
    EXPECT_EQ(decoder.decodes, 2) << "the second showing of a pending message reuses its picture";
    EXPECT_EQ(http.RequestsTo("a.png").size(), 1u);
}

// What the popup's button says a tap does, from the message's own action.
TEST(MessageActionCaption, SaysWhatARewardPaysOrWhichSiteALinkOpens) {
    using Torvan::Messaging::MessageAction;
    using Torvan::Messaging::MessageLocalReward;
    // Each action is its type, its URL and its rewards. The caption is empty when there is nothing
    // useful to say: a total of zero, a link without a host, or a type that neither pays nor opens
    // a link. The zero-width space after "<" keeps a reward name from being read as a rich text
    // tag.
    const struct {
        const char* what;
        MessageAction action;
        const char* caption;
    } cases[] = {
        {"an instant reward", {"Reward", "", {{"Sats", 20}}}, "Collect 20 Sats"},
        {"amounts of one kind add up", {"Reward", "", {{"Sats", 20}, {"Sats", 5}}}, "Collect 25 Sats"},
        {"several kinds", {"Local", "", {{"Sats", 20}, {"Hints", 3}}}, "Collect 20 Sats and 3 Hints"},
        {"nothing to pay", {"Reward", "", {{"Sats", 0}}}, ""},
        {"a link names its site", {"externalLink", "https://en.wikipedia.org/wiki/Checkmate", {}},
         "Open en.wikipedia.org"},
        {"without www, port or user", {"externalLink", "http://me@www.example.org:8080/a?b#c", {}},
         "Open example.org"},
        {"a link without a site", {"externalLink", "nowhere", {}}, ""},
        {"rich text stays text", {"Reward", "", {{"<b>Gems", 2}}}, "Collect 2 <\u200bb>Gems"},
        {"another action", {"rate", "", {}}, ""},
    };
    for (const auto& c : cases) {
        // The wording is passed in, and {0} takes the reward list or the host name, so the
        // function itself holds no sentence to translate.
        EXPECT_EQ(Torvan::Messaging::ActionCaption(c.action, "Collect {0}", "Open {0}"), c.caption) << c.what;
    }
}

}  // namespace
