// Withdrawals through the real server and the real payment service stand-in, each a child
// process, with one of them killed or misbehaving at each point of a payout: killed after the
// debit, after the provider paid, after settling, during the provider call; the provider dying
// after it paid, never answering, refusing. After a restart the recovery pass settles every
// payout: each balance equals its ledger, the provider's record and the payouts table agree,
// nothing is paid twice and nothing is lost. On SQLite, and on PostgreSQL when a cluster is
// given (CHESSPUZZLE_TEST_POSTGRES).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/support/ChildProcess.h"
#include "server/domain/PlayerService.h"
#include "server/support/PostgresDatabase.h"
#include "server/support/TestClient.h"

using namespace ServerTest;
namespace fs = std::filesystem;

namespace {

// A child that prints "PORT n" once it listens.
class Child {
public:
    // Reads the child's lines until one gives a port and skips whatever comes before it. Returning
    // true therefore means the child is listening and `port` is set, which callers need because
    // they mostly start with port 0. Returns false when the output ends first, for example because
    // the child exited.
    bool Start(const std::string& exe, const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {}) {
        _process = std::make_unique<TestSupport::ChildProcess>(exe, args, environment);
        while (auto line = _process->ReadLine()) {
            if (std::sscanf(line->c_str(), "PORT %d", &port) == 1) return true;
        }
        return false;
    }
    void Signal(int sig) { _process->Kill(sig); }
    int Wait() { return _process->Wait(); }
    std::string Out() const { return _process->Out() + _process->Err(); }
    int port = 0;

private:
    std::unique_ptr<TestSupport::ChildProcess> _process;
};

constexpr int64_t kRecoveryAfterMs = 2500;  // longer than a provider call may take (1500 ms)

// Builds a private copy of the shipped data under `root`, so that changed settings do not touch
// the assets and each world has its own.
fs::path MakeDataDir(const fs::path& root) {
    fs::path data = root / "data";
    fs::create_directories(data / "server");
    fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "levels.json", data / "levels.json");
    fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", data / "server", fs::copy_options::recursive);
    // Starts from the shipped settings and replaces only the keys below, so the rest of the
    // server's behaviour stays as shipped.
    nlohmann::json settings = nlohmann::json::parse(std::ifstream(data / "server" / "settings.json"));
    settings["winCooldownMs"] = 0;
    settings["dailyCapBase"] = 10000000;
    settings["amountPerWin"] = 10;
    // Equal to the smallest withdrawal the tests make, 10, so the balance and not the minimum
    // decides what is refused.
    settings["withdrawMin"] = 10;
    settings["withdrawDailyLimit"] = 0;
    // Cash-outs of wins credited without proofs.
    settings["requireWinProof"] = false;
    settings["levelsToCashOut"] = 0;
    settings["zebedeeSupported"] = false;
    // Frequent passes keep the tests short: a payout left pending is picked up soon after it
    // reaches the age set on the next line.
    settings["payoutRecoveryIntervalMs"] = 200;
    settings["payoutRecoveryAfterMs"] = kRecoveryAfterMs;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a server or LoadDataPack reads it.
    std::ofstream(data / "server" / "settings.json") << settings.dump();
    return data;
}

// Entries of `extra` replace keys of the same name in the standard body; the empty default adds
// nothing.
json WalletBody(const std::string& uid, const std::string& type, json extra = json::object()) {
    json body = Payload(uid, {{"requestType", type}});
    for (auto& [key, value] : extra.items()) body[key] = value;
    return body;
}

struct PayoutRow {
    std::string key, status;
    int64_t amount = 0;
};

// The two processes and the store they share, for one test.
class PayoutWorld {
public:
    // The process id and a counter make the directory unique among test processes and among the
    // worlds of one process. remove_all clears what an earlier process with the same id may have
    // left. A PostgreSQL failure ends up in `error`, so callers check that before they start
    // anything.
    explicit PayoutWorld(const std::string& engine) : _engine(engine) {
        root = fs::temp_directory_path() /
               ("payout-crash-" + std::to_string(getpid()) + "-" + std::to_string(_counter++));
        fs::remove_all(root);
        fs::create_directories(root);
        data = MakeDataDir(root);
        // Each provider of this world gets the same record, so payments made before a provider
        // died can still be matched after its restart. Paid() reads this file too.
        record = root / "payments.jsonl";
        if (engine == "postgresql") {
            _postgres = std::make_unique<PostgresDatabase>();
            store = _postgres->uri;
            error = _postgres->error;
        } else {
            store = "sqlite:" + (root / "backend.db").string();
        }
    }
    ~PayoutWorld() { fs::remove_all(root); }

