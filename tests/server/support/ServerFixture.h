#pragma once
// Starts a reference server in-process on an ephemeral loopback port with a stepped clock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "TestClient.h"
#ifdef CHESSPUZZLE_TEST_POSTGRES
#include "PostgresDatabase.h"
#endif
#include "server/domain/PlayerService.h"
#include "server/transport/ReferenceServer.h"

namespace ServerTest {

// 2026-12-22T12:00:00Z: a fixed moment so cooldowns and days are predictable.
constexpr int64_t kStartMs = 1797940800000;

// The rules of money for play switched off: wins credited without a proof, cash-outs and
// referral rewards without proven wins (for tests of everything else).
constexpr const char* kUnprovenPlay =
    R"({"requireWinProof": false, "levelsToCashOut": 0, "referral": {"levelsToReward": 0}})";

class ServerFixture : public ::testing::Test {
protected:
    // Rules the tests rely on, whatever the shipped settings say.
    virtual std::string Overrides() const {
        return R"({"amountPerWin": 10, "winCooldownMs": 60000, "dailyCapBase": 40, "withdrawMin": 30,
                   "adRevenueToAmount": 1000, "maxAdRevenuePerEvent": 0.1, "maxAdRevenuePerDay": 0.3,
                   "zebedeeSupported": true,
                   "referral": {"rewardForUser": 7, "rewardForOwner": 5, "context": "Sats"},
                   "jackpot": {"cooldownMs": 3600000, "options": [{"name": "Gold", "amount": 3, "weighting": 1}]}})";
    }

    // Money for play: wins credited only with a proof of the game, cash-outs and referral
    // rewards only after proven wins. Off, so that wins are credited without proofs, unless a
    // fixture is about these rules (then "{}": the shipped rules). Overrides() is merged over it.
    virtual std::string PlayRules() const { return kUnprovenPlay; }

    // The data folder (levels.json and server/); empty: the shipped assets.
    virtual std::string DataDir() const { return {}; }

    // Where the server pays withdrawals; empty: its built-in recording provider.
    virtual std::function<std::unique_ptr<Torvan::Server::PayoutProvider>()> Payouts() const { return {}; }

    // Peers whose X-Forwarded-For the server believes (TestClient::forwardedFor: "127.0.0.1").
    virtual std::vector<std::string> TrustedProxies() const { return {}; }

    // The HTTP server holds one thread per open connection.
    virtual int WorkerThreads() const { return 8; }
    // The store; empty: an in-memory SQLite database (in the PostgreSQL build of these tests:
    // a fresh PostgreSQL database).
    virtual std::string Store() const {
#ifdef CHESSPUZZLE_TEST_POSTGRES
        return postgres->uri;
#else
        return {};
#endif
    }

    void SetUp() override {
#ifdef CHESSPUZZLE_TEST_POSTGRES
        postgres = std::make_unique<PostgresDatabase>();
        if (postgres->uri.empty()) {
            if (PostgresRequired() || PostgresBaseUri().size()) FAIL() << postgres->error;
            GTEST_SKIP() << postgres->error;
        }
#endif
        Torvan::Server::ServerOptions options;
        nlohmann::json rules = nlohmann::json::parse(PlayRules());
        rules.merge_patch(nlohmann::json::parse(Overrides()));
        options.settingsOverrideJson = rules.dump();
        options.payoutProvider = Payouts();
        options.dataDir = DataDir();
        options.clock = [this] { return now.load(); };
        options.workerThreads = WorkerThreads();
        options.store = Store();
        options.maxConnectionsPerAddress = 1024;
        options.trustedProxies = TrustedProxies();  // every test client connects from 127.0.0.1
        server = std::make_unique<Torvan::Server::ReferenceServer>(options);
        ASSERT_EQ(server->Start().Error(), "");
        ASSERT_GT(server->Port(), 0);
    }
    void TearDown() override {
        server.reset();
#ifdef CHESSPUZZLE_TEST_POSTGRES
        postgres.reset();
#endif
    }

    std::unique_ptr<TestClient> NewClient(bool login = true) {
        auto client = std::make_unique<TestClient>(server->Port(), [this] { return now.load(); });
        if (login) {
            EXPECT_TRUE(client->Login());
        }
        return client;
    }

    Torvan::Server::PlayerService& Players() {
        return server->Players();
    }

    std::atomic<int64_t> now{kStartMs};
#ifdef CHESSPUZZLE_TEST_POSTGRES
    std::unique_ptr<PostgresDatabase> postgres;
#endif
    std::unique_ptr<Torvan::Server::ReferenceServer> server;
};

}  // namespace ServerTest
