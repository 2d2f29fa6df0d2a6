// The operator's view of a server: /health and /ready for load balancers, /metrics in the
// Prometheus text format, and the audit of payouts against the payment service's record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/support/ChildProcess.h"
#include "server/domain/wallet/PayoutAudit.h"
#include "server/support/ServerFixture.h"

namespace ServerTest {
namespace {

namespace fs = std::filesystem;
using Torvan::Server::RecordedPayment;
using Torvan::Server::SqlSession;
using Torvan::Server::TxKind;

// `extra` is merged last, so a key given there replaces the default of the same name, and the
// withdrawal and add fields can share one helper.
json Wallet(const std::string& uid, const std::string& type, json extra = json::object()) {
    json body = {{"gameName", "ChessPuzzle"}, {"UID", uid}, {"requestType", type}, {"deviceInfo", "{}"},
                 {"walletAddress", ""},       {"nftID", ""}};
    body.update(extra);
    return body;
}

// The value of the one sample `name{labels}` on the page; -1 when it is not there.
double Sample(const std::string& page, const std::string& series) {
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line)) {
        // The blank right after the series is required, so "chesspuzzle_payouts" does not match a
        // line of "chesspuzzle_payouts_amount". The size test comes first so that the index stays
        // inside the line.
        if (line.size() > series.size() && line.compare(0, series.size(), series) == 0 && line[series.size()] == ' ') {
            return std::stod(line.substr(series.size() + 1));
        }
    }
    return -1;
}

class OperatorPages : public ServerFixture {
protected:
    // The metrics test needs these values: without a cooldown and a win proof it can add three
    // times in a row, and its withdrawal of 20 is above the minimum of 10.
    std::string Overrides() const override {
        return R"({"amountPerWin": 10, "winCooldownMs": 0, "dailyCapBase": 1000, "withdrawMin": 10,
                   "zebedeeSupported": true, "requireWinProof": false})";
    }
};

TEST_F(OperatorPages, HealthAndReadinessAnswerForTheStoreAndADrainingServerIsNotReady) {
    auto client = NewClient(false);
    for (const char* path : {"/health", "/ready"}) {
        Reply reply = client->Get(path);
        EXPECT_EQ(reply.status, 200) << path << ": " << reply.body;
        EXPECT_EQ(reply.Json().value("status", ""), "ok") << path;
    }
    // Draining does not stop the listening: both requests that follow are still answered, and only
    // the readiness changes.
    server->Drain();
    EXPECT_EQ(client->Get("/ready").status, 503) << "a draining server is taken out of the balancer";
    EXPECT_EQ(client->Get("/health").status, 200) << "and is still alive";
}