    // Port 0 lets the system choose; a restart passes the old port. Replaces the previous Child,
    // so the caller waits for that one to end first.
    bool StartProvider(std::vector<std::string> extra, int port = 0) {
        std::vector<std::string> args{"--port", std::to_string(port), "--record", record.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        provider = std::make_unique<Child>();
        return provider->Start(CHESSPUZZLE_PAYOUT_EXE, args);
    }
    // Needs a started provider, because its port goes into the server's arguments. Store and data
    // directory are the same at each start, so a restarted server finds the payouts of the one
    // before. Its own port is chosen anew, so clients must read it again. Without `fault` the
    // server gets no fault variable and runs normally.
    bool StartServer(const std::string& fault = {}) {
        server = std::make_unique<Child>();
        std::vector<std::string> environment;
        if (!fault.empty()) environment.push_back("CHESSPUZZLE_SERVER_FAULT=" + fault);
        return server->Start(CHESSPUZZLE_SERVER_EXE,
                             {"--port", "0", "--store", store, "--data", data.string(), "--payout-provider",
                              "http://127.0.0.1:" + std::to_string(provider->port), "--payout-timeout-ms",
                              "1500", "--max-connections-per-address", "64"},
                             environment);
    }

    // Opens the store through a PlayerService of its own, beside a server that may be running. It
    // has no payout provider and only reads. An empty result can also mean that the data or the
    // store could not be opened.
    std::vector<PayoutRow> Payouts() {
        std::vector<PayoutRow> rows;
        auto loaded = Torvan::Server::LoadDataPack(data.string(), "");
        if (!loaded) return rows;
        const Torvan::Server::DataPack& pack = *loaded;
        Torvan::Server::PlayerService players(pack, nullptr);
        if (!players.Open(store, 2)) return rows;
        players.Storage().Transact(Torvan::Server::TxKind::Read, [&](Torvan::Server::SqlSession& s) {
            Torvan::Server::SqlRows found =
                s.Exec("SELECT idempotency_key, status, amount FROM payouts ORDER BY id");
            for (size_t r = 0; r < found.size(); ++r)
                rows.push_back({found.Text(r, 0), found.Text(r, 1), found.Int(r, 2)});
            return true;
        });
        return rows;
    }

    // Waits until no payout is pending; false after `seconds`.
    bool WaitSettled(int seconds = 20) {
        // A steady clock, so a change of the system time neither shortens nor prolongs the wait.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            auto rows = Payouts();
            bool pending = false;
            for (const auto& row : rows) pending = pending || row.status == "pending";
            // No rows does not count as settled: it may come from a failed read, and a payout is
            // expected in any case.
            if (!rows.empty() && !pending) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Completed payments in the provider's record, by idempotency key (a count above one would
    // be a double payment).
    std::map<std::string, std::pair<int, int64_t>> Paid() {
        std::map<std::string, std::pair<int, int64_t>> paid;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) {
            // Parses without exceptions: a broken line, such as one cut off when its writer died,
            // gives a value that is not an object and is skipped.
            json entry = json::parse(line, nullptr, false);
            if (!entry.is_object() || entry["answer"].value("status", "") != "completed") continue;
            // The reference points into the map, where a new key starts at 0. Two completed lines
            // with one key give a count of 2, which ExpectConsistent reports.
            auto& [count, amount] = paid[entry.value("key", "")];
            ++count;
            amount = entry["answer"].value("amount", int64_t{0});
        }
        return paid;
    }

    // Every balance equals its ledger, each payout paid at most once, the table and the
    // provider's record agree, and the balance is what was won less what was paid.
    void ExpectConsistent(const std::string& what, int64_t won, const std::string& uid) {
        // Opens the store afresh, so the comparison rests on what was written to it and not on
        // what a server held in memory. The tests call this after both processes have ended, when
        // table and record no longer change.
        auto loaded = Torvan::Server::LoadDataPack(data.string(), "");
        ASSERT_EQ(loaded.Error(), "");
        Torvan::Server::DataPack pack = std::move(*loaded);
        Torvan::Server::PlayerService players(pack, nullptr);
        ASSERT_EQ(players.Open(store, 2).Error(), "");
        auto audit = players.RunAudit();
        EXPECT_EQ(audit.mismatched, 0) << what;
        EXPECT_EQ(audit.ledgerTotal, audit.balanceTotal) << what;
        auto paid = Paid();
        int64_t paidTotal = 0;
        for (const auto& row : Payouts()) {
            EXPECT_NE(row.status, "pending") << what;
            auto found = paid.find(row.key);
            const bool providerPaid = found != paid.end();
            // Checks both directions: a paid row needs a completed payment in the record, and a
            // refunded row must have none.
            EXPECT_EQ(row.status == "paid", providerPaid)
                << what << ": payout " << row.key << " is " << row.status << " here";
            if (providerPaid) {
                EXPECT_EQ(found->second.first, 1) << what << ": paid twice";
                EXPECT_EQ(found->second.second, row.amount) << what;
                paidTotal += row.amount;
                // Matched payments are taken out, so whatever remains after the loop was paid
                // without a row in the table.
                paid.erase(found);
            }
        }
        EXPECT_TRUE(paid.empty()) << what << ": the provider paid a payout the table does not know";
        // Refunded payouts are not subtracted. Of 30 won, a paid withdrawal of 30 leaves 0 and a
        // refunded one leaves 30. This counts on all payouts in the store belonging to `uid`.
        EXPECT_EQ(players.Balance(uid), won - paidTotal) << what;
    }

    std::string error;
    std::string store;
    fs::path root, data, record;
    std::unique_ptr<Child> provider, server;

private:
    std::string _engine;
    std::unique_ptr<PostgresDatabase> _postgres;
    static inline std::atomic<int> _counter{0};
};

class PayoutCrash : public ::testing::TestWithParam<std::string> {
protected:
    // The SQLite variant runs everywhere. Without a cluster the PostgreSQL variant is skipped,
    // unless the run requires PostgreSQL: then it fails, so that the missing coverage is noticed.
    void SetUp() override {
        if (GetParam() == "postgresql" && PostgresBaseUri().empty()) {
            if (PostgresRequired()) FAIL() << kNoPostgres;
            GTEST_SKIP() << kNoPostgres;
        }
    }
};

TEST_P(PayoutCrash, EveryInterruptedPayoutIsSettledOnceAfterARestart) {
    struct Case {
        const char* what;
        std::vector<std::string> providerArgs;
        const char* fault;      // the server kills itself there
        // The case that uses this kills after 400 ms while the provider takes 1200 ms, so the kill
        // falls inside the provider's call. The provider lives on and completes the payment, which
        // is why that payout ends as paid.
        int killServerAfterMs;  // or is killed this long into the withdrawal (0: not)
        const char* account;
        // 400 is a definite refusal by the provider. 500 means that the server got no answer and
        // cannot tell whether money went out, so the payout waits for the recovery pass.
        int reply;  // the withdrawal's status; 0: no answer (the server died)
        bool providerDies;
        // Follows from what the provider did, not from what the player was told: paid if it
        // completed the payment, even when the server died or saw no answer, otherwise refunded.
        const char* settled;  // the payout's state in the end
    } cases[] = {
        {"killed after the debit", {}, "payout-debited", 0, "fan@wallet.example", 0, false, "refunded"},
        {"killed after the provider paid", {}, "payout-answered", 0, "fan@wallet.example", 0, false, "paid"},
        {"killed after settling", {}, "payout-settled", 0, "fan@wallet.example", 0, false, "paid"},
        {"killed during the provider call",
         {"--latency-ms", "1200"},
         "",
         400,
         "fan@wallet.example",
         0,
         false,
         "paid"},
        {"provider dies after paying", {"--die-after-paid"}, "", 0, "fan@wallet.example", 500, true, "paid"},
        {"provider never answers",
         {"--timeout-rate", "1"},
         "",
         0,
         "fan@wallet.example",
         500,
         false,
         "refunded"},
        {"provider refuses the account",
         {"--refuse-account", "gone@wallet.example"},
         "",
         0,
         "gone@wallet.example",
         400,
         false,
         "refunded"},
        {"provider refuses at random",
         {"--refuse-rate", "1"},
         "",
         0,
         "fan@wallet.example",
         400,
         false,
         "refunded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store and record for each case, so the single payout expected at the end is this
        // case's own.
        PayoutWorld world(GetParam());
        ASSERT_EQ(world.error, "");
        ASSERT_TRUE(world.StartProvider(c.providerArgs));
        ASSERT_TRUE(world.StartServer(c.fault));
        TestClient owner(world.server->port);
        ASSERT_TRUE(owner.Login());
        // Three wins of 10 give exactly the 30 withdrawn below, so the final balance is 0 if paid
        // and 30 if refunded.
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(owner.Wallet(WalletBody("fan", "add", {{"amountToAdd", 10}})).status, 200);
        }
        Reply reply;
        // Runs in its own thread so that this one can kill the server while the request is open.
        // `reply` is read only after the join.
        std::thread withdraw([&] {
            reply = owner.Wallet(WalletBody("fan", "withdraw", {{"amount", 30}, {"gamertag", c.account}}));
        });
        if (c.killServerAfterMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.killServerAfterMs));
            world.server->Signal(SIGKILL);
        }
        withdraw.join();
        EXPECT_EQ(reply.status, c.reply) << reply.body;
        if (c.reply == 500) {
            EXPECT_NE(reply.Json().value("message", "").find("being processed"), std::string::npos)
                << reply.body;
        }
        if (c.reply == 0) {
            // Waits for the dead server to be gone before another opens the same store. The new
            // one gets no fault, or it would die at the same point again.
            world.server->Wait();
            ASSERT_TRUE(world.StartServer());
        }
        if (c.providerDies) {
            // The same port again, because the running server keeps the provider address it was
            // given at its start.
            const int port = world.provider->port;
            world.provider->Wait();
            ASSERT_TRUE(world.StartProvider({}, port));
        }
        ASSERT_TRUE(world.WaitSettled()) << world.server->Out();
        // The player sees the settled balance.
        TestClient again(world.server->port);
        // A restarted server listens on a new port, so a new client is needed. It takes over the
        // old credentials to ask as the identity that earned the wins.
        again.credentials = owner.credentials;
        Reply get = again.Wallet(WalletBody("fan", "get"));
        // The default of -1 matches neither outcome, so a reply without an amount fails.
        EXPECT_EQ(get.Json().value("currentAmount", -1.0), std::string(c.settled) == "paid" ? 0.0 : 30.0)
            << get.body;
        world.server->Signal(SIGTERM);
        // An orderly stop on SIGTERM must exit with 0. Both processes end here before table and
        // record are compared.
        EXPECT_EQ(world.server->Wait(), 0);
        world.provider->Signal(SIGTERM);
        EXPECT_EQ(world.provider->Wait(), 0);
        auto rows = world.Payouts();
        // Still one row: recovery settled the original payout and did not add a second one.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].status, c.settled);
        world.ExpectConsistent(c.what, 30, "fan");
    }
}

