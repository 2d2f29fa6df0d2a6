// The payment service stand-in (chesspuzzle-payout) as the backend relies on it: a key pays
// once however often and however concurrently it is sent, a key is for one payment only, a
// look-up by key finds what was answered, input it cannot read is refused without paying, and
// its record brings every answer back after a restart, also after it was killed mid-write.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/support/ChildProcess.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs the payment executable as a child process, talks to it over HTTP on localhost and reads its
// record file directly to count what was paid. A test calls Start before Pay or Find, because
// Start reads the port they connect to from the child's output. The record path stays the same for
// the whole test, so a second Start gives the new child everything the earlier one wrote. Each
// test begins with an empty folder of its own.
class PaymentService : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart; the remove_all below
        // clears what an earlier run with the same id may have left.
        root = fs::temp_directory_path() / ("payment-service-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        record = root / "payments.jsonl";
    }
    void TearDown() override {
        process.reset();
        fs::remove_all(root);
    }
    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--port", "0", "--record", record.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // The new child is constructed before the assignment destroys the old one. A test whose
        // child is still running therefore resets process first, or two children would be given
        // the same record.
        process = std::make_unique<TestSupport::ChildProcess>(CHESSPUZZLE_PAYOUT_EXE, args);
        port = 0;
        // Other output before the PORT line is skipped. If the output ends without one, port stays
        // 0 and the assertion below prints the child's error output.
        while (auto line = process->ReadLine()) {
            if (std::sscanf(line->c_str(), "PORT %d", &port) == 1) break;
        }
        ASSERT_GT(port, 0) << process->Err();
    }
    // Status 0 means that no HTTP reply arrived, for example because the child died while handling
    // the request.
    struct Answer {
        int status = 0;
        json body;
    };
    Answer Pay(const std::string& key, const json& payment) {
        httplib::Client client("127.0.0.1", port);
        httplib::Headers headers;
        // An empty key sends no header at all, which is how the "no key" case is made.
        if (!key.empty()) headers.emplace("Idempotency-Key", key);
        auto reply = client.Post("/v1/payments", headers, payment.dump(), "application/json");
        if (!reply) return {};
        return {reply->status, json::parse(reply->body, nullptr, false)};
    }
    Answer Find(const std::string& key) {
        httplib::Client client("127.0.0.1", port);
        auto reply = client.Get("/v1/payments", httplib::Params{{"idempotencyKey", key}}, httplib::Headers{},
                                httplib::Progress{});
        if (!reply) return {};
        return {reply->status, json::parse(reply->body, nullptr, false)};
    }
    int CompletedInRecord() {
        std::ifstream in(record);
        int completed = 0;
        for (std::string line; std::getline(in, line);) {
            json entry = json::parse(line, nullptr, false);
            // A line that does not parse becomes a discarded value, fails is_object and adds 0.
            // Refusals add 0 too, so only completed payments count.
            completed += entry.is_object() && entry["answer"].value("status", "") == "completed";
        }
        return completed;
    }

    const json payment{{"account", "fan@wallet.example"}, {"kind", "lightning"}, {"amount", 30}};
    fs::path root, record;
    std::unique_ptr<TestSupport::ChildProcess> process;
    int port = 0;
};

