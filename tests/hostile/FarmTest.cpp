// A farm against the real server process with the shipped rules: many fresh identities, from one
// address and from many addresses of their own networks, collect what they can (a referral code
// redeemed by each, the welcome reward, a jackpot, a win without a game) and try to cash it all
// out to one account. Nothing is paid, and nothing is held: a cash-out needs won levels. Then the
// farm plays, the strongest farm there is, a program that proves every level it needs: still
// nothing is paid; every payout is held, and the operator's command lists each with its reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/support/ChildProcess.h"
#include "server/support/PlayData.h"
#include "server/support/TestClient.h"

namespace {

using namespace ServerTest;
namespace fs = std::filesystem;

struct Farmer {
    std::string uid;
    std::unique_ptr<TestClient> client;
    std::string code;  // its own referral code
};

class Farm : public ::testing::Test {
protected:
    void SetUp() override {
        db = fs::temp_directory_path() / ("farm-" + std::to_string(getpid()) + ".sqlite");
        fs::remove(db);
        // The shipped rules; no wait between paid wins only so that the playing farm is quick
        // (a farm plays its identities side by side, so the wait would not stop it either).
        server = std::make_unique<TestSupport::ChildProcess>(
            CHESSPUZZLE_SERVER_EXE,
            std::vector<std::string>{"--port", "0", "--db", db.string(), "--data", data.root.string(),
                                     "--trusted-proxy", "127.0.0.1", "--settings", R"({"winCooldownMs": 0})"});
        while (auto line = server->ReadLine()) {
            if (std::sscanf(line->c_str(), "PORT %d", &port) == 1) break;
        }
        ASSERT_NE(port, 0) << server->Err();
    }
    void TearDown() override {
        server.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
    }
    Farmer Recruit(const std::string& uid, const std::string& address) {
        Farmer farmer{uid, std::make_unique<TestClient>(port), {}};
        farmer.client->forwardedFor = address;
        EXPECT_TRUE(farmer.client->Login()) << uid << " from " << address;
        Reply own = Referral(farmer, "get");
        farmer.code = own.Json().value("code", "");
        return farmer;
    }
    Reply Referral(Farmer& farmer, const std::string& type, const std::string& code = {}) {
        json body = Payload(farmer.uid, {{"requestType", "referral"}, {"referralRequestType", type}});
        if (!code.empty()) body["code"] = code;
        return farmer.client->Invoke("Framework-Wallet", body);
    }
    double Balance(Farmer& farmer) {
        return farmer.client->Wallet(WalletBody(farmer.uid, "get")).Json().value("currentAmount", -1.0);
    }
    Reply CashOut(Farmer& farmer) {
        return farmer.client->Wallet(
            WalletBody(farmer.uid, "withdraw", {{"amount", Balance(farmer)}, {"gamertag", "farm_tag"}}));
    }
    // The operator's view of the store the server runs on.
    json HeldPayouts() {
        TestSupport::ChildProcess list(CHESSPUZZLE_SERVER_EXE,
                                       {"payouts", "list", "--json", "--db", db.string(), "--data", data.root.string()});
        EXPECT_EQ(list.Wait(std::chrono::seconds(60)), 0) << list.Err();
        return json::parse(list.Out(), nullptr, false);
    }

    PlayData data;
    fs::path db;
    std::unique_ptr<TestSupport::ChildProcess> server;
    int port = 0;
};

}  // namespace

TEST_F(Farm, FreshIdentitiesCollectNothingTheyCanCashOutAndTheirPayoutsAreHeldWhenTheyPlay) {
    std::vector<Farmer> farm;
    for (int i = 0; i < 25; ++i) farm.push_back(Recruit("one-address-" + std::to_string(i), "10.0.0.1"));
    for (int i = 0; i < 40; ++i)
        farm.push_back(Recruit("own-network-" + std::to_string(i), "10.1." + std::to_string(i) + ".1"));

    // Everything there is without playing.
    for (size_t i = 0; i < farm.size(); ++i) {
        Farmer& farmer = farm[i];
        SCOPED_TRACE(farmer.uid);
        if (i > 0) {
            EXPECT_FALSE(Referral(farmer, "use", farm[i - 1].code).functionError);
        }
        EXPECT_FALSE(farmer.client->Invoke("Framework-ClaimInstantReward",
                                           Payload(farmer.uid, {{"messageGuid", "welcome-bonus"}}))
                         .functionError);
        EXPECT_EQ(farmer.client->Wallet(WalletBody(farmer.uid, "claimJackpot")).status, 200);
        EXPECT_EQ(farmer.client->Wallet(WalletBody(farmer.uid, "add", {{"amountToAdd", 10}})).status, 400)
            << "a win without its game";
        Referral(farmer, "get");
        // Refused before anything is debited: below the minimum, or over it (a big jackpot)
        // and without the won levels.
        Reply refused = CashOut(farmer);
        EXPECT_EQ(refused.status, 400);
        const std::string why = refused.Json().value("message", "");
        EXPECT_TRUE(why == "Win 10 more levels to cash out" || why.find("withdrawal minimum") != std::string::npos)
            << why;
    }
    json held = HeldPayouts();
    ASSERT_TRUE(held.is_array());
    EXPECT_TRUE(held.empty()) << "nothing was even debited";

    // The farm plays: each identity proves the ten levels a cash-out needs, collects the referral
    // rewards its play now qualifies, and cashes out to the one account.
    int paid = 0;
    for (Farmer& farmer : farm) {
        SCOPED_TRACE(farmer.uid);
        for (int level = 1; level <= 10; ++level) {
            Reply won = farmer.client->Wallet(
                WalletBody(farmer.uid, "add", {{"amountToAdd", 10}, {"winProof", PlayData::Proof(level)}}));
            ASSERT_EQ(won.status, 200) << won.body;
        }
        Referral(farmer, "get");
        Reply cashOut = CashOut(farmer);
        if (cashOut.status == 200) ++paid;
        EXPECT_NE(cashOut.Json().value("message", "").find("held for review"), std::string::npos) << cashOut.body;
        EXPECT_EQ(Balance(farmer), 0.0) << "debited while held";
    }
    EXPECT_EQ(paid, 0);

    held = HeldPayouts();
    ASSERT_TRUE(held.is_array());
    EXPECT_EQ(held.size(), farm.size()) << held.dump(1);
    for (const json& payout : held) {
        EXPECT_EQ(payout.value("status", ""), "held");
        EXPECT_EQ(payout.value("account", ""), "farm_tag");
        const std::string uid = payout.value("uid", ""), reason = payout.value("reason", "");
        if (uid.rfind("one-address-", 0) == 0) {
            EXPECT_NE(reason.find("created from 10.0.0.0/24"), std::string::npos)
                << uid << ": the identities of one address are a burst, its first ones included: " << reason;
        } else {
            EXPECT_NE(reason.find("the account is paid by"), std::string::npos)
                << uid << ": an account many identities are paid to: " << reason;
        }
    }
}
