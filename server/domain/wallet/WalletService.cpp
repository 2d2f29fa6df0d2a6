#include "server/domain/wallet/WalletService.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "server/domain/Support.h"
#include "rules/PayoutAccount.h"

namespace Torvan::Server {
namespace {

using nlohmann::json;

// How far a chain of referrals is followed when looking for a circle.
constexpr int kReferralChainDepth = 64;

}  // namespace

WalletService::WalletService(Players& players, std::unique_ptr<PayoutProvider> payouts)
    : _players(players), _payouts(std::move(payouts)) {
    if (!_payouts) _payouts = std::make_unique<RecordingPayoutProvider>();
}

Outcome WalletService::Get(const std::string& uid, const std::string& identity, int64_t nowMs) {
    PlayerRow player;
    SqlRows feed;
    Outcome outcome = _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        s.Prefetch(Players::kJackpotFeed, _players.JackpotFeedValues(uid));
        if (auto refused = _players.Claim(s, uid, identity, nowMs, &player)) return *refused;
        feed = s.Exec(Players::kJackpotFeed, _players.JackpotFeedValues(uid));
        return Outcome::Success(nullptr);
    });
    if (!outcome.ok()) return outcome;
    return Outcome::Success(_players.WalletState(player, feed, nowMs));
}

Outcome WalletService::Add(const std::string& uid, const std::string& identity, double amountToAdd,
                           int64_t nowMs, const WinProof* proof, const NftClaim* nft,
                           const SignedOnce& once) {
    const Rules& rules = _players.Data().rules;
    int packSize = static_cast<int>(_players.Data().levels.size());
    if (!proof && rules.requireWinProof) {
        return Outcome::Fail(Outcome::Kind::BadRequest, "Missing required field: winProof");
    }
    std::string digest;
    if (proof) {
        if (proof->level < 1 || proof->level > packSize) {
            return Outcome::Fail(Outcome::Kind::BadRequest, "winProof.level is not a level of the pack");
        }
        const Level& level = _players.Data().levels[static_cast<size_t>(proof->level - 1)];
        if (std::string why = CheckWinProof(level.fen, level.moveLimit, proof->moves); !why.empty()) {
            return Outcome::Fail(Outcome::Kind::BadRequest, "winProof refused: " + why);
        }
        digest = WinProofDigest(uid, *proof);
    }
    PlayerRow player;
    SqlRows feed;
    Outcome outcome = _players.Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
        s.Prefetch(Players::kJackpotFeed, _players.JackpotFeedValues(uid));
        player = {};
        if (auto refused = _players.Claim(s, uid, identity, nowMs, &player)) return *refused;
        if (auto replayed = AcceptOnce(s, once)) return *replayed;
        if (!rules.walletActive) return Refused("The wallet is not active");
        if (proof) {
            // While proofs are optional the level the client reports is believed (see Levels), so
            // is the level of its proof: a credit lost on the way must not leave the next level
            // unpaid. Once proofs are required, only proven wins open levels.
            if (rules.requireWinProof && proof->level > player.levelReached) {
                return Outcome::Fail(Outcome::Kind::BadRequest, "winProof.level is not unlocked yet");
            }
            SqlRows seen = s.Exec("SELECT credited FROM win_proofs WHERE digest=?", {digest});
            if (!seen.empty() && seen.Int() != 0) {
                return Outcome::Fail(Outcome::Kind::BadRequest,
                                     "winProof refused: this game was already credited");
            }
            // A proven win opens the next level, paid or not.
            s.Exec("UPDATE players SET level_reached = ? WHERE uid=? AND level_reached < ?",
                   {int64_t{std::min(proof->level + 1, packSize)}, uid,
                    int64_t{std::min(proof->level + 1, packSize)}});
        }
        // Never more than the rules give, never more than asked, never past the day's cap. The
        // ask is compared before it is converted, as a huge one has no integer value.
        int64_t credit = amountToAdd >= static_cast<double>(rules.amountPerWin)
                             ? rules.amountPerWin
                             : static_cast<int64_t>(std::floor(amountToAdd));
        credit = std::min(credit, _players.Winnable(player, nowMs));
        const bool paid = nowMs >= player.nextWinMs && credit > 0;
        if (proof) {
            // A proof is used up only by the credit it earns: one sent inside the cooldown or
            // over the day's cap is kept, and credited when it comes again.
            s.Exec(
                "INSERT INTO win_proofs(digest, uid, level, created_ms, credited) VALUES(?,?,?,?,?) "
                "ON CONFLICT(digest) DO UPDATE SET credited = excluded.credited",
                {digest, uid, int64_t{proof->level}, nowMs, int64_t{paid ? 1 : 0}});
        }
        if (paid) {
            int64_t day = nowMs / kDayMs;
            // The ledger row, then the balance, the day's total of wins (kept beside the balance
            // so that the cap check reads one row) and the cooldown in one statement.
            s.Queue("INSERT INTO ledger(uid, amount, kind, day, ref, created_ms) VALUES(?,?,?,?,?,?)",
                    {uid, credit, std::string("win"), day, digest, nowMs});
            s.Queue(
                "UPDATE players SET balance = balance + ?, won_today = CASE WHEN win_day=? THEN won_today + "
                "? "
                "ELSE CAST(? AS BIGINT) END, win_day=?, next_win_ms=? WHERE uid=?",
                {credit, day, credit, credit, day, nowMs + rules.winCooldownMs, uid});
            player.balance += credit;
            player.wonToday = player.winDay == day ? player.wonToday + credit : credit;
            player.winDay = day;
            player.nextWinMs = nowMs + rules.winCooldownMs;
            // The day's cap counts the base amount; a verified NFT's bonus comes on top of it.
            if (nft)
                player.balance += CreditNftBonus(s, _players.Data().nfts, uid, identity, *nft, credit, nowMs);
            // A credited proven win may be the one that qualifies a referral this player redeemed.
            if (proof) player.balance += PayQualifiedReferral(s, uid, nowMs);
        }
        // A win that is early or over the cap is answered with the unchanged state, whose
        // winConfig tells the client when the next paid win is possible.
        feed = s.Exec(Players::kJackpotFeed, _players.JackpotFeedValues(uid));
        return Outcome::Success(nullptr);
    });
    if (!outcome.ok()) return outcome;
    return Outcome::Success(_players.WalletState(player, feed, nowMs));
}

