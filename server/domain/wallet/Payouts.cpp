// The end of a withdrawal and the recovery of payouts whose outcome is unknown. A payout row is
// written 'pending' together with its debit; the provider is asked to pay it under the row's
// idempotency key; then the row becomes 'paid', or 'refunded' with a withdrawRefund ledger row.
// Whatever interrupts that (a timeout, a lost connection, the process killed) leaves the row
// pending and the money debited, and the recovery pass asks the provider by key what became of
// it. Every settlement is conditional on the row still being pending, so a payout is settled
// once however many passes and servers race for it.
#include <functional>
#include <string>

#include "server/domain/Support.h"
#include "server/domain/nft/Nft.h"
#include "server/domain/wallet/WalletService.h"

namespace Torvan::Server {
namespace {

using nlohmann::json;

// What the player is told while a payout's outcome is unknown: the money is debited and will be
// either paid or given back, and the wallet shows the balance without it meanwhile.
constexpr const char* kPendingText =
    "Your payout is being processed. It will reach your account, or come back to your balance, "
    "shortly";

// Provider texts go to the log and the payouts table, never to the player; bounded so that a
// misbehaving provider cannot fill either.
std::string Bounded(std::string text) {
    if (text.size() > 200) text.resize(200);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return text;
}

const char* StatusName(PayoutResult::Status status) {
    switch (status) {
        case PayoutResult::Status::Paid:
            return "paid";
        case PayoutResult::Status::Refused:
            return "refused";
        case PayoutResult::Status::NotFound:
            return "not found";
        case PayoutResult::Status::Unknown:
            break;
    }
    return "unknown";
}

}  // namespace

bool WalletService::SettlePayout(SqlSession& s, int64_t payoutId, const PayoutResult& result, int64_t nowMs) {
    SqlRows row = s.Exec("SELECT uid, amount, status FROM payouts WHERE id=?", {payoutId});
    if (row.empty()) return false;
    const std::string uid = row.Text(0);
    const int64_t amount = row.Int(1);
    if (result.status == PayoutResult::Status::Paid) {
        SqlRows changed = s.Exec(
            "UPDATE payouts SET status='paid', provider_ref=?, settled_ms=? WHERE id=? AND status='pending'",
            {Bounded(result.reference), nowMs, payoutId});
        if (changed.changes == 0 && row.Text(2) == "refunded") {
            // Given back earlier, yet paid: only possible when a provider call outlived
            // payoutRecoveryAfterMs. The player has been paid twice; an operator must act.
            _players.Log("payout " + std::to_string(payoutId) + " was paid after it had been given back");
        }
        return changed.changes == 1;
    }
    if (result.status != PayoutResult::Status::Refused && result.status != PayoutResult::Status::NotFound) {
        return false;
    }
    std::string why = result.status == PayoutResult::Status::NotFound
                          ? std::string("not found at the provider")
                          : Bounded(result.reason);
    SqlRows changed = s.Exec(
        "UPDATE payouts SET status='refunded', provider_ref=?, settled_ms=? WHERE id=? AND status='pending'",
        {"failed: " + why, nowMs, payoutId});
    if (changed.changes != 1) return false;
    _players.Credit(s, uid, amount, "withdrawRefund", std::to_string(payoutId), nowMs);
    UndoNftSplit(s, uid, std::to_string(payoutId), nowMs);  // and the NFT partners' shares
    return true;
}

Outcome WalletService::FinishWithdraw(const PayoutRequest& request, const PayoutResult& result,
                                      int64_t nowMs) {
    const std::string id = std::to_string(request.payoutId);
    auto pending = [&](const std::string& why) {
        _players.Log("payout " + id + " is pending (" + why + "); the recovery pass will settle it");
        // Not a success: the client's error path shows the text and keeps the player's money
        // out of the shown balance only once the server says so.
        return Outcome::Fail(Outcome::Kind::Failed, kPendingText);
    };
    switch (result.status) {
        case PayoutResult::Status::Paid: {
            Outcome settled = _players.Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
                SettlePayout(s, request.payoutId, result, nowMs);
                json state = _players.WalletState(s, request.uid, nowMs);
                state["gamertag"] = request.account;
                state["withdrawalAmount"] = request.amount;
                return Outcome::Success(std::move(state));
            });
            // Paid, but not recorded: the recovery pass finds it paid and records it.
            return settled.ok() ? settled : pending("paid, the record failed");
        }
        case PayoutResult::Status::Refused: {
            _players.Log("payout " + id + " refused by the provider: " + Bounded(result.reason));
            bool refunded = false;
            Outcome settled = _players.Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
                refunded = SettlePayout(s, request.payoutId, result, nowMs);
                return Outcome::Success(nullptr);
            });
            // The debit was given back: the player keeps the balance and may try again.
            if (settled.ok() && refunded) {
                return Outcome::Fail(Outcome::Kind::Refused,
                                     "The payout could not be made, your balance is unchanged. Please try "
                                     "again later");
            }
            return pending("refused, the refund failed");
        }
        case PayoutResult::Status::NotFound:
        case PayoutResult::Status::Unknown:
            break;
    }
    return pending(Bounded(result.reason.empty() ? "no answer" : result.reason));
}

