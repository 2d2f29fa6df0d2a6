#pragma once
// Everything the backend stores and decides: identities and their credentials, players and
// their ownership, the wallet ledger and its rules, levels reached, referrals, jackpots,
// message state and analytics events. Each operation is one short transaction on a pooled
// connection of the store (reads in read-only ones), so a balance change and its ledger row
// are written together or not at all, and nothing is held in this process that another
// server on the same database would need to see.
#include <nlohmann/json.hpp>

#include <array>
#include <exception>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "platform/sigv4/SigV4.h"
#include "rules/Result.h"
#include "server/domain/Settings.h"
#include "server/domain/messages/Feedback.h"
#include "server/domain/messages/Messages.h"
#include "server/domain/nft/Nft.h"
#include "server/domain/wallet/Payout.h"
#include "server/domain/wallet/WinProof.h"
#include "server/store/Store.h"

namespace Torvan::Server {

// The result of one operation, before the transport decides how to say it.
struct Outcome {
    enum class Kind { Ok, BadRequest, Forbidden, NotFound, Refused, Failed };
    Kind kind = Kind::Ok;
    std::string error;
    nlohmann::json body;

    static Outcome Success(nlohmann::json body) { return {Kind::Ok, {}, std::move(body)}; }
    static Outcome Fail(Kind kind, std::string error) { return {kind, std::move(error), nullptr}; }
    bool ok() const { return kind == Kind::Ok; }
};

// Why credentials were refused when an identity or an address asks for too many.
inline constexpr const char* kTooManyCredentials = "Too many requests for credentials; try again later";

// The signature of a signed request that changes money: such a request is accepted once, so
// the same bytes sent again while the signature is valid are refused. Recorded in the
// operation's own transaction (a request that changed nothing leaves no record). Empty: a caller
// that signs nothing (the operator's commands, tests of the rules).
struct SignedOnce {
    std::string signature;
    int64_t validUntilMs = 0;
};

class PlayerService {
public:
    PlayerService(const DataPack& data, std::unique_ptr<PayoutProvider> payouts);
    ~PlayerService();
    // `store`: a SQLite file path, "sqlite:FILE", empty (in memory) or "postgresql://...".
    std::string Open(const std::string& store, int poolSize = 16);
    // Where storage errors are logged (replies only say that something failed).
    void SetLog(std::function<void(const std::string&)> log) { _log = std::move(log); }
    Store& Storage() { return *_store; }

    // Cognito. `address` is the client's; each may create a bounded number of identities a minute.
    Outcome CreateIdentity(const std::string& poolId, const std::string& address, int64_t nowMs);
    bool IdentityExists(const std::string& identityId);
    // New credentials for the identity, asked for from `address`; refused with
    // kTooManyCredentials past the rules' credentialsPerHour (per identity, per address), or
    // with why they could not be stored.
    Common::Result<Aws::Credentials> IssueCredentials(const std::string& identityId, const std::string& address,
                                                      int64_t nowMs);
    // The credentials and the identity they were issued to.
    std::optional<std::pair<Aws::Credentials, std::string>> FindCredentials(const std::string& accessKeyId);
    // How many credentials this server holds in memory (at most the rules' credentialCacheSize).
    size_t CachedCredentials();

