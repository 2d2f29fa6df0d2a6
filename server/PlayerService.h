#pragma once
// Everything the backend stores and decides: identities and their credentials, players and
// their ownership, the wallet ledger and its rules, levels reached, referrals, jackpots,
// message state and analytics events. One SQLite connection in WAL mode; every operation
// runs under one lock in one transaction, so a balance change and its ledger row are
// written together or not at all.
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/sigv4/SigV4.h"
#include "server/Payout.h"
#include "server/Settings.h"
#include "server/Sqlite.h"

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

class PlayerService {
public:
    PlayerService(const DataPack& data, std::unique_ptr<PayoutProvider> payouts);
    ~PlayerService();
    std::string Open(const std::string& databasePath);

    // Cognito
    std::string CreateIdentity(const std::string& poolId, int64_t nowMs);
    bool IdentityExists(const std::string& identityId);
    Aws::Credentials IssueCredentials(const std::string& identityId, int64_t nowMs);
    // The credentials and the identity they were issued to.
    std::optional<std::pair<Aws::Credentials, std::string>> FindCredentials(const std::string& accessKeyId);

    // Player operations. `identity` is the verified signer; the first identity that acts for a
    // UID owns it and any other is refused.
    Outcome WalletGet(const std::string& uid, const std::string& identity, int64_t nowMs);
    Outcome WalletAdd(const std::string& uid, const std::string& identity, double amountToAdd, int64_t nowMs);
    Outcome WalletWithdraw(const std::string& uid, const std::string& identity, double amount,
                           const std::string& account, int64_t nowMs);
    Outcome WalletChangeLimit(const std::string& uid, const std::string& identity,
                              const std::string& eventName, double adRevenue, int64_t nowMs);
    Outcome WalletClaimJackpot(const std::string& uid, const std::string& identity, int64_t nowMs);
    Outcome ReferralGet(const std::string& uid, const std::string& identity, int64_t nowMs);
    Outcome ReferralUse(const std::string& uid, const std::string& identity, const std::string& code,
                        int64_t nowMs);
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
                               int64_t nowMs);
    // Each element an EventData object. Events do not claim a UID, but one owned by another
    // identity is refused.
    Outcome RecordEvents(const nlohmann::json& events, const std::string& identity, int64_t nowMs);

    // Consistency figures for tests and the crash check.
    struct Audit {
        int64_t players = 0;
        int64_t mismatched = 0;  // players whose balance differs from their ledger sum
        int64_t ledgerTotal = 0;
        int64_t balanceTotal = 0;
    };
    Audit RunAudit();
    int64_t Balance(const std::string& uid);
    int64_t CountRows(const std::string& table);  // table from a fixed list, else -1

private:
    std::optional<Outcome> Claim(const std::string& uid, const std::string& identity, int64_t nowMs);
    void Credit(const std::string& uid, int64_t amount, const char* kind, const std::string& ref,
                int64_t nowMs);
    nlohmann::json WalletState(const std::string& uid, int64_t nowMs);
    int64_t Winnable(const std::string& uid, int64_t nowMs);
    std::string RandomToken(size_t bytes, const char* alphabet);
    const nlohmann::json* FindMessage(const std::string& guid) const;
    template <typename F>
    Outcome Run(F&& body);

    const DataPack& _data;
    std::unique_ptr<PayoutProvider> _payouts;
    std::mutex _mutex;
    Sqlite _db;
    // Issued credentials by access key id: every signed request looks one up, so they are
    // answered from memory without taking the database lock. Filled at issue and on a miss.
    std::shared_mutex _credentialsMutex;
    std::unordered_map<std::string, std::pair<Aws::Credentials, std::string>> _credentials;
    std::mt19937_64 _random;
    // Checkpoints the write-ahead log on a connection of its own, so the file syncs they
    // need never happen while a request holds the database lock.
    void CheckpointLoop(std::string path);
    std::thread _checkpointer;
    std::mutex _checkpointMutex;
    std::condition_variable _checkpointWake;
    bool _stopping = false;
};

}  // namespace Torvan::Server
