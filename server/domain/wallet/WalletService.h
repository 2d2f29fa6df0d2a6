#pragma once
// The wallet: wins credited by the rules (and proven by their games), the day's cap and the ad
// revenue that raises it, jackpots, referral codes and their rewards, the levels reached, and
// withdrawals: paid in three phases through the payout provider, held for review when they look
// like a farm's, and settled by the recovery pass when their outcome is unknown (Payouts.cpp).
// Money is for play: a withdrawal pays only once the player has won the levels the rules ask
// for, and referral rewards wait for the referred player's wins.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "server/domain/Players.h"
#include "server/domain/identity/SignedOnce.h"
#include "server/domain/nft/Nft.h"
#include "server/domain/wallet/Payout.h"
#include "server/domain/wallet/WinProof.h"

namespace Torvan::Server {

class WalletService {
public:
    // `payouts` empty: the built-in recording provider.
    WalletService(Players& players, std::unique_ptr<PayoutProvider> payouts);

    // Player operations. `identity` is the verified signer (Players::Claim); `once` the
    // request's signature, for those that change money.
    Outcome Get(const std::string& uid, const std::string& identity, int64_t nowMs);
    // `proof` may be null (see Rules::requireWinProof). A verified NFT in `nft` adds its bonus.
    Outcome Add(const std::string& uid, const std::string& identity, double amountToAdd, int64_t nowMs,
                const WinProof* proof = nullptr, const NftClaim* nft = nullptr, const SignedOnce& once = {});
    Outcome Withdraw(const std::string& uid, const std::string& identity, double amount,
                     const std::string& account, int64_t nowMs, const SignedOnce& once = {});
    Outcome ChangeLimit(const std::string& uid, const std::string& identity, const std::string& eventName,
                        double adRevenue, int64_t nowMs, const SignedOnce& once = {});
    Outcome ClaimJackpot(const std::string& uid, const std::string& identity, int64_t nowMs,
                         const SignedOnce& once = {});
    Outcome ReferralGet(const std::string& uid, const std::string& identity, int64_t nowMs);
    Outcome ReferralUse(const std::string& uid, const std::string& identity, const std::string& code,
                        int64_t nowMs, const SignedOnce& once = {});
    // The level list and the level reached ("Chess-Core").
    Outcome Levels(const std::string& uid, const std::string& identity, int lastLevel, int64_t nowMs);

    // Settles the pending payouts that are at least payoutRecoveryAfterMs old by asking the
    // provider what became of each (see Payouts.cpp). Run at start and on a timer; stops
    // between two payouts once `keepGoing` (when given) returns false. Payouts an operator
    // released from review are sent in the same pass.
    struct Recovery {
        int64_t checked = 0;
        int64_t paid = 0;      // found paid: marked paid
        int64_t refunded = 0;  // found refused or never made: given back
        int64_t pending = 0;   // still unknown: left for the next pass
        int64_t released = 0;  // released by an operator and sent (counted in paid, refunded or pending too)
    };
    Recovery RecoverPayouts(int64_t nowMs, const std::function<bool()>& keepGoing = {});

    // Payouts held for review, for the operator (`chesspuzzle-server payouts`):
    // [{id, uid, account, amount (to the player), debit, createdMs, status ("held", or
    // "released": waiting for a server's next payout pass), reason, accountIdentities (the
    // identities paid to its account within the day before it)}], oldest first.
    Outcome HeldPayouts();
    // Releases a held payout: the next payout pass of any server on the store sends it. NotFound
    // without such a payout, Refused when it is not held.
    Outcome ReleasePayout(int64_t payoutId, int64_t nowMs);
    // Refuses a held payout: its debit is given back as a refused payout's is.
    Outcome RefusePayout(int64_t payoutId, int64_t nowMs);

private:
    using PlayerRow = Players::PlayerRow;
    // The levels the player has won with a proof that was credited (each level once).
    int64_t LevelsWon(SqlSession& s, const std::string& uid);
    // When the player redeemed a referral code that waits for their wins and now has won
    // enough levels: qualifies it (the owner is paid at their next "get") and credits the
    // player's own reward. Returns what it credited to the player.
    int64_t PayQualifiedReferral(SqlSession& s, const std::string& uid, int64_t nowMs);
    // Why a payout to `accountKey` is to be held for an operator's review, or empty to pay it:
    // the account is paid by more identities a day than the rules allow, or the identity was
    // one of a burst created from one network (both named when both hold).
    std::string HoldReason(SqlSession& s, const std::string& uid, const std::string& identity,
                           const std::string& accountKey, int64_t nowMs);
    // Sends the payouts an operator released, each by the one server that claims it.
    void SendReleasedPayouts(int64_t nowMs, const std::function<bool()>& keepGoing, Recovery& report);
    // Phase three of a withdrawal: records the provider's answer.
    Outcome FinishWithdraw(const PayoutRequest& request, const PayoutResult& result, int64_t nowMs);
    // Marks a pending payout paid, or refunded with its debit given back (refused, not found);
    // a payout that is no longer pending is left as it is. Returns whether it settled it.
    bool SettlePayout(SqlSession& s, int64_t payoutId, const PayoutResult& result, int64_t nowMs);

    Players& _players;
    std::unique_ptr<PayoutProvider> _payouts;
    std::mutex _recovering;  // one recovery pass at a time in this process
};

}  // namespace Torvan::Server