Outcome WalletService::Withdraw(const std::string& uid, const std::string& identity, double amount,
                                const std::string& account, int64_t nowMs, const SignedOnce& once) {
    const Rules& rules = _players.Data().rules;
    // The amount is the balance the player was shown: it is paid when the balance covers it
    // (a shown balance that lags behind is no reason to refuse), up to the day's limit.
    // Three phases, none of them holding a lock across the provider call: (1) the debit and a
    // pending payout row with its idempotency key, committed together; (2) the provider is paid
    // under that key outside any transaction (a transaction may run twice, a payment must not);
    // (3) the answer is recorded: paid, or refunded on a definite refusal. An unknown answer
    // leaves the payout pending for the recovery pass (Payouts.cpp), which asks the provider.
    PayoutRequest request;
    const std::string key = "po_" + RandomToken(26, kKeyAlphabet);
    const std::string accountKey = PayoutAccountKey(account);
    std::string held;
    Outcome debited = _players.Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
        held.clear();
        if (auto refused = _players.Claim(s, uid, identity, nowMs)) return *refused;
        if (auto replayed = AcceptOnce(s, once)) return *replayed;
        if (!rules.walletActive) return Refused("The wallet is not active");
        if (!std::isfinite(amount) || amount < 1) return Refused("amount must be at least 1");
        const int64_t asked = static_cast<int64_t>(std::floor(amount));
        // The account rule the game checks the text with; the kind routes the payment.
        const auto kind = Common::PayoutAccountKindOf(account, rules.zebedeeSupported);
        if (!kind) return Refused(kind.Error());
        const bool gamertag = *kind == Common::PayoutAccountKind::Gamertag;
        int64_t balance = _players.LoadPlayer(s, uid, nowMs).balance;
        if (asked > balance) {
            return Refused("The amount is more than the balance of " + std::to_string(balance));
        }
        if (asked < rules.withdrawMin) {
            return Refused("The balance is below the withdrawal minimum of " +
                           std::to_string(rules.withdrawMin));
        }
        // Money is for play: nothing is paid out, bonuses included, before the player has won
        // the levels the rules ask for.
        if (rules.levelsToCashOut > 0) {
            const int64_t missing = rules.levelsToCashOut - LevelsWon(s, uid);
            if (missing > 0) {
                return Refused("Win " + std::to_string(missing) + " more level" + (missing == 1 ? "" : "s") +
                               " to cash out");
            }
        }
        int64_t pay = asked;
        if (rules.withdrawDailyLimit > 0) {
            // Everything debited today or being paid, NFT partners' shares included; refunded
            // payouts not counted.
            const int64_t dayStart = nowMs / kDayMs * kDayMs;
            int64_t paidToday =
                s.Exec(
                     "SELECT COALESCE(SUM(COALESCE(debit, amount)), 0) FROM payouts WHERE uid=? AND "
                     "created_ms>=? AND status <> 'refunded'",
                     {uid, dayStart})
                    .Int();
            pay = std::min(pay, std::max<int64_t>(0, rules.withdrawDailyLimit - paidToday));
            // What the limit leaves must still reach the minimum: no payouts of a few units.
            if (pay <= 0 || pay < rules.withdrawMin)
                return Refused("Daily withdrawal limit reached, come back tomorrow to withdraw more");
        }
        // NFT partners' shares of what their tokens earned go to their accounts; the player is
        // paid the rest.
        const NftSplit split = PlanNftSplit(s, _players.Data().nfts, uid, pay, balance);
        // A payout that looks like a farm's (one account for many identities, an identity of a
        // burst) is debited and held for an operator instead of sent.
        held = HoldReason(s, uid, identity, accountKey, nowMs);
        int64_t payoutId =
            s.Exec(
                 "INSERT INTO payouts(uid, account, zebedee, amount, provider, created_ms, status, "
                 "idempotency_key, debit, account_key, hold_reason, sent_ms) VALUES(?,?,?,?,?,?,?,?,?,?,?,?) "
                 "RETURNING id",
                 {uid, account, int64_t{gamertag ? 1 : 0}, pay - split.partner,
                  _payouts->Name(), nowMs, std::string(held.empty() ? "pending" : "held"), key, pay,
                  accountKey, held.empty() ? SqlValue(nullptr) : SqlValue(held),
                  held.empty() ? SqlValue(nowMs) : SqlValue(nullptr)})
                .Int();
        _players.Credit(s, uid, -pay, "withdraw", std::to_string(payoutId), nowMs);
        BookNftSplit(s, split, uid, std::to_string(payoutId), nowMs);
        request = PayoutRequest{payoutId, key, uid, account, gamertag, pay - split.partner};
        return Outcome::Success(nullptr);
    });
    if (!debited.ok()) return debited;
    if (!held.empty()) {
        _players.Log("payout " + std::to_string(request.payoutId) + " of " + uid +
                     " held for review: " + held);
        return Outcome::Fail(Outcome::Kind::Refused, kHeldPayoutText);
    }
    PayoutResult result = _payouts->Pay(request);
    return FinishWithdraw(request, result, nowMs);
}