// Thirty-two withdrawals of one balance at once through the real processes, with the provider
// slow: ten are paid, the rest refused, and the record holds exactly the ten.
TEST_P(PayoutCrash, ThirtyTwoParallelWithdrawalsOnOneBalance) {
    PayoutWorld world(GetParam());
    ASSERT_EQ(world.error, "");
    // The delay keeps withdrawals open long enough to overlap.
    ASSERT_TRUE(world.StartProvider({"--latency-ms", "100"}));
    ASSERT_TRUE(world.StartServer());
    TestClient owner(world.server->port);
    ASSERT_TRUE(owner.Login());
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(owner.Wallet(WalletBody("fan", "add", {{"amountToAdd", 10}})).status, 200);
    }
    // Sized before the threads start: each writes only its own element, so no lock is needed and
    // nothing moves.
    std::vector<int> statuses(32);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < statuses.size(); ++i) {
        threads.emplace_back([&, i] {
            // Each thread has its own connection but shares the owner's credentials, so all 32
            // draw on one balance.
            TestClient racer(world.server->port);
            racer.credentials = owner.credentials;
            statuses[i] = racer
                              .Wallet(WalletBody("fan", "withdraw",
                                                 {{"amount", 10}, {"gamertag", "fan@wallet.example"}}))
                              .status;
        });
    }
    for (auto& thread : threads) thread.join();
    // The balance of 100 covers ten withdrawals of 10. With 22 refusals all 32 are accounted for,
    // so none ended in a 500 or without an answer.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 10);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 400), 22);
    world.server->Signal(SIGTERM);
    EXPECT_EQ(world.server->Wait(), 0);
    world.provider->Signal(SIGTERM);
    EXPECT_EQ(world.provider->Wait(), 0);
    // Counts distinct keys; that each was paid only once is checked by ExpectConsistent.
    EXPECT_EQ(world.Paid().size(), 10u);
    world.ExpectConsistent("32 at once", 100, "fan");
}

// The parameter also serves as the suffix of the test's name, so a failure shows which store it
// happened on.
INSTANTIATE_TEST_SUITE_P(Stores, PayoutCrash, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