std::string WalletService::HoldReason(SqlSession& s, const std::string& uid, const std::string& identity,
                                      const std::string& accountKey, int64_t nowMs) {
    const Rules& rules = _players.Data().rules;
    // Other identities paid to this account within the last day (held and pending ones too; one
    // given back does not count). Each identity holds one UID, so UIDs count identities.
    const int64_t others =
        s.Exec(
             "SELECT COUNT(DISTINCT uid) FROM payouts WHERE account_key=? AND created_ms>? AND uid<>? AND "
             "status<>'refunded'",
             {accountKey, nowMs - kDayMs, uid})
            .Int();
    std::string reasons;
    if (rules.payoutHoldIdentitiesPerAccount > 0 && others + 1 > rules.payoutHoldIdentitiesPerAccount) {
        reasons = "the account is paid by " + std::to_string(others + 1) + " identities within a day";
    }
    if (rules.payoutHoldBurstIdentities > 0) {
        SqlRows born =
            s.Exec("SELECT created_net, created_ms FROM identities WHERE identity_id=?", {identity});
        if (!born.empty() && !born.IsNull(0, 0)) {
            const int64_t at = born.Int(0, 1);
            const int64_t burst = s.Exec(
                                       "SELECT COUNT(*) FROM identities WHERE created_net=? AND "
                                       "created_ms>=? AND created_ms<=?",
                                       {born.Text(0, 0), at - rules.payoutHoldBurstWindowMs,
                                        at + rules.payoutHoldBurstWindowMs})
                                      .Int();
            if (burst > rules.payoutHoldBurstIdentities) {
                reasons += (reasons.empty() ? "" : "; ") + std::string("the identity is one of ") +
                           std::to_string(burst) + " created from " + born.Text(0, 0) + " within " +
                           std::to_string(rules.payoutHoldBurstWindowMs / 60000) + " minutes";
            }
        }
    }
    return reasons;
}

Outcome WalletService::HeldPayouts() {
    return _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        SqlRows rows = s.Exec(
            "SELECT id, uid, account, amount, COALESCE(debit, amount), created_ms, status, hold_reason, "
            "account_key FROM payouts WHERE status IN ('held', 'released') ORDER BY id");
        json list = json::array();
        for (size_t r = 0; r < rows.size(); ++r) {
            const int64_t created = rows.Int(r, 5);
            const int64_t identities =
                s.Exec(
                     "SELECT COUNT(DISTINCT uid) FROM payouts WHERE account_key=? AND created_ms>? AND "
                     "created_ms<=? AND status<>'refunded'",
                     {rows.Text(r, 8), created - kDayMs, created})
                    .Int();
            list.push_back({{"id", rows.Int(r, 0)},
                            {"uid", rows.Text(r, 1)},
                            {"account", rows.Text(r, 2)},
                            {"amount", rows.Int(r, 3)},
                            {"debit", rows.Int(r, 4)},
                            {"createdMs", created},
                            {"status", rows.Text(r, 6)},
                            {"reason", rows.IsNull(r, 7) ? std::string() : rows.Text(r, 7)},
                            {"accountIdentities", identities}});
        }
        return Outcome::Success(std::move(list));
    });
}

Outcome WalletService::ReleasePayout(int64_t payoutId, int64_t nowMs) {
    (void)nowMs;
    return _players.Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        SqlRows row = s.Exec("SELECT status FROM payouts WHERE id=?", {payoutId});
        if (row.empty())
            return Outcome::Fail(Outcome::Kind::NotFound, "there is no payout " + std::to_string(payoutId));
        if (row.Text() != "held") {
            return Outcome::Fail(Outcome::Kind::Refused,
                                 "payout " + std::to_string(payoutId) + " is " + row.Text() + ", not held");
        }
        s.Exec("UPDATE payouts SET status='released' WHERE id=? AND status='held'", {payoutId});
        return Outcome::Success(json{{"id", payoutId}, {"status", "released"}});
    });
}

Outcome WalletService::RefusePayout(int64_t payoutId, int64_t nowMs) {
    return _players.Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
        SqlRows row = s.Exec("SELECT status, uid, amount FROM payouts WHERE id=?", {payoutId});
        if (row.empty())
            return Outcome::Fail(Outcome::Kind::NotFound, "there is no payout " + std::to_string(payoutId));
        if (row.Text() != "held") {
            return Outcome::Fail(Outcome::Kind::Refused,
                                 "payout " + std::to_string(payoutId) + " is " + row.Text() + ", not held");
        }
        // Given back as a payout the provider refused: the payout, and the partners' shares.
        s.Exec(
            "UPDATE payouts SET status='refunded', provider_ref='failed: refused by an operator', "
            "settled_ms=? "
            "WHERE id=? AND status='held'",
            {nowMs, payoutId});
        const std::string uid = row.Text(0, 1);
        _players.Credit(s, uid, row.Int(0, 2), "withdrawRefund", std::to_string(payoutId), nowMs);
        const int64_t shares = UndoNftSplit(s, uid, std::to_string(payoutId), nowMs);
        return Outcome::Success(
            json{{"id", payoutId}, {"status", "refunded"}, {"refunded", row.Int(0, 2) + shares}});
    });
}