Outcome WalletService::ChangeLimit(const std::string& uid, const std::string& identity,
                                   const std::string& eventName, double adRevenue, int64_t nowMs,
                                   const SignedOnce& once) {
    (void)eventName;
    // A client reports its own revenue, so one report, and one day of reports, fund at most a
    // configured amount. A UID is one identity's only UID, so this holds per identity too.
    double funded = std::clamp(adRevenue, 0.0, _players.Data().rules.maxAdRevenuePerEvent);
    double dayMax = _players.Data().rules.maxAdRevenuePerDay;
    return _players.Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        if (auto refused = _players.Claim(s, uid, identity, nowMs)) return *refused;
        if (auto replayed = AcceptOnce(s, once)) return *replayed;
        s.Exec(
            "INSERT INTO ad_revenue(uid, day, revenue) VALUES(?,?,?) ON CONFLICT(uid, day) DO UPDATE SET "
            "revenue = CASE WHEN ad_revenue.revenue + excluded.revenue > ? THEN ? ELSE ad_revenue.revenue + "
            "excluded.revenue END",
            {uid, nowMs / kDayMs, std::min(funded, dayMax), dayMax, dayMax});
        return Outcome::Success(_players.WalletState(s, uid, nowMs));
    });
}

Outcome WalletService::ClaimJackpot(const std::string& uid, const std::string& identity, int64_t nowMs,
                                    const SignedOnce& once) {
    const Rules& rules = _players.Data().rules;
    return _players.Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
        if (auto refused = _players.Claim(s, uid, identity, nowMs)) return *refused;
        if (auto replayed = AcceptOnce(s, once)) return *replayed;
        if (!rules.walletActive) return Refused("The wallet is not active");
        if (rules.jackpotOptions.empty()) return Refused("No jackpot is configured");
        if (nowMs < _players.LoadPlayer(s, uid, nowMs).nextJackpotMs) {
            return Refused("The jackpot is not ready yet");
        }
        double total = 0;
        for (const auto& option : rules.jackpotOptions) total += option.weighting;
        double pick = RandomUnit() * total;
        size_t index = 0;
        for (; index + 1 < rules.jackpotOptions.size(); ++index) {
            pick -= rules.jackpotOptions[index].weighting;
            if (pick < 0) break;
        }
        const JackpotOption& won = rules.jackpotOptions[index];
        _players.Credit(s, uid, won.amount, "jackpot", won.name, nowMs);
        s.Exec("INSERT INTO jackpot_wins(uid, jackpot_name, amount, created_ms) VALUES(?,?,?,?)",
               {uid, won.name, int64_t{won.amount}, nowMs});
        s.Exec("UPDATE players SET next_jackpot_ms=? WHERE uid=?", {nowMs + rules.jackpotCooldownMs, uid});
        json state = _players.WalletState(s, uid, nowMs);
        state["nextWin_jackpotWheel"] = static_cast<int>(index);
        return Outcome::Success(std::move(state));
    });
}

