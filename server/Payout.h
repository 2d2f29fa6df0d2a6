#pragma once
// Where withdrawals are paid. The built-in provider records the payout and succeeds; a real
// provider (ZEBEDEE, a Lightning node) implements the same interface.
#include <cstdint>
#include <string>

namespace Torvan::Server {

struct PayoutRequest {
    int64_t payoutId = 0;  // our payouts row
    std::string uid;
    std::string account;  // gamertag or Lightning address
    bool zebedee = true;
    int64_t amount = 0;
};

class PayoutProvider {
public:
    virtual ~PayoutProvider() = default;
    virtual std::string Name() const = 0;
    // Pays; returns an error text (empty on success) and sets the provider's reference.
    virtual std::string Pay(const PayoutRequest& request, std::string& reference) = 0;
};

class RecordingPayoutProvider : public PayoutProvider {
public:
    std::string Name() const override { return "builtin"; }
    std::string Pay(const PayoutRequest& request, std::string& reference) override {
        reference = "builtin-" + std::to_string(request.payoutId);
        return {};
    }
};

}  // namespace Torvan::Server
