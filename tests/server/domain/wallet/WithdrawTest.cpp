// The backend's withdraw rules: the shown balance is paid when the balance covers it, the
// minimum and the daily limit, a payout the provider refuses gives the money back, and a wallet
// that is off pays nothing. Afterwards every balance equals its ledger.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "server/domain/wallet/Payout.h"
#include "server/support/ServerFixture.h"

namespace {

using namespace ServerTest;

// Pays, refuses or gives no answer as told, and keeps what it paid by idempotency key.
class ScriptedProvider : public Torvan::Server::PayoutProvider {
public:
    using Result = Torvan::Server::PayoutResult;
    // The script and the record of payments, held through a shared pointer so the test can change
    // the answers and read the results while the server owns the provider. The mutex covers all
    // fields, because Pay may run on several server threads at once.
    struct Shared {
        std::mutex mutex;
        std::string refuseWith;          // empty: pay
        bool noAnswer = false;           // the call times out: unknown whether it paid
        bool payBeforeNoAnswer = false;  // ... after paying
        std::chrono::milliseconds latency{0};
        std::vector<Torvan::Server::PayoutRequest> paid;
        std::map<std::string, Result> byKey;
    };
    explicit ScriptedProvider(std::shared_ptr<Shared> shared) : _shared(std::move(shared)) {}
    std::string Name() const override { return "scripted"; }
    // Decides in a fixed order: a key already answered gets its first answer again, then come the
    // lost call, the refusal and the payment. Because the key is looked up first, a repeated
    // request cannot pay twice, even if the script has changed in between.
    Result Pay(const Torvan::Server::PayoutRequest& request) override {
        std::chrono::milliseconds latency;
        {
            std::lock_guard lock(_shared->mutex);
            // Copied under the lock so the sleep below runs without it; sleeping with the lock
            // held would make concurrent payouts wait for one another and take the race out of the
            // racing test.
            latency = _shared->latency;
        }
        std::this_thread::sleep_for(latency);
        std::lock_guard lock(_shared->mutex);
        if (auto known = _shared->byKey.find(request.idempotencyKey); known != _shared->byKey.end()) {
            return known->second;
        }
        // Nothing is recorded under the key, so a later Find answers not found and the payout can
        // be refunded.
        if (_shared->noAnswer && !_shared->payBeforeNoAnswer) return Result::Unknown("timed out");
        if (!_shared->refuseWith.empty()) {
            // The refusal is kept under its key, so a later look-up gives the same answer as this
            // call.
            return _shared->byKey[request.idempotencyKey] = Result::Refused(_shared->refuseWith);
        }
        _shared->paid.push_back(request);
        Result paid = Result::Paid("scripted-" + std::to_string(request.payoutId));
        // Recorded before the answer is lost: with noAnswer and payBeforeNoAnswer set, the caller
        // sees an unknown outcome while Find reports the payment.
        _shared->byKey[request.idempotencyKey] = paid;
        return _shared->noAnswer ? Result::Unknown("timed out") : paid;
    }
    // Pays no heed to noAnswer, so the recovery pass can learn the outcome while Pay still times
    // out.
    Result Find(const std::string& key) override {
        std::lock_guard lock(_shared->mutex);
        auto known = _shared->byKey.find(key);
        return known == _shared->byKey.end() ? Result::NotFound() : known->second;
    }

private:
    std::shared_ptr<Shared> _shared;
};

class Withdrawals : public ServerFixture {
protected:
    // Amounts are chosen so that the rules can be told apart: with a minimum of 20 and a daily
    // limit of 50, a payout of 40 leaves 10 for the day, which is less than the minimum. A payout
    // must be 60000 ms old before recovery looks at it.
    std::string Overrides() const override {
        return R"({"amountPerWin": 10, "winCooldownMs": 0, "dailyCapBase": 1000, "withdrawMin": 20,
                   "withdrawDailyLimit": 50, "zebedeeSupported": false,
                   "payoutRecoveryAfterMs": 60000})";
    }
    void SetUp() override {
        // Has to come before the base SetUp: Payouts copies this pointer when it is called, and a
        // factory made earlier would hold null.
        provider = std::make_shared<ScriptedProvider::Shared>();
        ServerFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it must be
        // checked here before a client is made for a server that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        client = NewClient();
    }
    // Each win adds 10. The replies are dropped, so a win that was not credited shows up only in a
    // later balance or amount.
    void Win(int times) {
        for (int i = 0; i < times; ++i) client->Wallet(WalletBody("p", "add", {{"amountToAdd", 10}}));
    }
    Reply Withdraw(double amount, const std::string& account = "fan@wallet.example") {
        return client->Wallet(WalletBody("p", "withdraw", {{"amount", amount}, {"gamertag", account}}));
    }
    // Sums what the provider paid out, independent of the server's own books, so a test can
    // compare the two sides.
    int64_t Paid() {
        std::lock_guard lock(provider->mutex);
        int64_t sum = 0;
        for (const auto& p : provider->paid) sum += p.amount;
        return sum;
    }
    // Each payout's state, oldest first.
    std::vector<std::string> PayoutStates() {
        std::vector<std::string> states;
        // Ordered by id, so back() is the state of the latest payout.
        Players().Storage().Transact(Torvan::Server::TxKind::Read, [&](Torvan::Server::SqlSession& s) {
            Torvan::Server::SqlRows rows = s.Exec("SELECT status FROM payouts ORDER BY id");
            for (size_t r = 0; r < rows.size(); ++r) states.push_back(rows.Text(r, 0));
            return true;
        });
        return states;
    }
    std::shared_ptr<ScriptedProvider::Shared> provider;
    std::unique_ptr<TestClient> client;
};

