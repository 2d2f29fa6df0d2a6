// A chesspuzzle-server child killed with SIGKILL in the middle of a load comes back with
// consistent balances and ledgers: no acknowledged credit lost, none doubled.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/support/ChildProcess.h"
#include "server/domain/PlayerService.h"
#include "server/support/TestClient.h"

using namespace ServerTest;
namespace fs = std::filesystem;

namespace {

// The server executable as a child process.
class Child {
public:
    // Starts the server and reads the port from its first "PORT n" line.
    bool Start(const fs::path& db, const fs::path& data) {
        _process = std::make_unique<TestSupport::ChildProcess>(
            CHESSPUZZLE_SERVER_EXE,
            std::vector<std::string>{"--port", "0", "--db", db.string(), "--data", data.string()});
        while (auto line = _process->ReadLine()) {
            if (std::sscanf(line->c_str(), "PORT %d", &port) == 1) return true;
        }
        return false;
    }
    void Signal(int sig) { _process->Kill(sig); }
    // The exit status; -1 when a signal ended it.
    int Wait() { return _process->Wait(); }
    int port = 0;

private:
    std::unique_ptr<TestSupport::ChildProcess> _process;
};

fs::path MakeDataDir(const fs::path& root) {
    fs::path data = root / "data";
    fs::create_directories(data / "server");
    fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "levels.json", data / "levels.json");
    fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", data / "server", fs::copy_options::recursive);
    // Every add credits: no cooldown, a cap far beyond the load.
    nlohmann::json settings = nlohmann::json::parse(std::ifstream(data / "server" / "settings.json"));
    settings["winCooldownMs"] = 0;
    settings["dailyCapBase"] = 10000000;
    settings["amountPerWin"] = 10;
    settings["requireWinProof"] = false;  // wins credited without a proof of the game
    std::ofstream(data / "server" / "settings.json") << settings.dump();
    return data;
}

}  // namespace

TEST(ServerCrash, KilledMidLoadComesBackConsistent) {
    fs::path root = fs::temp_directory_path() / ("server-crash-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    fs::path data = MakeDataDir(root);
    fs::path db = root / "backend.db";

    constexpr int kPlayers = 8;
    Child first;
    ASSERT_TRUE(first.Start(db, data));
    std::vector<TestClient> owners;
    for (int p = 0; p < kPlayers; ++p) {
        owners.emplace_back(first.port);
        ASSERT_TRUE(owners.back().Login());
    }
    std::vector<int64_t> acknowledged(kPlayers, 0);
    std::vector<int> sent(kPlayers, 0);
    std::atomic<int> completed{0};
    std::atomic<int> stopped{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kPlayers; ++p) {
        threads.emplace_back([&, p] {
            TestClient client(first.port);
            client.credentials = owners[p].credentials;
            json add = Payload("player-" + std::to_string(p), {{"requestType", "add"}, {"amountToAdd", 10}});
            for (int i = 0; i < 100000; ++i) {
                ++sent[p];
                Reply reply = client.Wallet(add);
                if (reply.status != 200) break;  // the server is gone
                acknowledged[p] = static_cast<int64_t>(reply.Json()["currentAmount"].get<double>());
                ++completed;
            }
            ++stopped;
        });
    }
    // Kill once the load runs; give up waiting if the clients stop on their own.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (completed < 400 && stopped < kPlayers && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(stopped, 0) << "the clients failed before the kill";
    first.Signal(SIGKILL);
    for (auto& thread : threads) thread.join();
    first.Wait();

    // The restarted server opens the same database and answers with every acknowledged credit.
    Child second;
    ASSERT_TRUE(second.Start(db, data));
    for (int p = 0; p < kPlayers; ++p) {
        TestClient client(second.port);
        client.credentials = owners[p].credentials;
        Reply reply = client.Wallet(Payload("player-" + std::to_string(p), {{"requestType", "get"}}));
        ASSERT_EQ(reply.status, 200) << reply.body;
        auto balance = static_cast<int64_t>(reply.Json()["currentAmount"].get<double>());
        EXPECT_GE(balance, acknowledged[p]) << "an acknowledged credit was lost";
        EXPECT_LE(balance, acknowledged[p] + 10) << "at most the one unacknowledged request landed";
        EXPECT_LE(balance, sent[p] * 10);
    }
    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(), 0) << "clean stop on SIGTERM";

    auto loaded = Torvan::Server::LoadDataPack(data.string(), "");
    ASSERT_EQ(loaded.Error(), "");
    Torvan::Server::DataPack pack = std::move(*loaded);
    Torvan::Server::PlayerService players(pack, nullptr);
    ASSERT_EQ(players.Open(db.string()).Error(), "");
    auto audit = players.RunAudit();
    EXPECT_EQ(audit.players, kPlayers);
    EXPECT_EQ(audit.mismatched, 0);
    EXPECT_EQ(audit.ledgerTotal, audit.balanceTotal);
    fs::remove_all(root);
}
