// Money is for play: a cash-out waits for levels won with a proof of the game, bonuses
// included; referral rewards wait for the referred player's wins; a proof the cooldown keeps
// from being paid stays good for later.
#include <gtest/gtest.h>

#include "server/support/PlayData.h"
#include "server/support/ServerFixture.h"

namespace {

using namespace ServerTest;

// Fixture for rules that tie money to proven play. Four different levels open a cash-out and two
// release a referral reward, with 10 paid per win, so the tests can work out each balance by hand.
// The helpers send requests through a client, and the tests then read balances and payout rows
// straight from Players() to check the replies against what was stored.
class MoneyForPlay : public ServerFixture {
protected:
    std::string PlayRules() const override { return "{}"; }  // the shipped rules
    std::string DataDir() const override { return data.root.string(); }
    // The jackpot has a single option, so a claim gives exactly 100 and the test can rely on it.
    // With no win cooldown, wins sent one after another are all paid.
    std::string Overrides() const override {
        return R"({"amountPerWin": 10, "winCooldownMs": 0, "dailyCapBase": 1000, "withdrawMin": 30,
                   "levelsToCashOut": 4, "zebedeeSupported": true,
                   "referral": {"rewardForUser": 50, "rewardForOwner": 40, "context": "Sats", "levelsToReward": 2},
                   "jackpot": {"cooldownMs": 3600000, "options": [{"name": "Gold", "amount": 100, "weighting": 1}]}})";
    }
    // `second` picks another game on the same level, which is paid as a new win but adds no new
    // level. The same level and `second` sent twice repeat one proof, which the cooldown test
    // relies on.
    Reply Win(TestClient& client, const std::string& uid, int level, bool second = false) {
        return client.Wallet(
            WalletBody(uid, "add", {{"amountToAdd", 10}, {"winProof", PlayData::Proof(level, second)}}));
    }
    Reply Withdraw(TestClient& client, const std::string& uid, double amount) {
        return client.Wallet(WalletBody(uid, "withdraw", {{"amount", amount}, {"gamertag", "fan_" + uid}}));
    }
    // The code goes into the body only when given, so a "get" is sent without that field.
    Reply Referral(TestClient& client, const std::string& uid, const std::string& type,
                   const std::string& code = {}) {
        json body = Payload(uid, {{"requestType", "referral"}, {"referralRequestType", type}});
        if (!code.empty()) body["code"] = code;
        return client.Invoke("Framework-Wallet", body);
    }
    // A body that is not a JSON object gives an empty string, because value() throws on anything
    // else; the caller's comparison then fails with a readable message.
    static std::string Message(const Reply& reply) {
        json body = reply.Json();
        return body.is_object() ? body.value("message", body.value("errorMessage", "")) : "";
    }
    // Built with the fixture object, before gtest calls SetUp, and destroyed after TearDown, so
    // DataDir can be asked for its root throughout the test.
    PlayData data;
};

}  // namespace