    // Player operations. `identity` is the verified signer; the first identity that acts for a
    // UID owns it and any other is refused, and an identity owns one UID only.
    Outcome WalletGet(const std::string& uid, const std::string& identity, int64_t nowMs);
    // `proof` may be null (see Rules::requireWinProof). A verified NFT in `nft` adds its bonus.
    Outcome WalletAdd(const std::string& uid, const std::string& identity, double amountToAdd, int64_t nowMs,
                      const WinProof* proof = nullptr, const NftClaim* nft = nullptr, const SignedOnce& once = {});
    Outcome WalletWithdraw(const std::string& uid, const std::string& identity, double amount,
                           const std::string& account, int64_t nowMs, const SignedOnce& once = {});
    Outcome WalletChangeLimit(const std::string& uid, const std::string& identity,
                              const std::string& eventName, double adRevenue, int64_t nowMs,
                              const SignedOnce& once = {});
    Outcome WalletClaimJackpot(const std::string& uid, const std::string& identity, int64_t nowMs,
                               const SignedOnce& once = {});
    // The NFT bonus (Nft.h, PlayerNft.cpp). A new challenge for the wallet's key to sign, in the
    // usual wallet reply as "nftChallenge".
    Outcome NftChallenge(const std::string& uid, const std::string& identity, const NftClaim& claim,
                         const std::string& imageBase, int64_t nowMs);
    // Checks the signature of the open challenge and binds the claim's address to the identity;
    // the usual wallet reply, or why the proof failed (the challenge is used up either way).
    Outcome NftProve(const std::string& uid, const std::string& identity, const NftClaim& claim,
                     const std::string& signatureHex, const std::string& imageBase, int64_t nowMs);
    // The "nft" object of a wallet reply that gives `balance`: null without an address, and
    // null (logged) when the store cannot answer, so a reply that moved money still goes out.
    nlohmann::json NftState(const std::string& uid, const std::string& identity, const NftClaim& claim,
                            const std::string& imageBase, int64_t balance);
    Outcome ReferralGet(const std::string& uid, const std::string& identity, int64_t nowMs);
    Outcome ReferralUse(const std::string& uid, const std::string& identity, const std::string& code,
                        int64_t nowMs, const SignedOnce& once = {});
    Outcome Levels(const std::string& uid, const std::string& identity, int lastLevel, int64_t nowMs);
    Outcome DatabaseId(const std::string& uid, const std::string& identity, int64_t nowMs);
    // imageBase replaces "{base}" in message image addresses (the server's own address).
    Outcome Messages(const std::string& uid, const std::string& identity, const std::string& imageBase,
                     int64_t nowMs);
    Outcome MessageByGuid(const std::string& uid, const std::string& identity, const std::string& guid,
                          const std::string& imageBase, int64_t nowMs);
    Outcome MessageMark(const std::string& uid, const std::string& identity, const std::string& guid,
                        bool clicked, int64_t nowMs);
    Outcome ClaimInstantReward(const std::string& uid, const std::string& identity, const std::string& guid,
                               int64_t nowMs, const SignedOnce& once = {});

    // Operator messages in the store beside the messages file (see Messages.h); defined in
    // Messages.cpp. `uid` empty: for every player. The message must pass the message reader
    // (BadRequest naming the field) and its id must be new to the file and the store, removed
    // messages included (Refused), so the seen, clicked and claimed records of an id belong to
    // one message. The reply says whether the UID has played on this store yet (knownPlayer).
    Outcome AddMessage(nlohmann::json message, const std::string& uid, int64_t nowMs);
    // Every message players get, the file's first: [{guid, source ("file" or "store"), uid (null:
    // every player), type, priority, createdMs, seen, clicked, claimed, message}], the counts in
    // players.
    Outcome ListMessages();
    // One message's records per player: [{uid, seen, clicked, rewardClaimed}].
    Outcome MessageRecords(const std::string& guid);
    // Takes a stored message off every list; its records stay, and a claim of it is refused.
    // NotFound when the store has none; Refused for a message of the file.
    Outcome RemoveMessage(const std::string& guid, int64_t nowMs);
    // Each element an EventData object, sent by `identity` from `address`. An event's UID must
    // be the identity's own (claimed at first contact, as every operation does); an event
    // without one is kept without one. Bounded per identity and address (eventsPerMinute,
    // eventBytesPerMinute): past them the batch is refused.
    Outcome RecordEvents(const nlohmann::json& events, const std::string& identity, const std::string& address,
                         int64_t nowMs);
    // Keeps a checked feedback message (see Feedback.h) for the identity's own UID, bounded per
    // identity and address (feedbackPerHour).
    Outcome RecordFeedback(const FeedbackRow& row, const std::string& address);

