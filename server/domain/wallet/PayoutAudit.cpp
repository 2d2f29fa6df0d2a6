/*
 * Counts payouts by state and compares them with the payment service's own account of what it
 * paid. ReadPaymentRecord boils the record file down to one answer per key, and AuditPayouts takes
 * such a list and joins it to the payout rows on the idempotency key, in both directions: each row
 * looks for its payment, then each completed payment looks for its row. The store is only read, so
 * a disagreement is reported as text and no payout is changed.
 */
#include "server/domain/wallet/PayoutAudit.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>


namespace Torvan::Server {
namespace {

using nlohmann::json;

// The states a payout passes through: written pending with its debit, then paid or refunded;
// held ones wait for an operator's review, released ones for the next payout pass to send them.
constexpr const char* kPayoutStates[] = {"pending", "paid", "refunded", "held", "released"};

}  // namespace

std::vector<PayoutCount> CountPayouts(Store& store) {
    std::vector<PayoutCount> counts;
    // Seeding the list first fixes the order of the known states and leaves a zero entry for any
    // state the query returns no group for.
    for (const char* state : kPayoutStates) counts.push_back({state, 0, 0});
    store.Transact(TxKind::Read, [&](SqlSession& s) {
        SqlRows rows = s.Exec("SELECT status, COUNT(*), COALESCE(SUM(amount), 0) FROM payouts GROUP BY status");
        for (size_t r = 0; r < rows.size(); ++r) {
            const std::string state = rows.Text(r, 0);
            auto it = std::find_if(counts.begin(), counts.end(), [&](const PayoutCount& c) { return c.state == state; });
            // A status outside kPayoutStates is appended instead of dropped, so its money still
            // shows. The iterator is taken anew from insert, as growing the vector may invalidate
            // the old one.
            if (it == counts.end()) it = counts.insert(counts.end(), PayoutCount{state, 0, 0});
            it->count = rows.Int(r, 1);
            it->amount = rows.Int(r, 2);
        }
        return true;
    });
    return counts;
}

Common::Result<std::vector<RecordedPayment>> ReadPaymentRecord(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Common::Fail("cannot read " + path);
    std::map<std::string, RecordedPayment> byKey;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) continue;
        // With exceptions off, bad JSON yields a discarded value, which is not an object and so
        // fails the same check as a line of the wrong shape.
        json entry = json::parse(line, nullptr, false);
        // Peeking past the line tells a torn tail from damage in the middle: a half-written line
        // with nothing after it ends the loop and keeps the earlier payments, while the same text
        // followed by another line fails the whole read.
        const bool last = in.peek() == std::char_traits<char>::eof();
        if (!entry.is_object() || !entry.contains("key") || !entry["key"].is_string() ||
            !entry.contains("answer") || !entry["answer"].is_object()) {
            if (last && in.eof()) break;  // torn by a crash before its answer went out
            return Common::Fail(path + ":" + std::to_string(number) + ": not a payment record line");
        }
        const json& answer = entry["answer"];
        RecordedPayment payment;
        payment.key = entry["key"].get<std::string>();
        payment.paid = answer.value("status", "") == "completed";
        // A missing or non-integer amount becomes 0, so a completed payment without one later
        // shows up as a mismatch against a paid row of, say, 500.
        payment.amount = answer.contains("amount") && answer["amount"].is_number_integer()
                             ? answer["amount"].get<int64_t>()
                             : 0;
        payment.account = answer.value("account", "");
        // A retry under the same key replaces the earlier answer: refused, then completed, ends as
        // paid.
        byKey[payment.key] = std::move(payment);
    }
    std::vector<RecordedPayment> payments;
    for (auto& [key, payment] : byKey) payments.push_back(std::move(payment));
    return payments;
}

PayoutAuditResult AuditPayouts(Store& store, const std::vector<RecordedPayment>& record) {
    struct Row {
        int64_t id;
        std::string key, state, account;
        int64_t amount;
    };
    std::vector<Row> rows;
    store.Transact(TxKind::Read, [&](SqlSession& s) {
        SqlRows found = s.Exec("SELECT id, idempotency_key, status, amount, account FROM payouts ORDER BY id");
        rows.reserve(found.size());
        for (size_t r = 0; r < found.size(); ++r) {
            // The fields follow Row's order, not the query's, hence column 4 (account) before
            // column 3 (amount). A null key is read as an empty string.
            rows.push_back({found.Int(r, 0), found.IsNull(r, 1) ? std::string() : found.Text(r, 1), found.Text(r, 2),
                            found.Text(r, 4), found.Int(r, 3)});
        }
        return true;
    });
    std::map<std::string, const RecordedPayment*> recorded;
    // The map points into the caller's vector, which must stay unchanged while the map is in use.
    for (const RecordedPayment& payment : record) recorded[payment.key] = &payment;
    PayoutAuditResult result;
    std::set<std::string> known;
    for (const Row& row : rows) {
        ++result.payouts;
        // Keys of rows in every state are noted, so the last loop reports only payments that have
        // no row at all, and none is reported twice for its row's state.
        known.insert(row.key);
        auto it = recorded.find(row.key);
        const RecordedPayment* payment = it == recorded.end() ? nullptr : it->second;
        // A refused payment and a missing one count alike here; only the problem text for a paid
        // row tells them apart.
        const bool paidThere = payment && payment->paid;
        const std::string name = "payout " + std::to_string(row.id) + " (" + row.key + ", " +
                                 std::to_string(row.amount) + ")";
        if (row.state == "paid") {
            if (!paidThere) {
                result.problems.push_back(name + " is paid here, but the payment service " +
                                          (payment ? "refused it" : "has no payment under its key"));
            } else if (payment->amount != row.amount) {
                result.problems.push_back(name + " is paid here, but the payment service paid " +
                                          std::to_string(payment->amount));
            } else {
                ++result.matched;
            }
        } else if (row.state == "pending") {
            // A pending row is unfinished rather than wrong, so it goes to a counter and its
            // amount is not compared.
            ++(paidThere ? result.pendingPaid : result.pendingUnpaid);
        } else if (paidThere) {
            // Given back or held, yet paid: the player has the money twice, or before review.
            result.problems.push_back(name + " is " + row.state + " here, but the payment service paid it");
        } else {
            // Refunded, held and released rows all land here when the service has not paid them.
            ++result.matched;
        }
    }
    for (const RecordedPayment& payment : record) {
        // Refused answers without a row are passed over, since no money moved.
        if (payment.paid && !known.count(payment.key)) {
            result.problems.push_back("the payment service paid " + std::to_string(payment.amount) + " to " +
                                      payment.account + " under " + payment.key + ", which no payout here has");
        }
    }
    return result;
}

}  // namespace Torvan::Server