// Withdrawals paid through the scripted provider.
class ScriptedWithdrawals : public Withdrawals {
protected:
    // The factory captures a copy of the pointer, not the fixture, and each provider it makes
    // works on the same script and record.
    std::function<std::unique_ptr<Torvan::Server::PayoutProvider>()> Payouts() const override {
        auto shared = provider;
        return [shared] { return std::make_unique<ScriptedProvider>(shared); };
    }
};

TEST_F(ScriptedWithdrawals, TheShownBalanceIsPaidWhenTheBalanceCoversIt) {
    Win(4);
    ASSERT_EQ(Players().Balance("p"), 40);
    // Each row breaks one rule: 41 is one above the balance and 19 one below the minimum, while
    // the account rows ask for a payable 40. The message is matched as a part of the reply, so the
    // rest of its wording may change.
    struct Case {
        const char* what;
        double amount;
        const char* account;
        const char* message;  // part of the refusal
    } refused[] = {
        {"more than the balance", 41, "fan@wallet.example", "more than the balance of 40"},
        {"below the minimum", 19, "fan@wallet.example", "minimum of 20"},
        {"below one", 0.4, "fan@wallet.example", "at least 1"},
        {"an upper-case Lightning address", 40, "Fan@wallet.example", "not a valid Lightning address"},
        {"a domain without a dot", 40, "fan@wallet", "not a valid Lightning address"},
        {"a multi-line account", 40, "fan@wallet.example\nx@y.example", "control characters"},
    };
    for (const Case& c : refused) {
        Reply reply = Withdraw(c.amount, c.account);
        EXPECT_EQ(reply.status, 400) << c.what;
        EXPECT_NE(reply.Json().value("message", "").find(c.message), std::string::npos)
            << c.what << ": " << reply.body;
    }
    // Neither the balance nor the payouts table may change on a refusal, or the payout of 30 below
    // would start from another balance.
    EXPECT_EQ(Players().Balance("p"), 40);
    EXPECT_EQ(Players().CountRows("payouts"), 0);

    // A shown balance that lags behind (30 while the server holds 40) is paid as shown.
    Reply paid = Withdraw(30);
    ASSERT_EQ(paid.status, 200) << paid.body;
    EXPECT_EQ(paid.Json()["withdrawalAmount"], 30);
    EXPECT_EQ(paid.Json()["currentAmount"], 10.0);
    EXPECT_EQ(paid.Json()["gamertag"], "fan@wallet.example");
    EXPECT_EQ(Paid(), 30);
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

// A request over the limit is cut down, not refused: of 80 asked, 50 is paid and 30 stays in the
// balance. The second request for 30 meets the minimum and the balance, so it fails on the used-up
// limit alone.
TEST_F(ScriptedWithdrawals, TheDailyLimitPaysUpToItAndKeepsTheRest) {
    Win(8);
    Reply first = Withdraw(80);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.Json()["withdrawalAmount"], 50);
    EXPECT_EQ(first.Json()["currentAmount"], 30.0);
    Reply again = Withdraw(30);
    EXPECT_EQ(again.status, 400);
    EXPECT_NE(again.Json().value("message", "").find("come back tomorrow"), std::string::npos) << again.body;
    now += 24 * 3600 * 1000;
    ASSERT_TRUE(client->Refresh());
    Reply tomorrow = Withdraw(30);
    ASSERT_EQ(tomorrow.status, 200) << tomorrow.body;
    EXPECT_EQ(tomorrow.Json()["currentAmount"], 0.0);
    // The 50 of the first day and the 30 of the next.
    EXPECT_EQ(Paid(), 80);
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

TEST_F(ScriptedWithdrawals, WhatTheDailyLimitLeavesMustReachTheMinimum) {
    Win(8);
    // Leaves 40 in the balance, so both amounts tried below are covered by it and above the
    // minimum.
    ASSERT_EQ(Withdraw(40).status, 200);
    // The limit of 50 leaves 10 for today: below the minimum of 20, so nothing is paid.
    for (double amount : {40.0, 30.0}) {
        Reply refused = Withdraw(amount);
        EXPECT_EQ(refused.status, 400) << amount;
        EXPECT_NE(refused.Json().value("message", "").find("come back tomorrow"), std::string::npos)
            << refused.body;
    }
    EXPECT_EQ(Paid(), 40);
    EXPECT_EQ(Players().Balance("p"), 40);
    // The two refused attempts left no payout row, not even a refunded one.
    EXPECT_EQ(PayoutStates(), std::vector<std::string>{"paid"});
}

TEST_F(ScriptedWithdrawals, ARefusedPayoutGivesTheMoneyBackAndSaysSo) {
    Win(3);
    {
        std::lock_guard lock(provider->mutex);
        provider->refuseWith = "account unknown";
    }
    Reply refused = Withdraw(30);
    EXPECT_EQ(refused.status, 400) << "a failed payout must not answer 200";
    EXPECT_NE(refused.Json().value("message", "").find("balance is unchanged"), std::string::npos)
        << refused.body;
    // The payout was debited first and refunded after the refusal, which is why a refunded row
    // exists although the balance looks untouched.
    EXPECT_EQ(Players().Balance("p"), 30);
    EXPECT_EQ(Paid(), 0);
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
    EXPECT_EQ(PayoutStates(), std::vector<std::string>{"refunded"});
    // The refunded payout does not count against the day's limit.
    {
        std::lock_guard lock(provider->mutex);
        provider->refuseWith.clear();
    }
    // Needs a new idempotency key, since the provider would repeat its stored refusal for the old
    // one. It also shows the limit: had the refunded 30 counted, 20 of the 50 would be left and
    // the payout could not be 30.
    Reply paid = Withdraw(30);
    ASSERT_EQ(paid.status, 200) << paid.body;
    EXPECT_EQ(Players().Balance("p"), 0);
    EXPECT_EQ(Paid(), 30);
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

// A payout whose outcome is unknown (no answer, or an answer lost after the provider paid)
// keeps the money debited and tells the player so, never as a success; the recovery pass,
// once the payout is old enough, settles it by what the provider says under its key.
TEST_F(ScriptedWithdrawals, AnUnknownOutcomeStaysPendingUntilTheRecoveryPassSettlesIt) {
    struct Case {
        const char* what;
        bool providerPaid;
        int64_t balanceAfter;
        const char* state;
    } cases[] = {
        {"no answer, nothing paid", false, 30, "refunded"},
        {"paid, the answer lost", true, 0, "paid"},
    };
    // One set of wins serves both cases, so their order matters: the first ends with the 30
    // refunded, which the second then withdraws for good.
    Win(3);
    for (const Case& c : cases) {
        {
            std::lock_guard lock(provider->mutex);
            provider->noAnswer = true;
            // Decides what Find will say later: a recorded payment, or nothing under the key.
            provider->payBeforeNoAnswer = c.providerPaid;
        }
        // The provider's record grows over the cases, so each one is measured by the difference.
        const int64_t paidBefore = Paid();
        Reply pending = Withdraw(30);
        EXPECT_EQ(pending.status, 500) << c.what << ": an unknown payout must not answer 200";
        EXPECT_NE(pending.Json().value("message", "").find("being processed"), std::string::npos)
            << c.what << ": " << pending.body;
        // The wallet shows the balance without the payout meanwhile.
        Reply get = client->Wallet(WalletBody("p", "get"));
        // The default of -1 makes a reply without the field fail instead of passing as 0.
        EXPECT_EQ(get.Json().value("currentAmount", -1.0), 0.0) << c.what << ": " << get.body;
        EXPECT_EQ(PayoutStates().back(), "pending") << c.what;

        // Too young: a provider call may still be on its way.
        EXPECT_EQ(Players().Wallet().RecoverPayouts(now).checked, 0) << c.what;
        // Exactly payoutRecoveryAfterMs; a payout of that age is already old enough.
        now += 60000;
        auto recovered = Players().Wallet().RecoverPayouts(now);
        EXPECT_EQ(recovered.checked, 1) << c.what;
        // The one payout checked must end either paid or refunded; the state and balance below
        // tell which.
        EXPECT_EQ(recovered.paid + recovered.refunded, 1) << c.what;
        EXPECT_EQ(PayoutStates().back(), c.state) << c.what;
        EXPECT_EQ(Players().Balance("p"), c.balanceAfter) << c.what;
        EXPECT_EQ(Paid() - paidBefore, c.providerPaid ? 30 : 0) << c.what;
        // A settled payout is no longer picked up, so a second pass cannot refund it again.
        EXPECT_EQ(Players().Wallet().RecoverPayouts(now).checked, 0) << c.what << ": settled once";
        EXPECT_EQ(Players().RunAudit().mismatched, 0) << c.what;
        now += 24 * 3600 * 1000;  // a new day for the daily limit
        ASSERT_TRUE(client->Refresh());
    }
}

// Many withdrawals of one balance at once: each is paid or refused whole, the balance never
// goes below zero and what the provider paid is exactly what left the balance.
class RacingWithdrawals : public ScriptedWithdrawals {
protected:
    // Leaves out the parent's daily limit, since 50 would stop the payouts after five of 10. The
    // balance is then what bounds them.
    std::string Overrides() const override {
        return R"({"amountPerWin": 10, "winCooldownMs": 0, "dailyCapBase": 1000, "withdrawMin": 10,
                   "zebedeeSupported": false})";
    }
    // More than the 32 requests, so that they can be handled side by side.
    int WorkerThreads() const override { return 40; }
};

