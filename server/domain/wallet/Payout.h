#pragma once
// Where withdrawals are paid. A payout is debited and recorded as pending first; the provider
// is then asked to pay it under the payout's idempotency key, so asking twice never pays twice,
// and a payout whose outcome is unknown can be looked up by that key later. The built-in
// provider records the payout and succeeds; HttpPayoutProvider (HttpPayout.h) speaks to a
// payment service over HTTP; a real provider (ZEBEDEE, a Lightning node) implements the same
// interface.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace Torvan::Server {

// What a player is told of a payout held for an operator's review (the money is debited meanwhile).
inline constexpr const char* kHeldPayoutText =
    "Your payout is held for review. It will reach your account, or come back to your balance, once "
    "it has been reviewed";

// A payout account as payouts to it are compared across identities: ASCII letters in lower case
// (gamertags and Lightning addresses are not told apart by case).
inline std::string PayoutAccountKey(std::string account) {
    for (char& c : account) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return account;
}

struct PayoutRequest {
    int64_t payoutId = 0;        // our payouts row
    std::string idempotencyKey;  // unique per payout; the provider pays a key at most once
    std::string uid;
    std::string account;  // gamertag or Lightning address
    bool zebedee = true;
    int64_t amount = 0;
};

struct PayoutResult {
    enum class Status {
        Paid,      // the provider paid it (now or earlier under the same key)
        Refused,   // the provider definitely did not pay it and will not
        NotFound,  // a look-up only: the provider has no payment under the key
        Unknown,   // no definite answer (timeout, connection lost, a server error)
    };
    Status status = Status::Unknown;
    std::string reference;  // the provider's payment id when paid
    std::string reason;     // why it was refused or is unknown (for the log)

    static PayoutResult Paid(std::string reference) { return {Status::Paid, std::move(reference), {}}; }
    static PayoutResult Refused(std::string reason) { return {Status::Refused, {}, std::move(reason)}; }
    static PayoutResult NotFound() { return {Status::NotFound, {}, {}}; }
    static PayoutResult Unknown(std::string reason) { return {Status::Unknown, {}, std::move(reason)}; }
};

class PayoutProvider {
public:
    virtual ~PayoutProvider() = default;
    virtual std::string Name() const = 0;
    // Pays the request once per idempotency key: Paid, Refused or Unknown. Called outside any
    // transaction and from many threads at once.
    virtual PayoutResult Pay(const PayoutRequest& request) = 0;
    // What became of the payment under `idempotencyKey`: Paid, Refused, NotFound or Unknown.
    virtual PayoutResult Find(const std::string& idempotencyKey) = 0;
};

// Pays in memory: nothing leaves the process, so a payout whose process died before it was
// marked paid was never paid and is found as NotFound (and given back) by the recovery pass.
class RecordingPayoutProvider : public PayoutProvider {
public:
    std::string Name() const override { return "builtin"; }
    PayoutResult Pay(const PayoutRequest& request) override {
        std::lock_guard lock(_mutex);
        auto at = _paid.emplace(request.idempotencyKey, "builtin-" + std::to_string(request.payoutId)).first;
        return PayoutResult::Paid(at->second);
    }
    PayoutResult Find(const std::string& idempotencyKey) override {
        std::lock_guard lock(_mutex);
        auto at = _paid.find(idempotencyKey);
        return at == _paid.end() ? PayoutResult::NotFound() : PayoutResult::Paid(at->second);
    }

private:
    std::mutex _mutex;
    std::map<std::string, std::string> _paid;  // idempotency key -> reference
};

}  // namespace Torvan::Server
