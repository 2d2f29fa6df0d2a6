// Referral rewards: the popup's text and icon for each kind of reply, and the controller's
// requests, popups and collection over a scripted backend.
#include <gtest/gtest.h>

#include "framework/TorvanCommon.h"
#include "screens/ModalTurns.h"
#include "wallet/ReferralScene.h"
#include "wallet/WalletFixture.h"
#include "wallet/WalletReferralsController.h"

using namespace Torvan::Wallet;

namespace {

TEST(ReferralPopupText, EachReplyGetsItsTextAndIcon) {
    const ReferralPopupTexts texts;
    struct Case {
        const char* name;
        ReferralReplyKind kind;
        int count;
        std::string text;
        std::string icon;
    };
    // The count picks the wording for Get replies alone: 3 gives the plural text, while 1 and 0
    // both give the singular. A Use reply ignores it, as the count of 7 shows.
    const std::vector<Case> cases = {
        {"several uses", ReferralReplyKind::Get, 3,
         "3 people have used your referral link!\nHere are your 500 free Sats!", texts.multiReferralIcon},
        {"one use", ReferralReplyKind::Get, 1,
         "Someone has used your referral link!\nHere are your 500 free Sats!", texts.singleReferralIcon},
        {"no count", ReferralReplyKind::Get, 0,
         "Someone has used your referral link!\nHere are your 500 free Sats!", texts.singleReferralIcon},
        {"redeemed, whatever the count", ReferralReplyKind::Use, 7,
         "That referral link worked!\nHere are your 500 free Sats!", texts.referralLinkUsedIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReferralBaseResponse reply;
        reply.referralReward = 500;
        reply.newReferralCount = c.count;
        // The reply's context is the currency word that follows the reward in the text, as in "500
        // free Sats".
        reply.context = "Sats";
        const ReferralPopupContent content = ChooseReferralContent(texts, reply, c.kind);
        EXPECT_EQ(content.text, c.text);
        EXPECT_EQ(content.icon, c.icon);
    }
    // Placeholders past the arguments, or not numbers, stay as they are.
    EXPECT_EQ(FillFormat("{0} {1} {x} {} {9}", {"a", "b"}), "a b {x} {} {9}");
}

// The cloud function face of the backend, scripted like the wallet's HTTP one.
class FakeCloud final : public Torvan::IServerFunctions {
public:
    Torvan::ServerRequestType ServerFunctionType() const override { return Torvan::ServerRequestType::AWS; }
    // Records the call and parks its callback, so nothing is answered until the test calls Reply
    // or Fail. A body that is not JSON makes the parse throw.
    void Dispatch(const std::string& endpoint, const std::string&, const std::string& body,
                  std::function<void(const Torvan::ServerReply&)> done, const Torvan::Qualifier&) override {
        functions.push_back(endpoint);
        bodies.push_back(nlohmann::json::parse(body));
        pending.push_back(std::move(done));
    }
    void Reply(const std::string& text) { Answer({false, "", text}); }
    void Fail(const std::string& error) { Answer({true, error, ""}); }
    // Answers the oldest unanswered request first, so a test must script its replies in the order
    // the requests were sent.
    void Answer(const Torvan::ServerReply& reply) {
        // A failed assert leaves this method but not the test that called it. It keeps front()
        // from being called on an empty queue.
        ASSERT_FALSE(pending.empty());
        // The callback is taken out of the queue before it runs, because it may send another
        // request and so add to the same queue.
        auto done = std::move(pending.front());
        pending.pop_front();
        done(reply);
    }
    std::vector<std::string> functions;
    std::vector<nlohmann::json> bodies;
    std::deque<std::function<void(const Torvan::ServerReply&)>> pending;

protected:
    bool ErrorCallbackOnSuccess() const override { return false; }
};

// The balance is the total after the reward was credited: 60 with a reward of 50 means the player
// had 10 before. The extra fields start with a comma because they are spliced into the wallet
// reply's JSON object.
std::string ReferralReply(double balance, int reward, int count, const std::string& code = "OWN123") {
    return WalletTest::WalletReply(
        balance, 1'000'000, 0, 10,
        ",\"code\":\"" + code + "\",\"context\":\"Sats\",\"referralReward\":" + std::to_string(reward) +
            ",\"newReferralCount\":" + std::to_string(count));
}

class Referrals : public WalletTest::WalletScene {
protected:
    // The base set-up comes first because it provides the scene and canvas. The cloud fake is
    // installed before the wallet starts, and it is separate from the HTTP fake that answers the
    // wallet's own requests. Each test begins with a balance of 10 and loading not yet complete.
    void SetUp() override {
        WalletScene::SetUp();
        cloud = std::make_shared<FakeCloud>();
        Torvan::TorvanCommon::SetServerInterface(cloud);
        referrals = AddReferrals(*scene, canvas, ReferralSceneValues());
        Start(WalletTest::WalletReply(10));
    }
    ReferralPopup_Crypto* Popup() const { return referrals->Popup(); }
    // Gives an empty text when there is no popup, so a comparison fails instead of following a
    // null pointer.
    std::string PopupText() const {
        auto* text = canvas->FindChild("ReferralPopup/Popup/Card/Text");
        return text ? text->GetComponent<Runtime::Text>()->GetText() : "";
    }

    std::shared_ptr<FakeCloud> cloud;
    WalletReferralsController* referrals = nullptr;
};

TEST_F(Referrals, ALaunchCodeWaitsForLoadingThenIsRedeemedAndCollectedIntoTheBadge) {
    // The launch link is read before loading completes: nothing is sent yet.
    Torvan::TorvanCommon::OnReferralDetected("FRIEND1");
    EXPECT_TRUE(cloud->functions.empty());
    Torvan::TorvanCommon::SetLoadingComplete(true);
    // Completing the loading sends two requests: one for the player's own code, then the
    // redemption of the waiting one. The replies below are scripted in that order.
    ASSERT_EQ(cloud->bodies.size(), 2u);
    EXPECT_EQ(cloud->functions[0], "Framework-Wallet");
    EXPECT_EQ(cloud->bodies[0]["referralRequestType"], "get");
    EXPECT_EQ(cloud->bodies[1]["referralRequestType"], "use");
    EXPECT_EQ(cloud->bodies[1]["code"], "FRIEND1");

    cloud->Reply(ReferralReply(10, 0, 0));  // nothing pending for the player's own code
    EXPECT_EQ(WalletReferralsController::ReferralCode, "OWN123");
    EXPECT_EQ(Popup(), nullptr);

    // The redemption credits 50 on top of the 10 held before.
    cloud->Reply(ReferralReply(60, 50, 0));
    EXPECT_EQ(Popup(), nullptr) << "the popup takes its turn";
    // Popups are shown in turns with a pause between them, so the test waits slightly longer than
    // that pause.
    Run(Torvan::Screens::ModalTurns::Pause + 0.1);
    ASSERT_NE(Popup(), nullptr);
    Tick();
    EXPECT_EQ(PopupText(), "That referral link worked!\nHere are your 50 free Sats!");
    // Another wallet reply meanwhile (an ad report's, say) holds the credited reward already:
    // the badge keeps it for the Collect.
    Torvan::TorvanCommon::OnWalletData(ReferralReply(60, 0, 0));
    Run(1);
    EXPECT_FLOAT_EQ(Shown(), 10);

    std::vector<std::string> contexts;
    Runtime::Connection heard =
        Event::OnServerResponse.Connect([&](const OptResponse& r, const std::string& context) {
            // A question mark would show that the event came without a record, so the plain
            // "Referred" expected below proves that the reply was attached.
            contexts.push_back(context + (r ? "" : "?"));
        });
    int added = 0;
    Runtime::Connection rewardAdded =
        WalletReferralsController::ReferralRewardAdded.Connect([&] { ++added; });
    // Collecting destroys the popup, so its end is watched through a Ref, which reads as null
    // afterwards, and not through a raw pointer.
    Runtime::Ref<Runtime::GameObject> popupObject(&Popup()->Object());
    auto* button =
        canvas->FindChild("ReferralPopup/Popup/Card/Collect Button")->GetComponent<Runtime::Button>();
    button->Press();
    button->Press();  // a second tap adds nothing
    EXPECT_EQ(contexts, std::vector<std::string>{"Referred"});
    EXPECT_EQ(added, 1);
    Run(2.5);
    EXPECT_GT(Shown(), 10) << "the coins fly in";
    EXPECT_LT(Shown(), 60);
    // Fifty coins at 0.15 s each need 7.5 s, so this run on top of the 2.5 s above leaves time for
    // the last coin to land.
    Run(12);  // one coin a Sat, 0.15 s apart
    EXPECT_FLOAT_EQ(Shown(), 60);
    EXPECT_FALSE(popupObject.Get());  // gone after the destroy delay
}

TEST_F(Referrals, OwnerRewardsShowOnceAndErrorsShowNothing) {
    Torvan::TorvanCommon::SetLoadingComplete(true);
    // No launch code was seen in this test, so the first pending request is the one for the
    // player's own code. A count of 3 selects the plural text.
    cloud->Reply(ReferralReply(160, 150, 3));
    Run(Torvan::Screens::ModalTurns::Pause + 0.1);
    ASSERT_NE(Popup(), nullptr);
    Tick();
    EXPECT_EQ(PopupText(), "3 people have used your referral link!\nHere are your 150 free Sats!");

    // Loading is already complete, so a code detected now is sent at once, and the failure on the
    // next line has a request to answer.
    Torvan::TorvanCommon::OnReferralDetected("OWN123");
    cloud->Fail("You cannot use your own referral code");
    EXPECT_TRUE(state.Logged("You cannot use your own referral code"));
    Torvan::TorvanCommon::OnReferralDetected("NOPE");
    // The request itself succeeds here and it is the reply's text that cannot be read. That ends
    // in the log as well, without a popup.
    cloud->Reply("not json");
    EXPECT_TRUE(state.Logged("referral code reply could not be read"));
    // Only the owner's popup was made.
    EXPECT_EQ(canvas->FindChild("ReferralPopup")->GetComponent<ReferralPopup_Crypto>(), Popup());
}

}  // namespace