    // Consistency figures for tests and the crash check.
    struct Audit {
        int64_t players = 0;
        int64_t mismatched = 0;  // players whose balance differs from their ledger sum
        int64_t ledgerTotal = 0;
        int64_t balanceTotal = 0;
        int64_t partnerAccounts = 0;  // NFT partners' accounts, counted in the figures above
    };
    Audit RunAudit();

    // Settles the pending payouts that are at least payoutRecoveryAfterMs old by asking the
    // provider what became of each (see Payouts.cpp). Run at start and on a timer; stops
    // between two payouts once `keepGoing` (when given) returns false.
    // Payouts an operator released from review are sent in the same pass.
    struct Recovery {
        int64_t checked = 0;
        int64_t paid = 0;      // found paid: marked paid
        int64_t refunded = 0;  // found refused or never made: given back
        int64_t pending = 0;   // still unknown: left for the next pass
        int64_t released = 0;  // released by an operator and sent (counted in paid, refunded or pending too)
    };
    Recovery RecoverPayouts(int64_t nowMs, const std::function<bool()>& keepGoing = {});

    // Payouts held for review, for the operator (`chesspuzzle-server payouts`; Payouts.cpp):
    // [{id, uid, account, amount (to the player), debit, createdMs, status ("held", or
    // "released": waiting for a server's next payout pass), reason, accountIdentities (the
    // identities paid to its account within the day before it)}], oldest first.
    Outcome HeldPayouts();
    // Releases a held payout: the next payout pass of any server on the store sends it. NotFound
    // without such a payout, Refused when it is not held.
    Outcome ReleasePayout(int64_t payoutId, int64_t nowMs);
    // Refuses a held payout: its debit is given back as a refused payout's is.
    Outcome RefusePayout(int64_t payoutId, int64_t nowMs);
    // Forgets what no rule reads any longer: signatures past their validity, rate counts of
    // windows that have ended. Run with the payout pass.
    void Sweep(int64_t nowMs);
    int64_t Balance(const std::string& uid);
    int64_t CountRows(const std::string& table);  // table from a fixed list, else -1

private:
    struct PlayerRow;
    // Records the signature of a request that changes money; the refusal when it was seen.
    std::optional<Outcome> AcceptOnce(SqlSession& s, const SignedOnce& once);
    // Refuses a UID that is another identity's, or a second UID of this identity; creates the
    // player at first contact. Fills `row` with the player's wallet row when given.
    std::optional<Outcome> Claim(SqlSession& s, const std::string& uid, const std::string& identity,
                                 int64_t nowMs, PlayerRow* row = nullptr);
    // Why a payout to `accountKey` is to be held for an operator's review, or empty to pay it
    // (Payouts.cpp): the account is paid by more identities a day than the rules allow, or the
    // identity was one of a burst created from one network.
    std::string HoldReason(SqlSession& s, const std::string& uid, const std::string& identity,
                           const std::string& accountKey, int64_t nowMs);
    // Sends the payouts an operator released, each by the one server that claims it (Payouts.cpp).
    void SendReleasedPayouts(int64_t nowMs, const std::function<bool()>& keepGoing, Recovery& report);
    // Phase three of a withdrawal: records the provider's answer (Payouts.cpp).
    Outcome FinishWithdraw(const PayoutRequest& request, const PayoutResult& result, int64_t nowMs);
    // Marks a pending payout paid, or refunded with its debit given back (refused, not found);
    // a payout that is no longer pending is left as it is. Returns whether it settled it.
    bool SettlePayout(SqlSession& s, int64_t payoutId, const PayoutResult& result, int64_t nowMs);
    void Credit(SqlSession& s, const std::string& uid, int64_t amount, const char* kind,
                const std::string& ref, int64_t nowMs);
    // The levels the player has won with a proof that was credited (each level once).
    int64_t LevelsWon(SqlSession& s, const std::string& uid);
    // When the player redeemed a referral code that waits for their wins and now has won
    // enough levels: qualifies it (the owner is paid at their next "get") and credits the
    // player's own reward. Returns what it credited to the player.
    int64_t PayQualifiedReferral(SqlSession& s, const std::string& uid, int64_t nowMs);
    // What the wallet rules read of a player, in one query.
    struct PlayerRow {
        int64_t balance = 0;
        int64_t nextWinMs = 0;
        int64_t nextJackpotMs = 0;
        int64_t winDay = -1;
        int64_t wonToday = 0;
        int64_t levelReached = 1;
        double adRevenue = 0;  // reported today
    };
    PlayerRow LoadPlayer(SqlSession& s, const std::string& uid, int64_t nowMs);
    nlohmann::json WalletState(SqlSession& s, const std::string& uid, int64_t nowMs);
    nlohmann::json WalletState(SqlSession& s, const std::string& uid, const PlayerRow& player, int64_t nowMs);
    // The wallet state from what was read in the transaction (the player's row and the jackpot
    // feed): built after it, so that no store connection or writer thread waits on it.
    nlohmann::json WalletState(const PlayerRow& player, const SqlRows& feed, int64_t nowMs) const;
    int64_t Winnable(const PlayerRow& player, int64_t nowMs) const;
    std::vector<SqlValue> JackpotFeedValues(const std::string& uid) const;
    MessageLimits Limits() const;
    // The player's statistics as message rules read them (Messages.h): levelReached, levelsWon
    // (wins credited), withdrawals (payouts paid); any other name -1. Valid within `s`.
    MessageStat PlayerStats(SqlSession& s, const std::string& uid);
    // The messages `uid` gets: the file's, then the store's for every player and for it.
    nlohmann::json PlayerMessages(SqlSession& s, const std::string& uid);
    // One of them by id.
    std::optional<nlohmann::json> FindMessage(SqlSession& s, const std::string& uid, const std::string& guid);
    template <typename F>
    Outcome Run(TxKind kind, F&& body);