TEST_F(OperatorPages, MetricsCountRequestsTheirLatencyAndPayoutsByState) {
    // The counters belong to the process: what this test adds is the difference.
    const std::string before = NewClient(false)->Get("/metrics").body;
    auto counted = [&](const std::string& page, const std::string& series) {
        // A series absent from a page reads as -1 and is taken as 0. For one that first appears
        // during the test with the value 4 this gives 4 - 0 = 4, where the bare difference would
        // be 4 - (-1) = 5.
        return std::max(0.0, Sample(page, series)) - std::max(0.0, Sample(before, series));
    };
    auto player = NewClient();
    // Three adds of 10 make a balance of 30, enough for the withdrawal of 20. Together they are
    // the four wallet requests counted below.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(player->Wallet(Wallet("metrics-player", "add", {{"amountToAdd", 10}})).status, 200);
    ASSERT_EQ(player->Wallet(Wallet("metrics-player", "withdraw", {{"amount", 20}, {"gamertag", "metrics_player"}})).status,
              200);
    // A path that matches no route is counted under "other", so unknown paths do not each make a
    // series of their own.
    EXPECT_EQ(player->Get("/no/such/route").status, 404);

    Reply metrics = NewClient(false)->Get("/metrics");
    ASSERT_EQ(metrics.status, 200);
    const std::string& page = metrics.body;
    // Every line is a comment or one sample: name, optional labels, a number.
    const std::regex sample(R"(^[a-z_]+(\{[a-z_]+="[^"]*"(,[a-z_]+="[^"]*")*\})? -?[0-9.e+-]+$)");
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("# HELP ", 0) == 0 || line.rfind("# TYPE ", 0) == 0) continue;
        EXPECT_TRUE(std::regex_match(line, sample)) << line;
    }
    EXPECT_EQ(counted(page, R"(chesspuzzle_requests_total{route="wallet",code="200"})"), 4);
    EXPECT_EQ(counted(page, R"(chesspuzzle_requests_total{route="other",code="404"})"), 1);
    // The histogram's buckets are cumulative and end in +Inf with the count.
    double previous = 0;
    // Compared as they stand, without subtracting the earlier page: buckets that are cumulative
    // must not fall from one bound to the next, whatever the process counted before.
    for (const char* bound : {"0.0005", "0.001", "0.005", "0.1", "1", "10", "+Inf"}) {
        double inBucket =
            Sample(page, std::string(R"(chesspuzzle_request_duration_seconds_bucket{route="wallet",le=")") + bound + "\"}");
        if (inBucket < 0) continue;  // empty leading buckets are left out
        EXPECT_GE(inBucket, previous) << bound;
        previous = inBucket;
    }
    // The +Inf bucket holds every observation, so it has to agree with the count on the next line.
    EXPECT_EQ(counted(page, R"(chesspuzzle_request_duration_seconds_bucket{route="wallet",le="+Inf"})"), 4);
    EXPECT_EQ(counted(page, R"(chesspuzzle_request_duration_seconds_count{route="wallet"})"), 4);
    EXPECT_GT(counted(page, R"(chesspuzzle_request_duration_seconds_sum{route="wallet"})"), 0);
    // Read directly and not through counted(), since these describe the payouts now in this test's
    // store and not events counted by the process.
    EXPECT_EQ(Sample(page, R"(chesspuzzle_payouts{state="paid"})"), 1);
    EXPECT_EQ(Sample(page, R"(chesspuzzle_payouts_amount{state="paid"})"), 20);
    // A state without payouts must still be on the page with 0; a missing line would read as -1
    // and fail.
    for (const char* state : {"pending", "refunded", "held"})
        EXPECT_EQ(Sample(page, std::string(R"(chesspuzzle_payouts{state=")") + state + "\"}"), 0) << state;
    EXPECT_EQ(Sample(page, "chesspuzzle_store_up"), 1);
    // The audit runs at start, beside the serving.
    std::string audited = page;
    // Polls for up to 500 x 20 ms = 10 s. The timestamp reads as -1 until an audit has finished;
    // if none does, the checks below fail on the missing values.
    for (int i = 0; i < 500 && Sample(audited, "chesspuzzle_audit_timestamp_seconds") < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        audited = NewClient(false)->Get("/metrics").body;
    }
    EXPECT_EQ(Sample(audited, "chesspuzzle_audit_mismatched"), 0);
    EXPECT_EQ(Sample(audited, "chesspuzzle_audit_ok"), 1);
}

// The payouts in the store against what the payment service says it paid.
class PayoutAudit : public ServerFixture {
protected:
    // Writes the row directly, past the wallet's rules, so that a payout can be put in any state.
    // The account is the one the test's payment records carry, so a case differs by state and
    // amount alone.
    void AddPayout(const std::string& key, const std::string& state, int64_t amount) {
        Players().Storage().Transact(TxKind::Write, [&](SqlSession& s) {
            s.Exec("INSERT INTO payouts(uid, account, zebedee, amount, provider, created_ms, status, idempotency_key) "
                   "VALUES('audited', 'audited_player', 1, ?, 'http', ?, ?, ?)",
                   {amount, now.load(), state, key});
            return true;
        });
    }
};