// The requests ask for 320 in all against a balance of 100, so exactly ten can be paid and 22 must
// be refused. A debit based on a stale balance would show as an eleventh payout, a negative
// balance or an audit mismatch.
TEST_F(RacingWithdrawals, ThirtyTwoAtOnceOnOneBalancePayItOnce) {
    Win(10);
    ASSERT_EQ(Players().Balance("p"), 100);
    {
        std::lock_guard lock(provider->mutex);
        // Keeps the payouts in flight for a while, so that other withdrawals arrive between a
        // debit and its settlement.
        provider->latency = std::chrono::milliseconds(20);
    }
    constexpr int kWithdrawals = 32;
    // Sized before the threads start: each writes its own element, so no lock is needed and the
    // storage does not move.
    std::vector<int> statuses(kWithdrawals);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWithdrawals; ++i) {
        threads.emplace_back([&, i] {
            // Each thread has its own client but the same credentials, so all act as one player.
            // The clock is read with load() because several threads use it.
            TestClient racer(server->Port(), [this] { return now.load(); });
            racer.credentials = client->credentials;
            statuses[i] =
                racer
                    .Wallet(WalletBody("p", "withdraw", {{"amount", 10}, {"gamertag", "fan@wallet.example"}}))
                    .status;
        });
    }
    // Joining comes before the counts, since the threads are still writing their statuses until
    // then.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 10);
    // With ten answers of 200 this accounts for all 32, so none may end in a 500.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 400), kWithdrawals - 10);
    EXPECT_EQ(Players().Balance("p"), 0);
    EXPECT_EQ(Paid(), 100);
    // A set drops duplicates: two payouts sharing a key would leave fewer than ten entries.
    std::set<std::string> keys;
    {
        std::lock_guard lock(provider->mutex);
        for (const auto& paid : provider->paid) keys.insert(paid.idempotencyKey);
    }
    EXPECT_EQ(keys.size(), 10u) << "one key per payout";
    EXPECT_EQ(PayoutStates(), std::vector<std::string>(10, "paid"));
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

