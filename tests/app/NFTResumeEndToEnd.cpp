// The NFT link across a restart, headless, with the desktop bridge and wallet programs: the first
// start links and proves the wallet and picks an NFT; the next start, on the same data folder,
// resumes the saved session and finds the NFT verified at once (tests/scenarios/nft-resume/).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

// The registry's test key and its address: it owns a personal rook and a guild king.
const char* kKey = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
const char* kAddress = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23";

struct GameRun {
    int status = -1;
    std::string out;
};

GameRun RunScenario(const fs::path& dataDir, const fs::path& backendData, const std::string& scenario) {
    const std::string exe = std::string(CHESSPUZZLE_BUILD_DIR) + "/src/app/chesspuzzle";
    std::vector<std::string> args = {
        "--headless", "--no-ads", "--data-dir", dataDir.string(), "--backend-data", backendData.string(),
        // The demo NFT registry, whose tokens the desktop wallet's test key owns.
        "--backend-settings", std::string(CHESSPUZZLE_ASSETS_DIR) + "/server/demo-nfts.json",
        "--scenario", std::string(CHESSPUZZLE_ASSETS_DIR) + "/../tests/scenarios/nft-resume/" + scenario,
        "--scenario-out", std::string(CHESSPUZZLE_BUILD_DIR) + "/test-data/scenarios",
        // The desktop wallet answers by itself with the key.
        "--wallet-arg=--headless", "--wallet-arg=--key", std::string("--wallet-arg=") + kKey,
        "--wallet-arg=--approve", std::string("--wallet-arg=") + kAddress};
    TestSupport::ChildProcess child(exe, args, {"QT_QPA_PLATFORM=offscreen"});
    const int status = child.Wait(std::chrono::seconds(120));
    return {status, child.Out() + child.Err()};
}

// The shipped backend data, the game configuration's wallet link switched on (whatever it ships with).
void MakeBackendData(const fs::path& dir) {
    fs::copy(std::string(CHESSPUZZLE_ASSETS_DIR) + "/server", dir / "server", fs::copy_options::recursive);
    fs::copy(std::string(CHESSPUZZLE_ASSETS_DIR) + "/levels.json", dir / "levels.json");
    for (const auto& entry : fs::directory_iterator(dir / "server" / "config")) {
        if (entry.path().filename().string().rfind("config", 0) != 0) continue;
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const std::string off = "\"metamaskEnabled\": false";
        if (const size_t at = text.find(off); at != std::string::npos)
            text.replace(at, off.size(), "\"metamaskEnabled\": true");
        std::ofstream(entry.path()) << text;
    }
}

TEST(NFTResumeEndToEnd, TheNextStartResumesTheSessionAndTheNFTIsStillVerified) {
    const fs::path root =
        fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("nft-resume-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path data = root / "data", backend = root / "backend";
    fs::create_directories(data);
    fs::create_directories(backend);
    MakeBackendData(backend);

    const GameRun first = RunScenario(data, backend, "first-start.scenario");
    ASSERT_EQ(first.status, 0) << first.out;
    const GameRun next = RunScenario(data, backend, "next-start.scenario");
    ASSERT_EQ(next.status, 0) << next.out;
    EXPECT_NE(next.out.find("resumed the saved session"), std::string::npos);
    EXPECT_EQ(next.out.find("nftChallenge"), std::string::npos) << "the address stays proven";
    fs::remove_all(root);
}

}  // namespace
