#pragma once
// A payout provider reached over HTTP in the shape of a payment API (tools/payout is a stand-in):
//   POST /v1/payments  Idempotency-Key: K  {"account", "kind": "gamertag"|"lightning", "amount"}
//        201 or 200 {"id", "status": "completed"}: paid (200: the first answer for K, again);
//        400, 402, 422, 429 {"reason"}: refused, nothing was paid.
//   GET  /v1/payments?idempotencyKey=K  ->  200 the payment, or 404: no payment under K.
// Anything else (a timeout, a lost connection, a 5xx, an answer that cannot be read) is an
// unknown outcome: the payout stays pending and is looked up later.
#include <memory>
#include <string>

#include "rules/Result.h"
#include "server/domain/wallet/Payout.h"

namespace Torvan::Server {

class HttpPayoutProvider : public PayoutProvider {
public:
    // `baseUrl`: "http://HOST:PORT". `timeoutMs` bounds connecting and each read and write.
    // The provider, or why the address cannot be used.
    static Common::Result<std::unique_ptr<HttpPayoutProvider>> Create(const std::string& baseUrl,
                                                                      int timeoutMs);

    std::string Name() const override { return "http"; }
    PayoutResult Pay(const PayoutRequest& request) override;
    PayoutResult Find(const std::string& idempotencyKey) override;

private:
    HttpPayoutProvider(std::string host, int port, int timeoutMs)
        : _host(std::move(host)), _port(port), _timeoutMs(timeoutMs) {}
    std::string _host;
    int _port = 0;
    int _timeoutMs = 10000;
};

}  // namespace Torvan::Server