int64_t WalletService::LevelsWon(SqlSession& s, const std::string& uid) {
    return s.Exec("SELECT COUNT(DISTINCT level) FROM win_proofs WHERE uid=? AND credited=1", {uid}).Int();
}

int64_t WalletService::PayQualifiedReferral(SqlSession& s, const std::string& uid, int64_t nowMs) {
    SqlRows held = s.Exec(
        "SELECT user_reward, user_paid, code FROM referral_uses WHERE user_uid=? AND qualified=0", {uid});
    if (held.empty() || LevelsWon(s, uid) < _players.Data().rules.referralLevelsToReward) return 0;
    // Both sides now: this player's reward at once, the code's owner's at their next "get".
    s.Exec("UPDATE referral_uses SET qualified=1, user_paid=1 WHERE user_uid=?", {uid});
    const int64_t reward = held.Int(0, 1) == 0 ? held.Int(0, 0) : 0;
    if (reward > 0) _players.Credit(s, uid, reward, "referralUser", held.Text(0, 2), nowMs);
    return reward;
}

Outcome WalletService::ReferralGet(const std::string& uid, const std::string& identity, int64_t nowMs) {
    return _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        if (auto refused = _players.Claim(s, uid, identity, nowMs)) return *refused;
        // Only the uses whose referred player has won the levels the rules ask for are paid.
        SqlRows pending = s.Exec(
            "SELECT COALESCE(SUM(owner_reward),0), COUNT(*) FROM referral_uses WHERE owner_uid=? AND "
            "owner_paid=0 AND qualified=1",
            {uid});
        int64_t reward = pending.Int(0);
        int64_t count = pending.Int(1);
        if (count > 0) {
            if (s.ReadOnly()) throw NeedsWrite{};
            s.Exec("UPDATE referral_uses SET owner_paid=1 WHERE owner_uid=? AND owner_paid=0 AND qualified=1",
                   {uid});
            if (reward > 0) _players.Credit(s, uid, reward, "referralOwner", std::to_string(count), nowMs);
        }
        std::string code = s.Exec("SELECT referral_code FROM players WHERE uid=?", {uid}).Text();
        json state = _players.WalletState(s, uid, nowMs);
        state["code"] = code;
        state["context"] = _players.Data().rules.referralContext;
        state["referralReward"] = reward;
        state["newReferralCount"] = count;
        return Outcome::Success(std::move(state));
    });
}