TEST_F(MoneyForPlay, ACashOutWaitsForLevelsWonAndThenPaysTheBonusesToo) {
    auto client = NewClient();
    ASSERT_EQ(client->Wallet(WalletBody("p", "claimJackpot")).status, 200);
    ASSERT_EQ(Players().Balance("p"), 100) << "a bonus over the minimum";
    struct Step {
        const char* what;
        int level;  // 0: no win before the attempt
        bool second;
        const char* refusal;
    } steps[] = {
        {"no level won", 0, false, "Win 4 more levels to cash out"},
        {"one level", 1, false, "Win 3 more levels to cash out"},
        {"the same level won again, another game", 1, true, "Win 3 more levels to cash out"},
        {"two levels", 2, false, "Win 2 more levels to cash out"},
        {"three levels", 3, false, "Win 1 more level to cash out"},
    };
    // The steps build on each other, so their order matters: the third wins level 1 again with
    // another game and is paid, yet the message still asks for 3 more levels.
    for (const Step& step : steps) {
        if (step.level > 0) {
            ASSERT_EQ(Win(*client, "p", step.level, step.second).status, 200) << step.what;
        }
        // Asking for the whole balance, 100 at first and 140 at the last step, stays above the
        // minimum of 30 and within the balance, so the missing levels are the reason for the
        // refusal.
        Reply refused = Withdraw(*client, "p", static_cast<double>(Players().Balance("p")));
        EXPECT_EQ(refused.status, 400) << step.what;
        EXPECT_EQ(Message(refused), step.refusal) << step.what;
    }
    // A refusal for missing levels comes before a payout row is written.
    EXPECT_EQ(Players().CountRows("payouts"), 0);
    ASSERT_EQ(Win(*client, "p", 4).status, 200);
    // The jackpot's 100 and five wins of 10 make 150; the repeated level 1 is part of the sum
    // although it did not count as a level.
    Reply paid = Withdraw(*client, "p", 150);
    ASSERT_EQ(paid.status, 200) << paid.body;
    EXPECT_EQ(paid.Json()["withdrawalAmount"], 150) << "the jackpot is paid with the wins";
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

// An older client's wins are credited without proofs while proofs are not required...
class MoneyForPlayOlderClients : public MoneyForPlay {
protected:
    // Changes one key of the parent's rules, so the amounts and level counts stay the same as in
    // MoneyForPlay.
    std::string Overrides() const override {
        json rules = json::parse(MoneyForPlay::Overrides());
        rules["requireWinProof"] = false;
        return rules.dump();
    }
};

TEST_F(MoneyForPlayOlderClients, WinsCreditedWithoutAProofDoNotCountForACashOut) {
    auto client = NewClient();
    // Five wins make 50, above the minimum of 30, so the refusal below can come from the levels
    // alone.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(client->Wallet(WalletBody("p", "add", {{"amountToAdd", 10}})).status, 200);
    ASSERT_EQ(Players().Balance("p"), 50);
    // ...but prove no play: only proven wins open a cash-out.
    EXPECT_EQ(Message(Withdraw(*client, "p", 50)), "Win 4 more levels to cash out");
    for (int level = 1; level <= 4; ++level) ASSERT_EQ(Win(*client, "p", level).status, 200) << level;
    // Once four proven levels open the cash-out, the unproven 50 leaves together with the proven
    // 40.
    EXPECT_EQ(Withdraw(*client, "p", 90).status, 200);
}

// The friend's reward is credited by the qualifying win itself, while the owner's is reported by
// the next "get" and then drops back to 0. That is why the owner's "get" is repeated after each
// stage.
TEST_F(MoneyForPlay, ReferralRewardsWaitForTheReferredPlayersWins) {
    auto owner = NewClient();
    auto friendClient = NewClient();
    Reply own = Referral(*owner, "owner", "get");
    ASSERT_EQ(own.status, 200) << own.body;
    const std::string code = own.Json()["code"];

    Reply used = Referral(*friendClient, "friend", "use", code);
    ASSERT_FALSE(used.functionError) << used.body;
    EXPECT_EQ(used.Json()["referralReward"], 0) << "nothing to show: the reward waits for play";
    EXPECT_EQ(Players().Balance("friend"), 0);
    EXPECT_EQ(Referral(*owner, "owner", "get").Json()["referralReward"], 0);

    ASSERT_EQ(Win(*friendClient, "friend", 1).status, 200);
    EXPECT_EQ(Players().Balance("friend"), 10);
    EXPECT_EQ(Referral(*owner, "owner", "get").Json()["referralReward"], 0) << "one level of two";
    Reply qualifying = Win(*friendClient, "friend", 2);
    ASSERT_EQ(qualifying.status, 200) << qualifying.body;
    // Two wins of 10 and the reward of 50 make 70, already in the reply to the second win.
    EXPECT_EQ(qualifying.Json()["currentAmount"], 70.0) << "the win and the friend's reward";
    Reply paid = Referral(*owner, "owner", "get");
    EXPECT_EQ(paid.Json()["referralReward"], 40);
    EXPECT_EQ(paid.Json()["newReferralCount"], 1);
    EXPECT_EQ(Referral(*owner, "owner", "get").Json()["referralReward"], 0) << "paid once";
    ASSERT_EQ(Win(*friendClient, "friend", 3).status, 200);
    // 70 and one more win of 10: a third level does not bring the 50 again.
    EXPECT_EQ(Players().Balance("friend"), 80) << "the friend's reward is paid once";

    // A player who has already won the levels is paid when redeeming.
    auto player = NewClient();
    ASSERT_EQ(Win(*player, "late", 1).status, 200);
    ASSERT_EQ(Win(*player, "late", 2).status, 200);
    EXPECT_EQ(Referral(*player, "late", "use", code).Json()["referralReward"], 50);
    // Two wins of 10 before redeeming and the 50 paid at once.
    EXPECT_EQ(Players().Balance("late"), 70);
    // The same code earns the owner another 40 for a second referred player.
    EXPECT_EQ(Referral(*owner, "owner", "get").Json()["referralReward"], 40);
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

class MoneyForPlayWithCooldown : public MoneyForPlay {
protected:
    // The minimum drops to 10 so that one paid win reaches it, and the refusal inside the cooldown
    // is then about levels, not the amount.
    std::string Overrides() const override {
        json rules = json::parse(MoneyForPlay::Overrides());
        rules["winCooldownMs"] = 60000;
        rules["levelsToCashOut"] = 2;
        rules["withdrawMin"] = 10;
        return rules.dump();
    }
};

TEST_F(MoneyForPlayWithCooldown, AProofSentInsideTheCooldownIsKeptAndCreditedLater) {
    auto client = NewClient();
    ASSERT_EQ(Win(*client, "p", 1).status, 200);
    // A win inside the cooldown is answered with 200 and an unchanged amount, so a client has to
    // read the amount to know whether it was paid.
    Reply early = Win(*client, "p", 2);
    ASSERT_EQ(early.status, 200) << early.body;
    EXPECT_EQ(early.Json()["currentAmount"], 10.0) << "inside the cooldown: not paid";
    EXPECT_EQ(Message(Withdraw(*client, "p", 10)), "Win 1 more level to cash out")
        << "an unpaid proof does not count";
    EXPECT_EQ(Win(*client, "p", 2).Json()["currentAmount"], 10.0) << "sent again too early: still kept";
    // Moves the clock by exactly the cooldown, which already counts as over.
    now += 60000;
    ASSERT_TRUE(client->Refresh());
    Reply later = Win(*client, "p", 2);
    ASSERT_EQ(later.status, 200) << later.body;
    EXPECT_EQ(later.Json()["currentAmount"], 20.0) << "the same game, credited once the cooldown is over";
    // Once credited, the proof is used up: the same request that was accepted without pay before
    // is now refused.
    Reply again = Win(*client, "p", 2);
    EXPECT_EQ(again.status, 400);
    EXPECT_NE(Message(again).find("already credited"), std::string::npos) << again.body;
    EXPECT_EQ(Withdraw(*client, "p", 20).status, 200);
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}
