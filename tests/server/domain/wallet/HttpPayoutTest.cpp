// How the HTTP payout provider reads a payment service's answers: only a completed payment is
// paid, only a definite refusal is refused, and everything else (a server error, a conflict,
// an answer it cannot read, no answer in time, nobody listening) is unknown, so the payout
// stays pending instead of being given back or reported paid.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "server/domain/wallet/HttpPayout.h"

namespace {

using Torvan::Server::HttpPayoutProvider;
using Torvan::Server::PayoutRequest;
using Status = Torvan::Server::PayoutResult::Status;

// A payment service that answers every request with the status and body it is given.
class ScriptedService {
public:
    // Binding happens here and not on the thread, so `port` is known when the constructor returns
    // and a test can build its provider at once.
    ScriptedService() {
        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            // The key is taken from the header if there is one, otherwise from the query string,
            // so one handler can serve both the payment and the look-up.
            lastKey = req.has_header("Idempotency-Key") ? req.get_header_value("Idempotency-Key")
                                                        : req.get_param_value("idempotencyKey");
            lastBody = req.body;
            if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            // Status and body are read when a request arrives, so a test scripts the next answer
            // by setting the fields between calls.
            res.status = status;
            res.set_content(body, "application/json");
        };
        _server.Post("/v1/payments", answer);
        _server.Get("/v1/payments", answer);
        port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    ~ScriptedService() {
        // The stop must come first: the thread is inside listen_after_bind, which returns once the
        // server is stopped, and a join before that would wait forever.
        _server.stop();
        _thread.join();
    }
    std::atomic<int> status{201};
    // A plain string, unlike the atomics beside it, so set it while no request is being answered.
    std::string body;
    std::atomic<int> delayMs{0};
    std::string lastKey, lastBody;
    int port = 0;

private:
    httplib::Server _server;
    std::thread _thread;
};

std::unique_ptr<HttpPayoutProvider> Provider(int port, int timeoutMs = 2000) {
    auto provider = HttpPayoutProvider::Create("http://127.0.0.1:" + std::to_string(port), timeoutMs);
    EXPECT_TRUE(provider) << provider.Error();
    // A failed Create has already been recorded as a test failure above; the caller then gets
    // null.
    return provider ? std::move(*provider) : nullptr;
}

PayoutRequest Request() {
    PayoutRequest request;
    request.payoutId = 7;
    request.idempotencyKey = "po_KEY";
    request.account = "fan@wallet.example";
    request.zebedee = false;
    request.amount = 30;
    return request;
}

// Sends each scripted answer to both calls, since the same status can mean different things: a 404
// says nothing certain about a payment, but tells a look-up that the key is unknown. A 402 refuses
// a payment, yet leaves a look-up without an answer.
TEST(HttpPayout, OnlyACompletedPaymentIsPaidAndOnlyADefiniteRefusalIsRefused) {
    ScriptedService service;
    auto provider = Provider(service.port);
    struct Case {
        int status;
        const char* body;
        Status pay;   // the answer to a payment
        Status find;  // the same answer to a look-up
    } cases[] = {
        // A look-up finds a payment only with 200; anything else it cannot rely on.
        {201, R"({"id": "pay_1", "status": "completed"})", Status::Paid, Status::Unknown},
        {200, R"({"id": "pay_1", "status": "completed"})", Status::Paid, Status::Paid},
        {200, R"({"status": "refused", "reason": "no route"})", Status::Refused, Status::Refused},
        {201, R"({"status": "completed"})", Status::Unknown, Status::Unknown},  // no id
        {201, R"({"id": "pay_1", "status": "processing"})", Status::Unknown, Status::Unknown},
        {201, "not json", Status::Unknown, Status::Unknown},
        {402, R"({"reason": "insufficient route"})", Status::Refused, Status::Unknown},
        {422, R"({"reason": "no such account"})", Status::Refused, Status::Unknown},
        {400, R"({"reason": "bad amount"})", Status::Refused, Status::Unknown},
        {404, R"({"status": "not_found"})", Status::Unknown, Status::NotFound},
        {409, R"({"status": "processing"})", Status::Unknown, Status::Unknown},
        {500, R"({"reason": "disk full"})", Status::Unknown, Status::Unknown},
        {503, "", Status::Unknown, Status::Unknown},
    };
    for (const Case& c : cases) {
        service.status = c.status;
        service.body = c.body;
        EXPECT_EQ(provider->Pay(Request()).status, c.pay) << c.status << " " << c.body;
        EXPECT_EQ(provider->Find("po_KEY").status, c.find) << c.status << " " << c.body;
    }
    // The loop leaves the service on 503, so a completed payment is scripted again before checking
    // what was sent and what is read back.
    service.status = 201;
    service.body = R"({"id": "pay_9", "status": "completed"})";
    auto paid = provider->Pay(Request());
    EXPECT_EQ(paid.reference, "pay_9");
    EXPECT_EQ(service.lastKey, "po_KEY");
    // Compared as parsed JSON, so key order does not matter. The request's zebedee = false appears
    // as the kind "lightning", and the payoutId is not sent in the body.
    EXPECT_EQ(nlohmann::json::parse(service.lastBody),
              (nlohmann::json{{"account", "fan@wallet.example"}, {"kind", "lightning"}, {"amount", 30}}));
}

TEST(HttpPayout, NoAnswerInTimeOrNobodyListeningIsUnknown) {
    int closedPort = 0;
    {
        // Lives in an inner block so that its destructor closes the port, which the second half of
        // the test needs with nobody listening.
        ScriptedService slow;
        // Five times the provider's timeout of 300 ms. The scripted answer would be a completed
        // payment, but it arrives too late to be believed.
        slow.delayMs = 1500;
        slow.body = R"({"id": "pay_1", "status": "completed"})";
        auto provider = Provider(slow.port, 300);
        EXPECT_EQ(provider->Pay(Request()).status, Status::Unknown);
        EXPECT_EQ(provider->Find("po_KEY").status, Status::Unknown);
        // Copied out because the service is gone after the block.
        closedPort = slow.port;
    }
    auto provider = Provider(closedPort, 300);
    EXPECT_EQ(provider->Pay(Request()).status, Status::Unknown);
    EXPECT_EQ(provider->Find("po_KEY").status, Status::Unknown);
}

TEST(HttpPayout, AnAddressItCannotUseIsRefusedAtStart) {
    // Each address breaks one thing, among them a missing scheme, https, no port, a port of 0 or
    // above 65535, a path, and a port with a letter in it.
    for (const char* address :
         {"", "127.0.0.1:8080", "https://pay.example:443", "http://pay.example", "http://pay.example:0",
          "http://pay.example:70000", "http://pay.example:80/v1", "http://pay.example:8x"}) {
        auto provider = HttpPayoutProvider::Create(address, 1000);
        EXPECT_FALSE(provider) << address;
        EXPECT_FALSE(provider.Error().empty()) << address;
    }
    // A single trailing slash is accepted, though a real path is not, and an IPv6 host must stand
    // in brackets to keep its colons apart from the port's.
    for (const char* address : {"http://127.0.0.1:8080", "http://pay.example:8080/", "http://[::1]:8080"}) {
        auto provider = HttpPayoutProvider::Create(address, 1000);
        EXPECT_TRUE(provider) << address << ": " << provider.Error();
    }
}

}  // namespace
