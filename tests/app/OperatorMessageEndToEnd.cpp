// An operator's message, headless, against the embedded backend: a new player's first start;
// then `chesspuzzle-server messages add --uid` on the store in the player's data folder (with its
// picture put into the backend's static folder) and one message for somebody else; at the next
// start the player's message shows after a won level on the way home, its button credits the
// wallet once, and the store itself records it seen, clicked and claimed, with one ledger row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/support/ChildProcess.h"
#include "server/domain/PlayerService.h"
#include "server/transport/ReferenceServer.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct ProcessRun {
    int status = -1;
    std::string out;
};

ProcessRun RunProcess(const std::string& exe, const std::vector<std::string>& args) {
    TestSupport::ChildProcess child(exe, args, {"QT_QPA_PLATFORM=offscreen"});
    const int status = child.Wait(std::chrono::seconds(120));
    return {status, child.Out() + child.Err()};
}

ProcessRun RunGame(const fs::path& dataDir, const fs::path& backendData, const std::string& scenario) {
    return RunProcess(
        std::string(CHESSPUZZLE_BUILD_DIR) + "/src/app/chesspuzzle",
        {"--headless", "--no-ads", "--data-dir", dataDir.string(), "--backend-data", backendData.string(),
         "--scenario",
         std::string(CHESSPUZZLE_ASSETS_DIR) + "/../tests/scenarios/operator-message/" + scenario,
         "--scenario-out", std::string(CHESSPUZZLE_BUILD_DIR) + "/test-data/scenarios"});
}

ProcessRun AddMessage(const fs::path& store, const fs::path& backendData,
                      const std::vector<std::string>& target, const fs::path& file) {
    std::vector<std::string> args = {
        "messages",           "add",    "--store",    "sqlite:" + store.string(), "--data",
        backendData.string(), "--file", file.string()};
    args.insert(args.end(), target.begin(), target.end());
    return RunProcess(CHESSPUZZLE_SERVER_EXE, args);
}

json Reward(const std::string& guid, int priority) {
    return json{{"guid", guid},
                {"priority", priority},
                {"info",
                 {{"clickAction",
                   {{"type", "Reward"}, {"URL", ""}, {"rewards", {{{"prop", "Sats"}, {"amount", 25}}}}}},
                  {"imageURL", "{base}/static/operator-bonus.png"}}},
                {"locations", {{{"from", "GameplayScreen"}, {"to", "LobbyScreen"}}}}};
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(OperatorMessageEndToEnd, AMessageAddedWithTheServerCommandShowsAtTheNextStartAndPaysOnce) {
    const fs::path root =
        fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("operator-message-e2e-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path player = root / "player", backend = root / "backend";
    fs::create_directories(player);
    fs::create_directories(backend);
    // The backend's data folder: the shipped levels and settings, no messages of its own, and the
    // operator's picture in its static folder.
    fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", backend / "server", fs::copy_options::recursive);
    fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "levels.json", backend / "levels.json");
    std::ofstream(backend / "server" / "messages.json", std::ios::trunc) << R"({"messages": []})";
    fs::copy(backend / "server" / "static" / "welcome-bonus.png",
             backend / "server" / "static" / "operator-bonus.png");

    const ProcessRun first = RunGame(player, backend, "first-start.scenario");
    ASSERT_EQ(first.status, 0) << first.out;
    const std::string uid = FirstLine(player / "install-id");
    ASSERT_FALSE(uid.empty());

    const fs::path store = player / "backend.sqlite";
    const fs::path mine = root / "mine.json", theirs = root / "theirs.json";
    std::ofstream(mine) << Reward("operator-bonus", 1).dump(2);
    // Somebody else's message would win the transition (a lower priority) if it reached this player.
    std::ofstream(theirs) << Reward("someone-elses-bonus", 0).dump(2);
    const ProcessRun addMine = AddMessage(store, backend, {"--uid", uid}, mine);
    ASSERT_EQ(addMine.status, 0) << addMine.out;
    const ProcessRun addTheirs = AddMessage(store, backend, {"--uid", "someone-else"}, theirs);
    ASSERT_EQ(addTheirs.status, 0) << addTheirs.out;

    const ProcessRun next = RunGame(player, backend, "next-start.scenario");
    ASSERT_EQ(next.status, 0) << next.out;

    // The store itself: seen, clicked and claimed once; one ledger row of 25; nothing for the other.
    Torvan::Server::ServerOptions options;
    options.databasePath = store.string();
    options.dataDir = backend.string();
    Torvan::Server::ReferenceServer server(options);
    ASSERT_EQ(server.Start().Error(), "");
    auto& players = server.Players();
    const Torvan::Server::Outcome records = players.Messages().Records("operator-bonus");
    ASSERT_TRUE(records.ok()) << records.error;
    ASSERT_EQ(records.body.size(), 1u) << records.body.dump();
    EXPECT_EQ(records.body[0]["uid"], uid);
    EXPECT_EQ(records.body[0]["seen"], 1);
    EXPECT_EQ(records.body[0]["clicked"], 1);
    EXPECT_EQ(records.body[0]["rewardClaimed"], true);
    EXPECT_TRUE(players.Messages().Records("someone-elses-bonus").body.empty());
    int64_t rows = -1, paid = -1;
    players.Storage().Transact(Torvan::Server::TxKind::Read, [&](Torvan::Server::SqlSession& s) {
        auto ledger =
            s.Exec("SELECT COUNT(*), COALESCE(SUM(amount), 0) FROM ledger WHERE uid = ? AND kind = ?",
                   {uid, std::string("instantReward")});
        rows = ledger.Int(0, 0);
        paid = ledger.Int(0, 1);
        return true;
    });
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(paid, 25);
    EXPECT_EQ(players.Balance(uid), 35);
    EXPECT_EQ(players.RunAudit().mismatched, 0);
    server.Stop();
    fs::remove_all(root);
}

}  // namespace
