/*
 * Pays and looks up payouts at an HTTP payment service and sorts the answers into definite and
 * unknown outcomes. Create checks the address and timeout before a provider exists; Pay and Find
 * then open a client of their own per call and share just the stored settings. Both read a payment
 * through ReadPayment, so a payment counts the same whether just made or found later. A lost
 * connection or unexpected HTTP status becomes Unknown and not Refused, because Refused says that
 * no money moved.
 */
#include "server/domain/wallet/HttpPayout.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <charconv>

namespace Torvan::Server {
namespace {

using nlohmann::json;

// One client per call: httplib's client is not shared between threads, and on the provider's
// timescale a new connection costs nothing.
std::unique_ptr<httplib::Client> NewClient(const std::string& host, int port, int timeoutMs) {
    auto client = std::make_unique<httplib::Client>(host, port);
    // httplib takes whole seconds and the remaining microseconds apart: 2500 ms becomes 2 s and
    // 500000 µs.
    const time_t seconds = timeoutMs / 1000;
    const time_t micros = static_cast<time_t>(timeoutMs % 1000) * 1000;
    client->set_connection_timeout(seconds, micros);
    client->set_read_timeout(seconds, micros);
    client->set_write_timeout(seconds, micros);
    client->set_keep_alive(false);
    return client;
}

// The payment in a 200 or 201 answer: paid when it says so and names its id.
PayoutResult ReadPayment(const std::string& body) {
    // With exceptions off, unreadable JSON gives a discarded value, which is no object and so ends
    // as Unknown.
    json payment = json::parse(body, nullptr, false);
    if (!payment.is_object()) return PayoutResult::Unknown("the answer is not a JSON object");
    std::string status = payment.value("status", "");
    // A "completed" payment without a usable id falls through to Unknown, since Paid must carry
    // the provider's reference.
    if (status == "completed" && payment.contains("id") && payment["id"].is_string() &&
        !payment["id"].get_ref<const std::string&>().empty()) {
        return PayoutResult::Paid(payment["id"].get<std::string>());
    }
    if (status == "refused") return PayoutResult::Refused(payment.value("reason", "refused"));
    return PayoutResult::Unknown("payment status '" + status.substr(0, 40) + "'");
}

std::string Reason(const std::string& body) {
    json answer = json::parse(body, nullptr, false);
    if (answer.is_object()) {
        // The first of these keys that holds a string wins. The text only explains a refusal
        // already decided by the HTTP status, so an unreadable body does not change the outcome.
        for (const char* key : {"reason", "message", "error"}) {
            if (answer.contains(key) && answer[key].is_string()) return answer[key].get<std::string>();
        }
    }
    return "no reason given";
}

}  // namespace

Common::Result<std::unique_ptr<HttpPayoutProvider>> HttpPayoutProvider::Create(const std::string& baseUrl,
                                                                               int timeoutMs) {
    constexpr std::string_view kScheme = "http://";
    if (baseUrl.compare(0, kScheme.size(), kScheme) != 0) {
        return Common::Fail("the payout provider address must start with http://");
    }
    std::string rest = baseUrl.substr(kScheme.size());
    // One trailing slash is forgiven; any slash left after that means a path, which is refused
    // below.
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    // The last colon is the one before the port, so "[::1]:8080" splits into "[::1]" and 8080.
    size_t colon = rest.rfind(':');
    int port = 0;
    if (colon == std::string::npos || colon == 0 || rest.find('/') != std::string::npos) {
        return Common::Fail("the payout provider address must be http://HOST:PORT");
    }
    const char* first = rest.data() + colon + 1;
    const char* last = rest.data() + rest.size();
    auto [end, failed] = std::from_chars(first, last, port);
    // `end != last` refuses trailing characters such as "80x", and an empty port or a number too
    // large for int sets the error code.
    if (failed != std::errc() || end != last || port < 1 || port > 65535) {
        return Common::Fail("the payout provider address has no valid port");
    }
    std::string host = rest.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (timeoutMs < 1) {
        return Common::Fail("the payout provider timeout must be positive");
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<HttpPayoutProvider>(new HttpPayoutProvider(host, port, timeoutMs));
}

PayoutResult HttpPayoutProvider::Pay(const PayoutRequest& request) {
    auto client = NewClient(_host, _port, _timeoutMs);
    json body{{"account", request.account},
              {"kind", request.zebedee ? "gamertag" : "lightning"},
              {"amount", request.amount}};
    // Find asks by this same key, which is how a payment whose answer was lost can be found again.
    httplib::Headers headers{{"Idempotency-Key", request.idempotencyKey}};
    auto reply = client->Post("/v1/payments", headers, body.dump(), "application/json");
    // The request may have arrived and been paid although no answer came back, so this must not
    // count as a refusal.
    if (!reply) return PayoutResult::Unknown("no answer: " + httplib::to_string(reply.error()));
    switch (reply->status) {
        case 200:
        case 201:
            return ReadPayment(reply->body);
        case 400:
        case 402:
        case 422:
        case 429:
            return PayoutResult::Refused("HTTP " + std::to_string(reply->status) + ": " +
                                         Reason(reply->body));
        default:
            // Other client errors, such as 401 or 404, land here as well as server errors.
            return PayoutResult::Unknown("HTTP " + std::to_string(reply->status));
    }
}

PayoutResult HttpPayoutProvider::Find(const std::string& idempotencyKey) {
    auto client = NewClient(_host, _port, _timeoutMs);
    auto reply = client->Get("/v1/payments", httplib::Params{{"idempotencyKey", idempotencyKey}},
                             httplib::Headers{}, httplib::Progress{});
    if (!reply) return PayoutResult::Unknown("no answer: " + httplib::to_string(reply.error()));
    if (reply->status == 200) return ReadPayment(reply->body);
    // Only a look-up may read 404 as "no such payment"; in Pay the same status is Unknown.
    if (reply->status == 404) return PayoutResult::NotFound();
    return PayoutResult::Unknown("HTTP " + std::to_string(reply->status));
}

}  // namespace Torvan::Server