TEST_F(PayoutAudit, EachPayoutMustAgreeWithThePaymentRecord) {
    struct Case {
        const char* state;            // in the store; null: no payout row
        const char* recorded;         // "paid", "refused" or null: nothing recorded
        int64_t recordedAmount;
        bool problem;
    };
    // The payout row is always for 50, so a recorded 49 is the amount that disagrees. A problem
    // means that money went out, or failed to, against what the store says; a payout still pending
    // is not one, whether or not it was paid.
    const Case cases[] = {
        {"paid", "paid", 50, false},      // agrees
        {"paid", nullptr, 0, true},       // paid here, never paid there
        {"paid", "paid", 49, true},       // paid another amount
        {"paid", "refused", 50, true},    // refused there
        {"refunded", "refused", 50, false},
        {"refunded", nullptr, 0, false},  // never reached the service
        {"refunded", "paid", 50, true},   // given back and paid: the money twice
        {"held", "paid", 50, true},       // paid before its review
        {"held", nullptr, 0, false},
        {"pending", "paid", 50, false},   // the recovery pass will mark it paid
        {"pending", nullptr, 0, false},
        {nullptr, "paid", 50, true},      // a payment no payout asked for
        {nullptr, "refused", 50, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        // The number in the key is the one just given to SCOPED_TRACE, as the index moves on only
        // here. Payout and payment share this key, which is how the audit pairs them.
        const std::string key = "po_case" + std::to_string(index++);
        // One case at a time on an empty payouts table.
        Players().Storage().Transact(TxKind::Write, [](SqlSession& s) {
            // A "paid" row left from an earlier case would have no payment in this case's record
            // and be reported as a problem of this one.
            s.Exec("DELETE FROM payouts");
            return true;
        });
        if (c.state) AddPayout(key, c.state, 50);
        std::vector<RecordedPayment> record;
        if (c.recorded) record.push_back({key, std::string(c.recorded) == "paid", c.recordedAmount, "audited_player"});
        auto result = Torvan::Server::AuditPayouts(Players().Storage(), record);
        EXPECT_EQ(!result.problems.empty(), c.problem)
            << (c.state ? c.state : "no payout") << " / " << (c.recorded ? c.recorded : "no record")
            << (result.problems.empty() ? "" : ": " + result.problems.front());
        // Pending payouts are tallied apart from the problems: one with a payment counts as
        // pendingPaid, one without as pendingUnpaid.
        if (c.state && std::string(c.state) == "pending") {
            EXPECT_EQ(result.pendingPaid, c.recorded ? 1 : 0);
            EXPECT_EQ(result.pendingUnpaid, c.recorded ? 0 : 1);
        }
    }
}

TEST(PaymentRecord, TheLastAnswerPerKeyCountsAndATornLastLineIsSkipped) {
    const fs::path file = fs::temp_directory_path() / ("payment-record-" + std::to_string(getpid()) + ".jsonl");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read. "po_b" is refused first and completed later, and the "po_c" line breaks
    // off without a newline, as after a crash in mid-write.
    std::ofstream(file)
        << R"({"key":"po_a","httpStatus":201,"answer":{"id":"pay_1","status":"completed","amount":30,"account":"a"}})" "\n"
        << R"({"key":"po_b","httpStatus":402,"answer":{"status":"refused","reason":"no route","amount":40,"account":"b"}})" "\n"
        << R"({"key":"po_b","httpStatus":201,"answer":{"id":"pay_2","status":"completed","amount":40,"account":"b"}})" "\n"
        << R"({"key":"po_c","httpStatus":201,"answ)";
    auto read = Torvan::Server::ReadPaymentRecord(file.string());
    ASSERT_TRUE(read) << read.Error();
    const std::vector<RecordedPayment>& record = *read;
    // Four lines make two entries: the two answers for "po_b" become one and the torn "po_c" is
    // dropped.
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[0].key, "po_a");
    EXPECT_TRUE(record[0].paid);
    EXPECT_EQ(record[0].amount, 30);
    EXPECT_EQ(record[1].key, "po_b");
    EXPECT_TRUE(record[1].paid);

    // Opening the file again empties it. The bad line is now followed by another, so it cannot be
    // a torn end, and the whole file is refused.
    std::ofstream(file) << "not json\n" << R"({"key":"po_a","answer":{}})" "\n";
    auto refused = Torvan::Server::ReadPaymentRecord(file.string());
    EXPECT_FALSE(refused);
    // The error gives the number of the line at fault, here the first, between colons.
    EXPECT_NE(refused.Error().find(":1:"), std::string::npos) << refused.Error();
    fs::remove(file);
}

