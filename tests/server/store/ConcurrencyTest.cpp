// 64 clients adding wins for 8 players at once: every credit the rules allow is granted
// exactly once, and every balance equals its ledger.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "server/support/ServerFixture.h"

using namespace ServerTest;

namespace {

constexpr int kPlayers = 8;
constexpr int kClientsPerPlayer = 8;
constexpr int kAddsPerClient = 12;

struct Load {
    std::vector<int64_t> highestAcknowledged = std::vector<int64_t>(kPlayers, 0);
    int failures = 0;
};

// Each player's identity is shared by its 8 clients (8 connections), as one device's
// requests would be; the wallet gets are mixed in to exercise reads during writes.
Load RunLoad(int port, const std::function<int64_t()>& clock) {
    std::vector<TestClient> owners;
    for (int p = 0; p < kPlayers; ++p) {
        owners.emplace_back(port, clock);
        EXPECT_TRUE(owners.back().Login());
    }
    Load load;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int p = 0; p < kPlayers; ++p) {
        for (int c = 0; c < kClientsPerPlayer; ++c) {
            threads.emplace_back([&, p] {
                TestClient client(port, clock);
                client.identityId = owners[p].identityId;
                client.credentials = owners[p].credentials;
                std::string uid = "player-" + std::to_string(p);
                for (int i = 0; i < kAddsPerClient; ++i) {
                    json body =
                        Payload(uid, {{"requestType", i % 4 == 3 ? "get" : "add"}, {"amountToAdd", 10}});
                    Reply reply = client.Wallet(body);
                    std::lock_guard lock(mutex);
                    if (reply.status != 200) {
                        ++load.failures;
                        continue;
                    }
                    auto amount = static_cast<int64_t>(reply.Json()["currentAmount"].get<double>());
                    load.highestAcknowledged[p] = std::max(load.highestAcknowledged[p], amount);
                }
            });
        }
    }
    for (auto& thread : threads) thread.join();
    return load;
}

// A database file, so that the store's pool of connections serves the clients side by side
// (an in-memory database has one connection); the PostgreSQL build keeps its own database.
class FileStoreFixture : public ServerFixture {
protected:
#ifndef CHESSPUZZLE_TEST_POSTGRES
    std::string Store() const override {
        return "sqlite:" + _path.string();
    }
#endif
    void TearDown() override {
        ServerFixture::TearDown();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(_path.string() + suffix);
    }
    std::filesystem::path _path =
        std::filesystem::temp_directory_path() / ("server-concurrency-" + std::to_string(getpid()) + ".db");
};

class ServerConcurrentCap : public FileStoreFixture {
protected:
    int WorkerThreads() const override { return kPlayers * kClientsPerPlayer + 8; }
    // No cooldown: only the daily cap of 50 (five wins) limits each player.
    std::string Overrides() const override {
        return R"({"amountPerWin": 10, "winCooldownMs": 0, "dailyCapBase": 50})";
    }
};

class ServerConcurrentCooldown : public FileStoreFixture {
protected:
    int WorkerThreads() const override { return kPlayers * kClientsPerPlayer + 8; }
    // The clock stands still inside the cooldown: one win per player.
    std::string Overrides() const override {
        return R"({"amountPerWin": 10, "winCooldownMs": 60000, "dailyCapBase": 500})";
    }
};

void ExpectEveryPlayerAt(Torvan::Server::PlayerService& players, const Load& load, int64_t expected) {
    EXPECT_EQ(load.failures, 0);
    for (int p = 0; p < kPlayers; ++p) {
        std::string uid = "player-" + std::to_string(p);
        EXPECT_EQ(players.Balance(uid), expected) << uid;
        EXPECT_EQ(load.highestAcknowledged[p], expected) << uid;
    }
    auto audit = players.RunAudit();
    EXPECT_EQ(audit.players, kPlayers);
    EXPECT_EQ(audit.mismatched, 0);
    EXPECT_EQ(audit.ledgerTotal, expected * kPlayers);
    EXPECT_EQ(players.CountRows("ledger"), expected / 10 * kPlayers) << "one ledger row per credit";
}

}  // namespace

TEST_F(ServerConcurrentCap, SixtyFourClientsGetExactlyTheDailyCap) {
    Load load = RunLoad(server->Port(), [this] { return now.load(); });
    ExpectEveryPlayerAt(Players(), load, 50);
}

TEST_F(ServerConcurrentCooldown, SixtyFourClientsGetOneWinPerCooldown) {
    Load load = RunLoad(server->Port(), [this] { return now.load(); });
    ExpectEveryPlayerAt(Players(), load, 10);
}