TEST_F(PaymentService, AKeyPaysOnceAndIsFoundByItsKey) {
    Start();
    Answer first = Pay("k1", payment);
    ASSERT_EQ(first.status, 201) << first.body;
    EXPECT_EQ(first.body["status"], "completed");
    const std::string id = first.body.value("id", "");
    EXPECT_FALSE(id.empty());
    Answer again = Pay("k1", payment);
    // 201 marks a payment made by this request, 200 one answered from an earlier result.
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body.value("id", ""), id) << "the first result, not a second payment";
    EXPECT_EQ(Pay("k1", {{"account", "other@wallet.example"}, {"kind", "lightning"}, {"amount", 30}}).status,
              409)
        << "a key is for one payment";
    EXPECT_EQ(Find("k1").body.value("id", ""), id);
    EXPECT_EQ(Find("k2").status, 404);
    EXPECT_EQ(CompletedInRecord(), 1);

    // The same key sent many times at once while the payment takes its time: one payment.
    process.reset();
    Start({"--latency-ms", "200"});
    // Sized before the threads start, so each thread writes to its own element and no reallocation
    // moves it.
    std::vector<Answer> answers(16);
    std::vector<std::thread> threads;
    for (auto& answer : answers) threads.emplace_back([&] { answer = Pay("k3", payment); });
    for (auto& thread : threads) thread.join();
    std::set<std::string> ids;
    for (const auto& answer : answers) {
        // Which of the 16 requests arrives first is not fixed, so either status is accepted for
        // each; the single id proves the rest.
        EXPECT_TRUE(answer.status == 200 || answer.status == 201) << answer.status;
        ids.insert(answer.body.value("id", ""));
    }
    EXPECT_EQ(ids.size(), 1u);
    // One for k1 from before the restart and one for k3.
    EXPECT_EQ(CompletedInRecord(), 2);
    EXPECT_EQ(Find("k1").body.value("id", ""), id) << "read back from the record after a restart";
}

TEST_F(PaymentService, InputItCannotReadIsRefusedWithoutPaying) {
    Start();
    struct Case {
        const char* what;
        std::string key;
        json body;
    } cases[] = {
        {"no key", "", payment},
        {"a key with a blank", "k 1", payment},
        {"a key of 201 characters", std::string(201, 'k'), payment},
        {"not an object", "k", json::array({1, 2})},
        {"an empty account", "k", {{"account", ""}, {"kind", "lightning"}, {"amount", 30}}},
        {"an unknown kind", "k", {{"account", "fan"}, {"kind", "iban"}, {"amount", 30}}},
        {"a negative amount", "k", {{"account", "fan"}, {"kind", "gamertag"}, {"amount", -5}}},
        {"a fractional amount", "k", {{"account", "fan"}, {"kind", "gamertag"}, {"amount", 2.5}}},
    };
    for (const Case& c : cases) {
        Answer answer = Pay(c.key, c.body);
        EXPECT_EQ(answer.status, 400) << c.what;
        EXPECT_FALSE(answer.body.value("reason", "").empty()) << c.what;
    }
    // The last five cases share the key "k", so a 404 here shows that none of those refusals was
    // stored under it.
    EXPECT_EQ(Find("k").status, 404);
    EXPECT_EQ(CompletedInRecord(), 0);
}

TEST_F(PaymentService, RefusalsAreKeptAndAPaymentSurvivesDyingBeforeTheAnswer) {
    // The refused payment r1 still gets its answer under this flag; only the completed one, p1,
    // ends the child.
    Start({"--refuse-account", "gone@wallet.example", "--die-after-paid"});
    Answer refused = Pay("r1", {{"account", "gone@wallet.example"}, {"kind", "lightning"}, {"amount", 30}});
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.body["status"], "refused");
    EXPECT_EQ(Find("r1").body["status"], "refused");
    EXPECT_EQ(Pay("p1", payment).status, 0) << "dies before answering";
    // Waiting also makes sure the child has ended before the test appends to its record.
    EXPECT_EQ(process->Wait(), 3);
    // A line cut short by a crash mid-write was never answered: it is dropped, and what is
    // written after it stays readable.
    std::ofstream(record, std::ios::app) << R"({"key":"torn","httpStatus":201,"answ)";
    // Started without the refusal option, so the refusal found for r1 further down can only come
    // from the record.
    Start();
    EXPECT_EQ(Find("torn").status, 404);
    EXPECT_EQ(Pay("p2", payment).status, 201);
    process.reset();
    // This second restart has to read p2 from behind the torn line.
    Start();
    EXPECT_EQ(Find("p2").body["status"], "completed");
    EXPECT_EQ(Find("p1").body["status"], "completed") << "recorded before it died";
    EXPECT_EQ(Pay("p1", payment).status, 200);
    EXPECT_EQ(Find("r1").body["status"], "refused");
    // p1 and p2; the refused r1 and the torn line do not count.
    EXPECT_EQ(CompletedInRecord(), 2);
}

}  // namespace