    const DataPack& _data;
    std::unique_ptr<PayoutProvider> _payouts;
    std::mutex _recovering;  // one recovery pass at a time in this process
    std::unique_ptr<Store> _store;
    std::function<void(const std::string&)> _log;
    std::vector<std::string> _forbiddenLocations;  // the game settings' forbiddenMessageLocations
    // Issued credentials by access key id: every signed request looks one up, so they are
    // answered from memory once seen. They never change once issued, so a cache per process is
    // safe with several servers on one database; a miss reads the store. Sharded so that
    // requests do not meet on one lock.
    struct CredentialShard {
        std::shared_mutex mutex;
        std::unordered_map<std::string, std::pair<Aws::Credentials, std::string>> entries;
    };
    std::array<CredentialShard, 32> _credentials;
    // Remembers issued credentials in the cache, dropping others when the shard is full.
    void Cache(CredentialShard& shard, const std::string& accessKeyId,
               const std::pair<Aws::Credentials, std::string>& entry);
    CredentialShard& ShardFor(const std::string& accessKeyId);
};

// One transaction of the store; a storage fault is logged and answered with a generic text.
template <typename F>
Outcome PlayerService::Run(TxKind kind, F&& body) {
    Outcome outcome;
    try {
        _store->Transact(kind, [&](SqlSession& s) {
            outcome = body(s);
            return outcome.ok();
        });
        return outcome;
    } catch (const std::exception& e) {
        // The details stay in the log: they name tables, statements and files.
        if (_log) _log(std::string("storage error: ") + e.what());
        return Outcome::Fail(Outcome::Kind::Failed, "Internal error");
    }
}

}  // namespace Torvan::Server