WalletService::Recovery WalletService::RecoverPayouts(int64_t nowMs, const std::function<bool()>& keepGoing) {
    std::lock_guard lock(_recovering);
    Recovery report;
    SendReleasedPayouts(nowMs, keepGoing, report);
    struct Pending {
        int64_t id;
        std::string key;
    };
    std::vector<Pending> due;
    // Oldest first, a bounded batch per pass; what is left waits for the next pass. The age is
    // counted from when the payout was last sent to the provider.
    Outcome listed = _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        SqlRows rows = s.Exec(
            "SELECT id, idempotency_key FROM payouts WHERE status='pending' AND COALESCE(sent_ms, "
            "created_ms)<=? "
            "ORDER BY id LIMIT 1000",
            {nowMs - _players.Data().rules.payoutRecoveryAfterMs});
        for (size_t r = 0; r < rows.size(); ++r) due.push_back({rows.Int(r, 0), rows.Text(r, 1)});
        return Outcome::Success(nullptr);
    });
    if (!listed.ok()) return report;
    for (const Pending& payout : due) {
        if (keepGoing && !keepGoing()) break;
        ++report.checked;
        // Asked outside any transaction, like the payment itself.
        PayoutResult found = _payouts->Find(payout.key);
        bool settled = false;
        if (found.status != PayoutResult::Status::Unknown) {
            Outcome outcome = _players.Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
                settled = SettlePayout(s, payout.id, found, nowMs);
                return Outcome::Success(nullptr);
            });
            if (!outcome.ok()) settled = false;
        }
        if (!settled) {
            // Unknown, the record failed, or another pass settled it meanwhile (then it is no
            // longer pending and the next pass will not list it).
            ++report.pending;
        } else if (found.status == PayoutResult::Status::Paid) {
            ++report.paid;
        } else {
            ++report.refunded;
        }
        _players.Log("payout recovery: payout " + std::to_string(payout.id) + " " + StatusName(found.status) +
                     (settled ? ", settled" : ", left pending") +
                     (found.reason.empty() ? "" : " (" + Bounded(found.reason) + ")"));
    }
    return report;
}

void WalletService::SendReleasedPayouts(int64_t nowMs, const std::function<bool()>& keepGoing,
                                        Recovery& report) {
    std::vector<PayoutRequest> released;
    Outcome listed = _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        SqlRows rows = s.Exec(
            "SELECT id, idempotency_key, uid, account, zebedee, amount FROM payouts WHERE status='released' "
            "ORDER BY "
            "id LIMIT 1000");
        for (size_t r = 0; r < rows.size(); ++r) {
            released.push_back(PayoutRequest{rows.Int(r, 0), rows.Text(r, 1), rows.Text(r, 2),
                                             rows.Text(r, 3), rows.Int(r, 4) != 0, rows.Int(r, 5)});
        }
        return Outcome::Success(nullptr);
    });
    if (!listed.ok()) return;
    for (const PayoutRequest& request : released) {
        if (keepGoing && !keepGoing()) break;
        // One server sends it: the one whose update finds it still released. From then on it is
        // an ordinary pending payout, looked up by the recovery pass when its answer is lost.
        bool claimed = false;
        Outcome outcome = _players.Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
            claimed =
                s.Exec("UPDATE payouts SET status='pending', sent_ms=? WHERE id=? AND status='released'",
                       {nowMs, request.payoutId})
                    .changes == 1;
            return Outcome::Success(nullptr);
        });
        if (!outcome.ok() || !claimed) continue;
        ++report.released;
        ++report.checked;
        const PayoutResult result = _payouts->Pay(request);
        bool settled = false;
        if (result.status == PayoutResult::Status::Paid || result.status == PayoutResult::Status::Refused) {
            Outcome recorded = _players.Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
                settled = SettlePayout(s, request.payoutId, result, nowMs);
                return Outcome::Success(nullptr);
            });
            settled = settled && recorded.ok();
        }
        if (!settled) {
            ++report.pending;
        } else if (result.status == PayoutResult::Status::Paid) {
            ++report.paid;
        } else {
            ++report.refunded;
        }
        _players.Log("released payout " + std::to_string(request.payoutId) +
                     " sent: " + StatusName(result.status) + (settled ? ", settled" : ", left pending"));
    }
}

}  // namespace Torvan::Server
