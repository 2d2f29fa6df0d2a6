// Payouts that look like a farm's are held for an operator instead of paid: one account paid by
// many identities within a day, an identity created in a burst from one network. A held payout
// is debited and waits (the recovery pass leaves it alone) until it is released, and then paid,
// or refused, and then given back. Identities are bounded per network as well as per address.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "server/support/ServerFixture.h"

namespace {

using namespace ServerTest;
using Torvan::Server::Outcome;

// Pays every payout once per key and counts what it paid.
class CountingProvider : public Torvan::Server::PayoutProvider {
public:
    // The total is shared with the fixture, so a test can read it while the provider itself
    // belongs to the server.
    explicit CountingProvider(std::shared_ptr<std::atomic<int64_t>> paid) : _paid(std::move(paid)) {}
    std::string Name() const override { return "counting"; }
    Torvan::Server::PayoutResult Pay(const Torvan::Server::PayoutRequest& request) override {
        std::lock_guard lock(_mutex);
        // insert reports true only for a new key. A repeated payout is still answered as paid but
        // does not raise the total.
        if (_keys.insert(request.idempotencyKey).second) *_paid += request.amount;
        return Torvan::Server::PayoutResult::Paid("paid-" + std::to_string(request.payoutId));
    }
    Torvan::Server::PayoutResult Find(const std::string& key) override {
        std::lock_guard lock(_mutex);
        return _keys.count(key) ? Torvan::Server::PayoutResult::Paid(key) : Torvan::Server::PayoutResult::NotFound();
    }

private:
    std::shared_ptr<std::atomic<int64_t>> _paid;
    // Guards _keys, which Pay and Find may reach from different threads.
    std::mutex _mutex;
    std::set<std::string> _keys;
};

class PayoutHolds : public ServerFixture {
protected:
    std::string Overrides() const override {
        // With two identities allowed per account, the third is held. Four identities within the
        // window of 3600000 ms, one hour, exceed the burst figure of 3. The network bound of 8
        // lies above the address bound of 5, so each can be reached on its own.
        return R"({"amountPerWin": 10, "winCooldownMs": 0, "dailyCapBase": 1000, "withdrawMin": 20,
                   "zebedeeSupported": true, "identitiesPerAddressPerMinute": 5, "identitiesPerNetworkPerMinute": 8,
                   "payoutHold": {"identitiesPerAccount": 2, "burstIdentities": 3, "burstWindowMs": 3600000}})";
    }
    // The tests connect from the loopback address. Trusting it as a proxy makes the server take
    // the forwarded address as the client's, which is how one machine can play several networks.
    std::vector<std::string> TrustedProxies() const override { return {"127.0.0.1"}; }
    std::function<std::unique_ptr<Torvan::Server::PayoutProvider>()> Payouts() const override {
        // Copies the shared pointer rather than capturing the fixture, so each provider made here
        // adds to the same total.
        return [paid = paid] { return std::make_unique<CountingProvider>(paid); };
    }
    // A player from `address` with `wins` wins credited.
    std::unique_ptr<TestClient> Player(const std::string& uid, const std::string& address, int wins) {
        // Created without logging in, because the forwarded address must be set before Login
        // creates the identity. Otherwise all players would seem to come from one address.
        auto client = NewClient(false);
        client->forwardedFor = address;
        EXPECT_TRUE(client->Login()) << address;
        for (int i = 0; i < wins; ++i) client->Wallet(WalletBody(uid, "add", {{"amountToAdd", 10}}));
        return client;
    }
    Reply Withdraw(TestClient& client, const std::string& uid, double amount, const std::string& account) {
        return client.Wallet(WalletBody(uid, "withdraw", {{"amount", amount}, {"gamertag", account}}));
    }
    std::string Status(int64_t id) {
        std::string status;
        Players().Storage().Transact(Torvan::Server::TxKind::Read, [&](Torvan::Server::SqlSession& s) {
            status = s.Exec("SELECT status FROM payouts WHERE id=?", {id}).Text();
            return true;
        });
        return status;
    }
    std::shared_ptr<std::atomic<int64_t>> paid = std::make_shared<std::atomic<int64_t>>(0);
};

}  // namespace

