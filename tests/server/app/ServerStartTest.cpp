// The server executable as an operator starts it: settings it cannot take as written stop the
// start with one line naming the key and why, and with the shipped settings (ZEBEDEE payouts) it
// pays a Lightning address as well as a gamertag, each through the payment service as its own
// kind of account.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "server/support/PlayData.h"
#include "server/support/TestClient.h"
#include "platform/support/ChildProcess.h"

using namespace ServerTest;
namespace fs = std::filesystem;

namespace {

// A fresh copy of the shipped data folder.
class DataFolder {
public:
    DataFolder() {
        root = fs::temp_directory_path() /
               ("server-start-" + std::to_string(getpid()) + "-" + std::to_string(_counter++));
        fs::remove_all(root);
        fs::create_directories(root / "data");
        fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "levels.json", root / "data" / "levels.json");
        fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", root / "data" / "server",
                 fs::copy_options::recursive);
    }
    ~DataFolder() { fs::remove_all(root); }
    fs::path Data() const { return root / "data"; }
    fs::path Settings() const { return root / "data" / "server" / "settings.json"; }

    fs::path root;

private:
    static inline int _counter = 0;
};

// The server's command line on `data`, with a store of its own there.
std::vector<std::string> ServerArgs(const DataFolder& folder, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--port",  "0",
                                  "--store", "sqlite:" + (folder.root / "backend.db").string(),
                                  "--data",  folder.Data().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(ServerStart, ASettingItCannotTakeStopsTheStartNamingTheKey) {
    struct Case {
        const char* settings;  // merged over the shipped settings with --settings
        const char* line;      // what the one error line says
    } cases[] = {
        {R"({"amountPerWin": 3000000000})",
         "amountPerWin: 3000000000 is out of range (-2147483648 to 2147483647)"},
        {R"({"winCooldownMs": 1e30})",
         "winCooldownMs: 1e+30 is out of range (-9223372036854775808 to 9223372036854775807)"},
        {R"({"withdrawMin": 2.5})", "withdrawMin: 2.5 is not a whole number"},
        {R"({"withdrawDailyLimit": 9223372036854775808})",
         "withdrawDailyLimit: 9223372036854775808 is out of range (-9223372036854775808 to "
         "9223372036854775807)"},
        {R"({"maxAdRevenuePerDay": "1.0"})", "maxAdRevenuePerDay: a string is not a number"},
        {R"({"walletActive": 1})", "walletActive: must be true or false, not 1"},
        {R"({"referral": {"rewardForUser": -1e10}})",
         "referral.rewardForUser: -1e+10 is out of range (-2147483648 to 2147483647)"},
        {R"({"jackpot": {"options": [{"name": "Gold", "amount": 1e30, "weighting": 5}]}})",
         "jackpot.options[0].amount: 1e+30 is out of range (-2147483648 to 2147483647)"},
        {R"({"credentialLifetimeSeconds": 9223372036854775807})",
         "credentialLifetimeSeconds: 9223372036854775807 is out of range (-9223372036854775 to "
         "9223372036854775)"},
    };
    for (const Case& c : cases) {
        DataFolder folder;
        const TestSupport::ChildRun run =
            TestSupport::RunChild(CHESSPUZZLE_SERVER_EXE, ServerArgs(folder, {"--settings", c.settings}),
                                  {.timeout = std::chrono::seconds(60)});
        EXPECT_EQ(run.status, 1) << c.settings << "\n" << run.out << run.err;
        EXPECT_EQ(run.out.find("PORT"), std::string::npos) << c.settings << ": it listened";
        const std::string expected = "chesspuzzle-server: " + folder.Settings().string() +
                                     " with the settings given: " + c.line + "\n";
        EXPECT_EQ(run.err, expected) << c.settings;
    }

    // The same in the settings file itself.
    DataFolder folder;
    nlohmann::json settings = nlohmann::json::parse(std::ifstream(folder.Settings()));
    settings["amountPerWin"] = 3000000000u;
    std::ofstream(folder.Settings()) << settings.dump(2);
    const TestSupport::ChildRun run = TestSupport::RunChild(CHESSPUZZLE_SERVER_EXE, ServerArgs(folder),
                                                            {.timeout = std::chrono::seconds(60)});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.err, "chesspuzzle-server: " + folder.Settings().string() +
                           ": amountPerWin: 3000000000 is out of range (-2147483648 to 2147483647)\n");
}