Outcome WalletService::ReferralUse(const std::string& uid, const std::string& identity,
                                   const std::string& rawCode, int64_t nowMs, const SignedOnce& once) {
    std::string code;
    for (char c : rawCode) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return _players.Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
        if (auto refused = _players.Claim(s, uid, identity, nowMs)) return *refused;
        if (auto replayed = AcceptOnce(s, once)) return *replayed;
        SqlRows owner = s.Exec("SELECT uid, identity_id FROM players WHERE referral_code=?", {code});
        if (owner.empty()) return Refused("Referral code not found");
        std::string ownerUid = owner.Text(0);
        if (ownerUid == uid || owner.Text(1) == identity)
            return Refused("You cannot use your own referral code");
        if (!s.Exec("SELECT 1 FROM referral_uses WHERE user_uid=?", {uid}).empty()) {
            return Refused("A referral code has already been used on this account");
        }
        // Follow who referred the owner, and who referred them: a chain back to this player
        // would be a circle of players paying each other.
        std::string link = ownerUid;
        for (int depth = 0; depth < kReferralChainDepth; ++depth) {
            SqlRows up = s.Exec("SELECT owner_uid FROM referral_uses WHERE user_uid=?", {link});
            if (up.empty()) break;
            link = up.Text();
            if (link == uid) return Refused("Referral codes cannot be used in a circle");
        }
        const Rules& rules = _players.Data().rules;
        // A code redeemed by a player who has not played pays nobody yet: both rewards wait for
        // the levels this player wins (PayQualifiedReferral).
        const bool qualified = LevelsWon(s, uid) >= rules.referralLevelsToReward;
        const int64_t reward = qualified ? std::max(0, rules.referralRewardUser) : 0;
        s.Exec(
            "INSERT INTO referral_uses(user_uid, owner_uid, code, owner_reward, created_ms, user_reward, "
            "user_paid, qualified) VALUES(?,?,?,?,?,?,?,?)",
            {uid, ownerUid, code, int64_t{rules.referralRewardOwner}, nowMs,
             int64_t{rules.referralRewardUser}, int64_t{qualified ? 1 : 0}, int64_t{qualified ? 1 : 0}});
        if (reward > 0) _players.Credit(s, uid, reward, "referralUser", code, nowMs);
        std::string own = s.Exec("SELECT referral_code FROM players WHERE uid=?", {uid}).Text();
        json state = _players.WalletState(s, uid, nowMs);
        state["code"] = own;
        state["context"] = rules.referralContext;
        state["referralReward"] = reward;
        state["newReferralCount"] = 0;
        return Outcome::Success(std::move(state));
    });
}

Outcome WalletService::Levels(const std::string& uid, const std::string& identity, int lastLevel,
                              int64_t nowMs) {
    return _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        if (auto refused = _players.Claim(s, uid, identity, nowMs)) return *refused;
        int64_t stored = s.Exec("SELECT level_reached FROM players WHERE uid=?", {uid}).Int();
        int packSize = static_cast<int>(_players.Data().levels.size());
        int reached = std::clamp(static_cast<int>(std::min<int64_t>(stored, packSize)), 1, packSize);
        // Until the client proves its wins, the level it reports is believed, as before; once
        // proofs are required only they open levels.
        if (!_players.Data().rules.requireWinProof && lastLevel > reached) {
            if (s.ReadOnly()) throw NeedsWrite{};
            reached = std::clamp(lastLevel, 1, packSize);
            s.Exec("UPDATE players SET level_reached=? WHERE uid=?", {int64_t{reached}, uid});
        }
        json levels = json::array();
        for (const Level& level : _players.Data().levels)
            levels.push_back({{"Fen", level.fen}, {"MoveLimit", level.moveLimit}});
        return Outcome::Success({{"levels", std::move(levels)}, {"levelReached", reached}});
    });
}

}  // namespace Torvan::Server