TEST_F(PayoutHolds, AnAccountPaidByMoreIdentitiesThanAllowedIsHeldUntilAnOperatorDecides) {
    // Three identities of three networks, one account.
    auto a = Player("a", "10.1.0.1", 3);
    auto b = Player("b", "10.2.0.1", 3);
    auto c = Player("c", "10.3.0.1", 3);
    auto d = Player("d", "10.4.0.1", 3);
    EXPECT_EQ(Withdraw(*a, "a", 30, "farm_tag").status, 200);
    // The account is spelled differently in each withdrawal, yet farm_tag, Farm_Tag and FARM_TAG
    // count as one.
    EXPECT_EQ(Withdraw(*b, "b", 30, "Farm_Tag").status, 200) << "two identities for one account are allowed";
    EXPECT_EQ(*paid, 60);
    for (auto& [client, uid] : {std::pair{c.get(), "c"}, std::pair{d.get(), "d"}}) {
        Reply held = Withdraw(*client, uid, 30, "FARM_TAG");
        EXPECT_EQ(held.status, 400) << uid;
        EXPECT_NE(held.Json().value("message", "").find("held for review"), std::string::npos) << held.body;
        // Three wins of 10 were credited, so a balance of 0 shows the full 30 taken although
        // nothing was sent.
        EXPECT_EQ(Players().Balance(uid), 0) << uid << ": debited while held";
    }
    EXPECT_EQ(*paid, 60) << "a held payout is not sent";

    Outcome list = Players().Wallet().HeldPayouts();
    ASSERT_TRUE(list.ok()) << list.error;
    ASSERT_EQ(list.body.size(), 2u);
    EXPECT_EQ(list.body[0]["uid"], "c");
    // The identity asking is counted too: a and b were paid, and c makes three.
    EXPECT_NE(list.body[0]["reason"].get<std::string>().find("paid by 3 identities"), std::string::npos)
        << list.body[0];
    // The list starts with the payout held first, so `first` is c's and `second` is d's.
    const int64_t first = list.body[0]["id"], second = list.body[1]["id"];

    now += 24 * 3600 * 1000;
    Players().Wallet().RecoverPayouts(now);
    EXPECT_EQ(Status(first), "held") << "the recovery pass leaves a held payout alone";
    EXPECT_EQ(*paid, 60);

    // Releasing only clears the payout for sending. The money goes out in the RecoverPayouts call
    // further down, which counts it in `released`.
    ASSERT_TRUE(Players().Wallet().ReleasePayout(first, now).ok());
    EXPECT_EQ(Players().Wallet().ReleasePayout(first, now).kind, Outcome::Kind::Refused) << "released once";
    ASSERT_TRUE(Players().Wallet().RefusePayout(second, now).ok());
    EXPECT_EQ(Players().Wallet().RefusePayout(second, now).kind, Outcome::Kind::Refused) << "refused once";
    EXPECT_EQ(Players().Wallet().RefusePayout(99999, now).kind, Outcome::Kind::NotFound);
    EXPECT_EQ(Players().Balance("d"), 30) << "a refused payout is given back";
    auto pass = Players().Wallet().RecoverPayouts(now);
    EXPECT_EQ(pass.released, 1);
    EXPECT_EQ(Status(first), "paid");
    // 60 from a and b plus c's released 30. The refused 30 went back to d and is not part of it.
    EXPECT_EQ(*paid, 90);
    EXPECT_EQ(Players().Wallet().RecoverPayouts(now).released, 0) << "sent once";
    EXPECT_TRUE(Players().Wallet().HeldPayouts().body.empty());
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

TEST_F(PayoutHolds, AnIdentityOfABurstFromOneNetworkIsHeldAndALaterOneIsNot) {
    // Four identities from one /24 within the hour: a burst, its first identity included.
    std::vector<std::unique_ptr<TestClient>> burst;
    for (int i = 0; i < 4; ++i) burst.push_back(Player("burst" + std::to_string(i), "10.9.9." + std::to_string(i + 1), 3));
    // Asked for after all four exist, so even the first identity counts as one of 4. The account
    // is used by nobody else, which rules out the account rule as the reason.
    Reply held = Withdraw(*burst[0], "burst0", 30, "own_tag_0");
    EXPECT_EQ(held.status, 400) << held.body;
    Outcome list = Players().Wallet().HeldPayouts();
    ASSERT_EQ(list.body.size(), 1u);
    EXPECT_NE(list.body[0]["reason"].get<std::string>().find("one of 4 created from 10.9.9.0/24"), std::string::npos)
        << list.body[0];
    // Two hours later the network's next identity is no part of it.
    now += 2 * 3600 * 1000;
    // The clock is now past the one-hour window, so the earlier four no longer count against this
    // identity.
    auto later = Player("later", "10.9.9.200", 3);
    EXPECT_EQ(Withdraw(*later, "later", 30, "own_tag_1").status, 200);
    // Only the later player's 30 was sent; the held payout adds nothing.
    EXPECT_EQ(*paid, 30);
}

TEST_F(PayoutHolds, IdentitiesAreBoundedPerNetworkBesidesTheAddress) {
    // A new client for each call, without a login: GetId alone creates the identity that is
    // counted.
    auto getId = [&](const std::string& address) {
        auto client = NewClient(false);
        client->forwardedFor = address;
        return client->Cognito("GetId", json{{"IdentityPoolId", "eu-west-2:11111111-2222-3333-4444-555555555555"}});
    };
    struct Case {
        const char* what;
        // Turns the attempt's number into an address. In the first case it changes the fifth
        // group, so the first 64 bits stay the same; in the last it changes the fourth, which
        // gives each address a /64 of its own.
        std::string (*address)(int);
        int allowed;  // of 12, each from an address of its own
    } cases[] = {
        {"one IPv6 /64", [](int i) { return "2001:db8:1:2:" + std::to_string(i + 1) + "::7"; }, 8},
        {"one IPv4 /24", [](int i) { return "192.0.2." + std::to_string(i + 1); }, 8},
        {"twelve IPv6 /64s", [](int i) { return "2001:db8:1:" + std::to_string(100 + i) + "::1"; }, 12},
    };
    // The clock stands still throughout, so all attempts fall into one minute. The cases use
    // different networks and so do not eat into each other's bounds.
    for (const Case& c : cases) {
        int created = 0;
        std::string refusal;
        for (int i = 0; i < 12; ++i) {
            Reply reply = getId(c.address(i));
            if (reply.status == 200) {
                ++created;
            } else {
                refusal = reply.Json().value("message", "");
            }
        }
        EXPECT_EQ(created, c.allowed) << c.what;
        if (c.allowed < 12) {
            // No address is used twice in a case, so the refusal has to name the network and not
            // the address.
            EXPECT_NE(refusal.find("network"), std::string::npos) << c.what << ": " << refusal;
        }
    }
    // The exact address keeps its own, lower bound.
    int fromOne = 0;
    // Eight attempts would just fit the network bound, so stopping at 5 shows the address bound at
    // work.
    for (int i = 0; i < 8; ++i) fromOne += getId("198.51.100.7").status == 200;
    EXPECT_EQ(fromOne, 5);
}
