// Settlements that race: two servers on one store settle the same pending payout. Another
// server marks it paid while this recovery pass's look-up is on its way: the look-up's stale
// answer (not found) must not refund the paid row. Two passes that both find it unpaid must
// refund it once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#ifdef CHESSPUZZLE_TEST_POSTGRES
#include "server/support/PostgresDatabase.h"
#endif
#include "server/domain/PlayerService.h"
#include "server/domain/Settings.h"

namespace {

using namespace Torvan::Server;
namespace fs = std::filesystem;

constexpr int64_t kNow = 1797940800000;  // 2026-12-22T12:00:00Z

// What the payment service answers, shared by the two servers' providers. A payout's first call
// gets no answer (its outcome unknown, so it stays pending); a look-up answers `found` once
// released, after telling that it has started.
struct Service {
    std::mutex mutex;
    std::condition_variable changed;
    PayoutResult found = PayoutResult::NotFound();
    bool gated = false;   // look-ups wait for the release
    int waiting = 0;      // look-ups on their way
    bool released = false;
};

class RacingProvider : public PayoutProvider {
public:
    explicit RacingProvider(std::shared_ptr<Service> service) : _service(std::move(service)) {}
    std::string Name() const override { return "racing"; }
    PayoutResult Pay(const PayoutRequest&) override { return PayoutResult::Unknown("no answer"); }
    PayoutResult Find(const std::string&) override {
        std::unique_lock lock(_service->mutex);
        if (!_service->gated) return _service->found;
        ++_service->waiting;
        _service->changed.notify_all();
        // Bounded: a test that never releases fails instead of hanging.
        _service->changed.wait_for(lock, std::chrono::seconds(30), [&] { return _service->released; });
        --_service->waiting;
        return _service->found;
    }

private:
    std::shared_ptr<Service> _service;
};

class PayoutRace : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef CHESSPUZZLE_TEST_POSTGRES
        postgres = std::make_unique<ServerTest::PostgresDatabase>();
        if (postgres->uri.empty()) GTEST_SKIP() << postgres->error;
        store = postgres->uri;
#else
        file = fs::temp_directory_path() / ("payout-race-" + std::to_string(getpid()) + ".sqlite");
        fs::remove(file);
        store = "sqlite:" + file.string();
#endif
        auto loaded = LoadDataPack("", R"({"winCooldownMs": 0, "withdrawMin": 10, "requireWinProof": false,
                                           "levelsToCashOut": 0, "payoutRecoveryAfterMs": 60000})");
        ASSERT_EQ(loaded.Error(), "");
        data = std::move(*loaded);
        for (auto& server : servers) {
            server = std::make_unique<PlayerService>(data, std::make_unique<RacingProvider>(service));
            ASSERT_EQ(server->Open(store, 4).Error(), "");
        }
        // A player with 20, and a payout of 20 whose outcome is unknown: pending, debited.
        ASSERT_TRUE(servers[0]->Identity().Create("eu-west-2:race", "10.0.0.1", kNow).ok());
        identity = Identity();
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(servers[0]->Wallet().Add("p", identity, 10, kNow).ok());
        Outcome pending = servers[0]->Wallet().Withdraw("p", identity, 20, "fan_tag", kNow);
        ASSERT_EQ(pending.kind, Outcome::Kind::Failed) << pending.error;
        ASSERT_EQ(servers[0]->Balance("p"), 0);
    }
    void TearDown() override {
        servers[0].reset();
        servers[1].reset();
        if (!file.empty()) fs::remove(file);
    }
    std::string Identity() {
        std::string id;
        servers[0]->Storage().Transact(TxKind::Read, [&](SqlSession& s) {
            id = s.Exec("SELECT identity_id FROM identities").Text();
            return true;
        });
        return id;
    }
    int64_t LedgerRows(const char* kind) {
        int64_t count = 0;
        servers[0]->Storage().Transact(TxKind::Read, [&](SqlSession& s) {
            count = s.Exec("SELECT COUNT(*) FROM ledger WHERE kind=?", {std::string(kind)}).Int();
            return true;
        });
        return count;
    }
    std::string Status() {
        std::string status;
        servers[0]->Storage().Transact(TxKind::Read, [&](SqlSession& s) {
            status = s.Exec("SELECT status FROM payouts").Text();
            return true;
        });
        return status;
    }
    // Runs server `which`'s recovery pass on a thread of its own, until its look-up is on its way.
    std::thread StartPass(int which, int lookups) {
        std::thread pass([this, which] { reports[which] = servers[which]->Wallet().RecoverPayouts(kNow + 120000); });
        std::unique_lock lock(service->mutex);
        EXPECT_TRUE(service->changed.wait_for(lock, std::chrono::seconds(30),
                                              [&] { return service->waiting >= lookups; }))
            << "the look-up never started";
        return pass;
    }
    void Release(PayoutResult answer) {
        std::lock_guard lock(service->mutex);
        service->found = std::move(answer);
        service->released = true;
        service->changed.notify_all();
    }

#ifdef CHESSPUZZLE_TEST_POSTGRES
    std::unique_ptr<ServerTest::PostgresDatabase> postgres;
#endif
    fs::path file;
    std::string store;
    DataPack data;
    std::shared_ptr<Service> service = std::make_shared<Service>();
    std::unique_ptr<PlayerService> servers[2];
    PlayerService::Recovery reports[2];
    std::string identity;
};

}  // namespace

TEST_F(PayoutRace, AStaleLookUpDoesNotRefundAPayoutAnotherServerMarkedPaid) {
    {
        std::lock_guard lock(service->mutex);
        service->gated = true;
    }
    std::thread stale = StartPass(0, 1);  // server 0 asks; the service has no payment yet
    {
        // Meanwhile the payment lands, and server 1's own pass finds it paid and marks it.
        std::lock_guard lock(service->mutex);
        service->gated = false;
        service->found = PayoutResult::Paid("pay-1");
    }
    PlayerService::Recovery fresh = servers[1]->Wallet().RecoverPayouts(kNow + 120000);
    EXPECT_EQ(fresh.paid, 1);
    EXPECT_EQ(Status(), "paid");
    Release(PayoutResult::NotFound());  // server 0's answer, made before the payment landed
    stale.join();
    EXPECT_EQ(reports[0].refunded, 0) << "a stale answer refunded a paid payout";
    EXPECT_EQ(Status(), "paid");
    EXPECT_EQ(servers[0]->Balance("p"), 0);
    EXPECT_EQ(LedgerRows("withdrawRefund"), 0);
    EXPECT_EQ(servers[0]->RunAudit().mismatched, 0);
}

TEST_F(PayoutRace, TwoPassesThatFindOnePayoutUnpaidRefundItOnce) {
    {
        std::lock_guard lock(service->mutex);
        service->gated = true;
    }
    std::thread first = StartPass(0, 1);
    std::thread second = StartPass(1, 2);  // both look-ups on their way at once
    Release(PayoutResult::NotFound());
    first.join();
    second.join();
    EXPECT_EQ(reports[0].refunded + reports[1].refunded, 1);
    EXPECT_EQ(Status(), "refunded");
    EXPECT_EQ(servers[0]->Balance("p"), 20) << "given back once";
    EXPECT_EQ(LedgerRows("withdrawRefund"), 1);
    EXPECT_EQ(servers[0]->RunAudit().mismatched, 0);
}