#ifndef CHESSPUZZLE_TEST_POSTGRES
// The sub-command an operator runs, on a store file and the payment service's record.
TEST(AuditCommand, PassesOnAgreementAndFailsNamingThePayoutThatDisagrees) {
    const fs::path dir = fs::temp_directory_path() / ("audit-command-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string store = "sqlite:" + (dir / "store.sqlite").string();
    {
        // The inner block ends the service before the command runs, so the child process does not
        // share the store file with an instance still open here. `data` is declared before
        // `players` and therefore outlives it.
        auto loaded = Torvan::Server::LoadDataPack("", "");
        ASSERT_EQ(loaded.Error(), "");
        Torvan::Server::DataPack data = std::move(*loaded);
        Torvan::Server::PlayerService players(data, nullptr);
        ASSERT_EQ(players.Open(store, 2).Error(), "");
        players.Storage().Transact(TxKind::Write, [](SqlSession& s) {
            s.Exec("INSERT INTO payouts(uid, account, zebedee, amount, provider, created_ms, status, idempotency_key) "
                   "VALUES('p', 'player_one', 1, 70, 'http', 1, 'paid', 'po_one')");
            return true;
        });
    }
    const fs::path record = dir / "payments.jsonl";
    // Runs the command to its end, for at most 60 s, and gives its exit status and output. The
    // output is taken after the wait, so the report is complete.
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"audit", "--store", store, "--payout-record", record.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        TestSupport::ChildProcess child(CHESSPUZZLE_SERVER_EXE, args);
        int status = child.Wait(std::chrono::seconds(60));
        return std::make_pair(status, child.Out());
    };
    // Key, amount and account all match the payout stored above, so this first run has nothing to
    // report.
    std::ofstream(record)
        << R"({"key":"po_one","httpStatus":201,"answer":{"id":"pay_1","status":"completed","amount":70,"account":"player_one"}})"
           "\n";
    auto [passed, report] = run({});
    EXPECT_EQ(passed, 0) << report;
    EXPECT_NE(report.find("audit: OK"), std::string::npos) << report;

    // Appending keeps the payment that agrees, so the one disagreement is "po_two", a payment for
    // which the store has no payout.
    std::ofstream(record, std::ios::app)
        << R"({"key":"po_two","httpStatus":201,"answer":{"id":"pay_2","status":"completed","amount":5,"account":"stranger"}})"
           "\n";
    auto [failed, json] = run({"--json"});
    EXPECT_EQ(failed, 1) << json;
    // With exceptions turned off a parse failure gives a discarded value, which is not an object,
    // so the next check fails and prints the raw output instead of throwing.
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << json;
    EXPECT_FALSE(parsed["ok"].get<bool>());
    // Exactly one problem: "po_one" still agrees and must not be listed beside the stray payment.
    ASSERT_EQ(parsed["paymentRecord"]["problems"].size(), 1u);
    EXPECT_NE(parsed["paymentRecord"]["problems"][0].get<std::string>().find("po_two"), std::string::npos);
    fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace ServerTest