#ifndef CHESSPUZZLE_TEST_POSTGRES
// A refusal whose refund cannot be written leaves the payout pending, debited and said to be
// in progress; the recovery pass gives it back once the store takes writes again.
TEST_F(ScriptedWithdrawals, ARefundThatCannotBeWrittenIsLeftToTheRecoveryPass) {
    Win(3);
    // Goes past the wallet's own methods to change the schema through the store the server is
    // using.
    auto exec = [&](const char* sql) {
        Players().Storage().Transact(Torvan::Server::TxKind::Write, [&](Torvan::Server::SqlSession& s) {
            s.Exec(sql);
            return true;
        });
    };
    // Fires only on an update that sets the status to refunded, so the debit and the pending row
    // are still written. RAISE is SQLite's own, hence the guard that leaves this test out of the
    // Postgres build.
    exec(
        "CREATE TRIGGER refund_fails BEFORE UPDATE ON payouts WHEN NEW.status='refunded' "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    {
        std::lock_guard lock(provider->mutex);
        provider->refuseWith = "account unknown";
    }
    Reply reply = Withdraw(30);
    // A plain refusal answers 400 and says the balance is unchanged; here the money is not back
    // yet, so the player gets the same answer as for an unknown outcome.
    EXPECT_EQ(reply.status, 500) << reply.body;
    EXPECT_NE(reply.Json().value("message", "").find("being processed"), std::string::npos) << reply.body;
    EXPECT_EQ(PayoutStates(), std::vector<std::string>{"pending"});
    // The refund is undone as a whole: a credit that outlived the failed status change would show
    // 30 here, and the recovery pass would then add another 30.
    EXPECT_EQ(Players().Balance("p"), 0);

    // Must go before the pass, whose own refund would otherwise hit the trigger too.
    exec("DROP TRIGGER refund_fails");
    now += 60000;
    // The provider kept its refusal under the payout's key, so the look-up gives a firm answer and
    // the 30 goes back.
    EXPECT_EQ(Players().Wallet().RecoverPayouts(now).refunded, 1);
    EXPECT_EQ(PayoutStates(), std::vector<std::string>{"refunded"});
    EXPECT_EQ(Players().Balance("p"), 30);
    EXPECT_EQ(Paid(), 0);
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}
#endif

class WalletOff : public ServerFixture {
    std::string Overrides() const override {
        // With no minimum and no cooldown, those rules cannot be what turns the requests away.
        return R"({"walletActive": false, "amountPerWin": 10, "winCooldownMs": 0, "withdrawMin": 0})";
    }
};

TEST_F(WalletOff, NothingIsCreditedOrPaid) {
    auto client = NewClient();
    Reply get = client->Wallet(WalletBody("p", "get"));
    // Defaults to true, so a reply without the field fails the check.
    EXPECT_FALSE(get.Json().value("active", true)) << get.body;
    // One body carries the fields of both requests. The withdrawal is made on an empty balance and
    // still gets the inactive message, so that check comes before the balance is looked at.
    for (const char* type : {"add", "withdraw"}) {
        Reply reply = client->Wallet(
            WalletBody("p", type, {{"amountToAdd", 10}, {"amount", 10}, {"gamertag", "chess_fan"}}));
        EXPECT_EQ(reply.status, 400) << type << ": " << reply.body;
        EXPECT_EQ(reply.Json().value("message", ""), "The wallet is not active") << type;
    }
    EXPECT_EQ(Players().Balance("p"), 0);
    EXPECT_EQ(Players().CountRows("payouts"), 0);
}

}  // namespace
