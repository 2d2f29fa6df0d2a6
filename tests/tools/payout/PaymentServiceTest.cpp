// The payment service stand-in (chesspuzzle-payout) as the backend relies on it: a key pays
// once however often and however concurrently it is sent, a key is for one payment only, a
// look-up by key finds what was answered, input it cannot read is refused without paying, and
// its record brings every answer back after a restart, also after it was killed mid-write.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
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

class PaymentService : public ::testing::Test {
protected:
    void SetUp() override {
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
        process = std::make_unique<TestSupport::ChildProcess>(CHESSPUZZLE_PAYOUT_EXE, args);
        port = 0;
        while (auto line = process->ReadLine()) {
            if (std::sscanf(line->c_str(), "PORT %d", &port) == 1) break;
        }
        ASSERT_GT(port, 0) << process->Err();
    }
    struct Answer {
        int status = 0;  // 0: no answer came
        json body = json::object();
    };
    // Every answer waits for the record's sync, which takes seconds on a disk busy with other
    // work; the client's default 5 s read timeout would then report no answer at all.
    static void Patient(httplib::Client& client) {
        client.set_connection_timeout(30);
        client.set_read_timeout(120);
    }
    Answer Pay(const std::string& key, const json& payment) {
        httplib::Client client("127.0.0.1", port);
        Patient(client);
        httplib::Headers headers;
        if (!key.empty()) headers.emplace("Idempotency-Key", key);
        auto reply = client.Post("/v1/payments", headers, payment.dump(), "application/json");
        if (!reply) return {0, {{"error", httplib::to_string(reply.error())}}};
        json body = json::parse(reply->body, nullptr, false);
        return {reply->status, body.is_object() ? body : json::object()};
    }
    Answer Find(const std::string& key) {
        httplib::Client client("127.0.0.1", port);
        Patient(client);
        auto reply = client.Get("/v1/payments", httplib::Params{{"idempotencyKey", key}}, httplib::Headers{},
                                httplib::Progress{});
        if (!reply) return {};
        json body = json::parse(reply->body, nullptr, false);
        return {reply->status, body.is_object() ? body : json::object()};
    }
    int CompletedInRecord() {
        std::ifstream in(record);
        int completed = 0;
        for (std::string line; std::getline(in, line);) {
            json entry = json::parse(line, nullptr, false);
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
    std::vector<Answer> answers(16);
    std::vector<std::thread> threads;
    for (auto& answer : answers) threads.emplace_back([&] { answer = Pay("k3", payment); });
    for (auto& thread : threads) thread.join();
    std::set<std::string> ids;
    for (const auto& answer : answers) {
        EXPECT_TRUE(answer.status == 200 || answer.status == 201)
            << answer.status << " " << answer.body.dump() << process->Err();
        ids.insert(answer.body.value("id", ""));
    }
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(CompletedInRecord(), 2);
    EXPECT_EQ(Find("k1").body.value("id", ""), id) << "read back from the record after a restart";
}

// Callers that connect at once while the service cannot accept (a loaded machine gives its
// accept thread no time; here it is stopped) wait in the listen queue and are all answered:
// none has its handshake dropped (retried only seconds later) or its connection reset.
TEST_F(PaymentService, CallersConnectingAtOnceWaitForABusyServiceAndAreAllAnswered) {
    Start();
    constexpr int kCallers = 64;
    struct Sockets {
        std::vector<int> fds;
        ~Sockets() {
            for (int fd : fds) ::close(fd);
        }
    } callers;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    process->Kill(SIGSTOP);
    for (int i = 0; i < kCallers; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        callers.fds.push_back(fd);
        int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ASSERT_TRUE(connected == 0 || errno == EINPROGRESS) << errno;
    }
    // The kernel completes a handshake as soon as the listen queue has room for it, so this
    // waits only for handshakes that were dropped (a retry comes after 1 s, then 3 s).
    std::vector<bool> open(kCallers, false);
    int opened = 0;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
         opened < kCallers && std::chrono::steady_clock::now() < deadline;) {
        std::vector<pollfd> waiting;
        for (int i = 0; i < kCallers; ++i) {
            if (!open[i]) waiting.push_back({callers.fds[i], POLLOUT, 0});
        }
        ::poll(waiting.data(), waiting.size(), 100);
        for (int i = 0, w = 0; i < kCallers; ++i) {
            if (open[i]) continue;
            if (waiting[w++].revents & POLLOUT) {
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(callers.fds[i], SOL_SOCKET, SO_ERROR, &error, &size);
                EXPECT_EQ(error, 0) << "caller " << i;
                open[i] = true;
                ++opened;
            }
        }
    }
    EXPECT_EQ(opened, kCallers) << "connections left unaccepted while the service was busy";
    for (int i = 0; i < kCallers; ++i) {
        if (!open[i]) continue;
        std::string request = "GET /v1/payments?idempotencyKey=b" + std::to_string(i) +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        ASSERT_EQ(::send(callers.fds[i], request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
    }
    process->Kill(SIGCONT);
    for (int i = 0; i < kCallers; ++i) {
        if (!open[i]) continue;
        std::string answer;
        char buffer[4096];
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < deadline;) {
            pollfd readable{callers.fds[i], POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0) continue;
            ssize_t n = ::recv(callers.fds[i], buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 404") << "caller " << i << ": " << answer;
    }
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
    EXPECT_EQ(Find("k").status, 404);
    EXPECT_EQ(CompletedInRecord(), 0);
}

TEST_F(PaymentService, RefusalsAreKeptAndAPaymentSurvivesDyingBeforeTheAnswer) {
    Start({"--refuse-account", "gone@wallet.example", "--die-after-paid"});
    Answer refused = Pay("r1", {{"account", "gone@wallet.example"}, {"kind", "lightning"}, {"amount", 30}});
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.body["status"], "refused");
    EXPECT_EQ(Find("r1").body["status"], "refused");
    EXPECT_EQ(Pay("p1", payment).status, 0) << "dies before answering";
    EXPECT_EQ(process->Wait(), 3);
    // A line cut short by a crash mid-write was never answered: it is dropped, and what is
    // written after it stays readable.
    std::ofstream(record, std::ios::app) << R"({"key":"torn","httpStatus":201,"answ)";
    Start();
    EXPECT_EQ(Find("torn").status, 404);
    EXPECT_EQ(Pay("p2", payment).status, 201);
    process.reset();
    Start();
    EXPECT_EQ(Find("p2").body["status"], "completed");
    EXPECT_EQ(Find("p1").body["status"], "completed") << "recorded before it died";
    EXPECT_EQ(Pay("p1", payment).status, 200);
    EXPECT_EQ(Find("r1").body["status"], "refused");
    EXPECT_EQ(CompletedInRecord(), 2);
}

}  // namespace
