// Referrals between two players, headless, against the embedded backend: player A's first start
// shows A's code; player B, new, starts through A's invite link and is paid with the third level
// B wins; A's next start pays A once and shows a third player's jackpot win as a toast. The two players share one
// backend database: each run's embedded backend opens the database the previous run left (copied into its own
// data folder).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/support/ChildProcess.h"
#include "server/domain/PlayerService.h"
#include "server/transport/ReferenceServer.h"
#include "server/support/TestClient.h"

namespace fs = std::filesystem;

namespace {

struct GameRun {
    int status = -1;
    std::string out;
};

GameRun RunScenario(const fs::path& dataDir, const std::string& scenario,
                    const std::vector<std::string>& extra = {}) {
    const std::string exe = std::string(CHESSPUZZLE_BUILD_DIR) + "/src/app/chesspuzzle";
    // The referral flow, not the ads: these runs play without them.
    std::vector<std::string> args = {
        "--headless",
        "--no-ads",
        "--data-dir",
        dataDir.string(),
        "--scenario",
        std::string(CHESSPUZZLE_ASSETS_DIR) + "/../tests/scenarios/referral/" + scenario,
        "--scenario-out",
        std::string(CHESSPUZZLE_BUILD_DIR) + "/test-data/scenarios"};
    args.insert(args.end(), extra.begin(), extra.end());
    TestSupport::ChildProcess child(exe, args, {"QT_QPA_PLATFORM=offscreen"});
    const int status = child.Wait(std::chrono::seconds(120));
    return {status, child.Out() + child.Err()};
}

// Moves the backend database from one data folder to the other (the file and its journal).
void HandOverDatabase(const fs::path& from, const fs::path& to) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const fs::path source = from / (std::string("backend.sqlite") + suffix);
        const fs::path target = to / (std::string("backend.sqlite") + suffix);
        fs::remove(target);
        if (fs::exists(source)) fs::rename(source, target);
    }
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(ReferralEndToEnd, BRedeemsAsCodeThroughALinkAndAIsPaidAtTheNextStart) {
    const fs::path root =
        fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("referral-e2e-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path a = root / "a", b = root / "b";
    fs::create_directories(a);
    fs::create_directories(b);

    const GameRun first = RunScenario(a, "owner-first.scenario");
    ASSERT_EQ(first.status, 0) << first.out;
    // A's code, from the referral reply the game logs.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(first.out, match, std::regex("\"code\":\"([A-Z0-9]{6,8})\""))) << first.out;
    const std::string code = match[1];

    // B plays levels of its own, back-rank mates in one, each win paid (no wait between them).
    const fs::path levels = root / "levels";
    fs::create_directories(levels);
    fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", levels / "server", fs::copy_options::recursive);
    nlohmann::json pack = nlohmann::json::array();
    for (int i = 0; i < 3; ++i) pack.push_back({{"Fen", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"}, {"MoveLimit", 1}});
    std::ofstream(levels / "levels.json") << nlohmann::json{{"levels", pack}}.dump();
    std::ofstream(root / "no-cooldown.json") << R"({"winCooldownMs": 0})";

    HandOverDatabase(a, b);
    const GameRun friendRun =
        RunScenario(b, "friend.scenario",
                    {"--link", "chesspuzzle://open?utm_source=invite&utm_content=" + code, "--backend-data",
                     levels.string(), "--backend-settings", (root / "no-cooldown.json").string()});
    ASSERT_EQ(friendRun.status, 0) << friendRun.out;

    HandOverDatabase(b, a);
    {
        // Meanwhile a third player wins a jackpot: A's next start hears of it as a toast.
        Torvan::Server::ServerOptions options;
        options.databasePath = (a / "backend.sqlite").string();
        Torvan::Server::ReferenceServer server(options);
        ASSERT_EQ(server.Start().Error(), "");
        ServerTest::TestClient winner(server.Port());
        ASSERT_TRUE(winner.Login());
        nlohmann::json claim = ServerTest::Payload(
            "jackpot-winner",
            {{"deviceInfo", "{}"}, {"walletAddress", ""}, {"nftID", ""}, {"requestType", "claimJackpot"}});
        const auto won = winner.Wallet(claim);
        ASSERT_EQ(won.status, 200) << won.body;
        server.Stop();
    }
    const GameRun next = RunScenario(a, "owner-next.scenario");
    ASSERT_EQ(next.status, 0) << next.out;

    // Both ledgers: 50 for A; 30 won and 50 for B; every balance its ledger's sum.
    Torvan::Server::ServerOptions options;
    options.databasePath = (a / "backend.sqlite").string();
    Torvan::Server::ReferenceServer server(options);
    ASSERT_EQ(server.Start().Error(), "");
    EXPECT_EQ(server.Players().Balance(FirstLine(a / "install-id")), 50);
    EXPECT_EQ(server.Players().Balance(FirstLine(b / "install-id")), 80);
    const auto audit = server.Players().RunAudit();
    EXPECT_EQ(audit.players, 3);
    EXPECT_EQ(audit.mismatched, 0);
    server.Stop();
    fs::remove_all(root);
}

}  // namespace
