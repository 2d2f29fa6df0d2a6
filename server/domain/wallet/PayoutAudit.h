#pragma once
// Payouts as an operator checks them: how many of each state (for /metrics), and every payout
// against the payment service's record of what it paid (`chesspuzzle-server audit`).
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rules/Result.h"
#include "server/store/Store.h"

namespace Torvan::Server {

// Payouts of one state: how many, and what they pay.
struct PayoutCount {
    std::string state;
    int64_t count = 0;
    int64_t amount = 0;
};
// Every state with its payouts; the states a payout can be in are always listed, also at 0.
// Throws SqlError when the store cannot answer.
std::vector<PayoutCount> CountPayouts(Store& store);

// One payment as the payment service recorded it.
struct RecordedPayment {
    std::string key;
    bool paid = false;  // completed; else refused
    int64_t amount = 0;
    std::string account;
};
// Reads a record of the payment service (chesspuzzle-payout's JSON lines); the last answer for
// a key counts. The payments, or why the record cannot be read; a line cut short at the end is
// skipped.
Common::Result<std::vector<RecordedPayment>> ReadPaymentRecord(const std::string& path);

// The store's payouts against the payment service's record.
struct PayoutAuditResult {
    int64_t payouts = 0;
    int64_t matched = 0;  // paid here and there with the same amount, or refused/unpaid and refunded
    int64_t pendingPaid = 0;    // pending here, paid there: the recovery pass will mark them paid
    int64_t pendingUnpaid = 0;  // pending here, no payment there (yet)
    std::vector<std::string> problems;  // each a line naming the payout or payment
};
PayoutAuditResult AuditPayouts(Store& store, const std::vector<RecordedPayment>& record);

}  // namespace Torvan::Server