// A child that prints "PORT n" once it listens.
class Listening {
public:
    bool Start(const std::string& exe, const std::vector<std::string>& args) {
        _process = std::make_unique<TestSupport::ChildProcess>(exe, args);
        while (auto line = _process->ReadLine()) {
            if (std::sscanf(line->c_str(), "PORT %d", &port) == 1) return true;
        }
        return false;
    }
    std::string Out() const { return _process->Out() + _process->Err(); }
    int port = 0;

private:
    std::unique_ptr<TestSupport::ChildProcess> _process;
};

json WalletBody(const std::string& type, json extra = json::object()) {
    json body = Payload("player",
                        {{"deviceInfo", "{}"}, {"walletAddress", ""}, {"nftID", ""}, {"requestType", type}});
    for (auto& [key, value] : extra.items()) body[key] = value;
    return body;
}

TEST(ServerStart, TheShippedSettingsPayALightningAddressAndAGamertagEachByItsKind) {
    // The shipped server files beside a pack of levels the test can prove its wins in.
    PlayData data(24);
    const fs::path record = data.root / "payments.jsonl";
    Listening provider;
    ASSERT_TRUE(provider.Start(CHESSPUZZLE_PAYOUT_EXE, {"--port", "0", "--record", record.string()}))
        << provider.Out();
    // The shipped settings, but for the wait between paid wins, so that the test earns the
    // shipped minimum twice, and the levels to cash out, at once.
    Listening server;
    ASSERT_TRUE(server.Start(CHESSPUZZLE_SERVER_EXE,
                             {"--port", "0", "--store", "sqlite:" + (data.root / "backend.db").string(), "--data",
                              data.root.string(), "--settings", R"({"winCooldownMs": 0})", "--payout-provider",
                              "http://127.0.0.1:" + std::to_string(provider.port)}))
        << server.Out();

    TestClient client(server.port);
    ASSERT_TRUE(client.Login());
    Reply state = client.Wallet(WalletBody("get"));
    ASSERT_EQ(state.status, 200) << state.body;
    ASSERT_TRUE(state.Json()["zebedeeSupported"].get<bool>()) << "the shipped mode is ZEBEDEE";
    const int withdrawMin = state.Json()["withdrawMin"].get<int>();
    int balance = 0;
    for (int level = 1; level <= 24 && balance < 2 * withdrawMin; ++level) {
        Reply won = client.Wallet(WalletBody("add", {{"amountToAdd", 10}, {"winProof", PlayData::Proof(level)}}));
        ASSERT_EQ(won.status, 200) << won.body;
        balance = static_cast<int>(won.Json()["currentAmount"].get<double>());
    }
    ASSERT_GE(balance, 2 * withdrawMin);

    // What the game's field refuses, the backend refuses too: an upper-case address and texts
    // that are neither kind.
    for (const char* refused : {"Player@example.com", "x", "my tag", "king\xF0\x9F\x91\x91"}) {
        Reply reply = client.Wallet(WalletBody("withdraw", {{"amount", withdrawMin}, {"gamertag", refused}}));
        EXPECT_EQ(reply.status, 400) << refused;
        EXPECT_EQ(reply.Json().value("message", ""),
                  "gamertag is not a valid ZEBEDEE gamertag or Lightning address")
            << refused;
    }
    for (const char* account : {"player@example.com", "chess_fan"}) {
        Reply paid = client.Wallet(WalletBody("withdraw", {{"amount", withdrawMin}, {"gamertag", account}}));
        ASSERT_EQ(paid.status, 200) << account << ": " << paid.body;
        EXPECT_EQ(paid.Json()["gamertag"], account);
        EXPECT_EQ(paid.Json()["withdrawalAmount"], withdrawMin);
    }

    // The payment service was asked for each as its kind of account.
    std::map<std::string, std::string> kinds;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        const json entry = json::parse(line, nullptr, false);
        if (entry.is_object() && entry["answer"].value("status", "") == "completed")
            kinds[entry["answer"].value("account", "")] = entry["answer"].value("kind", "");
    }
    EXPECT_EQ(kinds, (std::map<std::string, std::string>{{"player@example.com", "lightning"},
                                                         {"chess_fan", "gamertag"}}));
}

}  // namespace
