#pragma once
// The players in the store, which every domain of the backend acts on: who owns each UID (the
// first identity that acts for it; an identity holds one UID), each player's wallet row and
// ledger, and the one transaction helper every operation runs in. Each operation is one short
// transaction on a pooled connection of the store (reads in read-only ones), so a balance change
// and its ledger row are written together or not at all, and nothing is held in this process
// that another server on the same database would need to see.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rules/Result.h"
#include "server/domain/Outcome.h"
#include "server/domain/Settings.h"
#include "server/store/Store.h"

namespace Torvan::Server {

class Players {
public:
    explicit Players(const DataPack& data);
    ~Players();
    Players(const Players&) = delete;
    Players& operator=(const Players&) = delete;

    // `store`: a SQLite file path, "sqlite:FILE", empty (in memory) or "postgresql://...".
    Common::Result<> Open(const std::string& store, int poolSize = 16);
    // Where storage errors and the domains' notices are logged (replies only say that
    // something failed).
    void SetLog(std::function<void(const std::string&)> log) { _log = std::move(log); }
    void Log(const std::string& line) const {
        if (_log) _log(line);
    }
    Store& Storage() { return *_store; }
    const DataPack& Data() const { return _data; }

    // One transaction of the store: `body(SqlSession&)` returns the outcome; only a successful
    // one commits. A storage fault is logged and answered with a generic text.
    template <typename F>
    Outcome Run(TxKind kind, F&& body);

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
    // Refuses a UID that is another identity's, or a second UID of this identity; creates the
    // player at first contact. Fills `row` with the player's wallet row when given.
    std::optional<Outcome> Claim(SqlSession& s, const std::string& uid, const std::string& identity,
                                 int64_t nowMs, PlayerRow* row = nullptr);
    // A ledger row and the balance change it makes.
    void Credit(SqlSession& s, const std::string& uid, int64_t amount, const char* kind,
                const std::string& ref, int64_t nowMs);
    PlayerRow LoadPlayer(SqlSession& s, const std::string& uid, int64_t nowMs);
    // What the player may still win today: the day's cap (a base and the reported ad revenue)
    // less what was won.
    int64_t Winnable(const PlayerRow& player, int64_t nowMs) const;
    // The wallet state every wallet reply carries (BaseResponse).
    nlohmann::json WalletState(SqlSession& s, const std::string& uid, int64_t nowMs);
    nlohmann::json WalletState(SqlSession& s, const std::string& uid, const PlayerRow& player, int64_t nowMs);
    // The same from what was read in the transaction (the player's row and the jackpot feed):
    // built after it, so that no store connection or writer thread waits on it.
    nlohmann::json WalletState(const PlayerRow& player, const SqlRows& feed, int64_t nowMs) const;
    // The latest jackpot wins of other players, for the wallet state's feed. It reads nothing a
    // wallet request writes, so "get" and "add" ask for it ahead (SqlSession::Prefetch).
    static const std::string kJackpotFeed;
    std::vector<SqlValue> JackpotFeedValues(const std::string& uid) const;

    // Consistency figures for tests, the crash check and the operator.
    struct Audit {
        int64_t players = 0;
        int64_t mismatched = 0;  // players whose balance differs from their ledger sum
        int64_t ledgerTotal = 0;
        int64_t balanceTotal = 0;
        int64_t partnerAccounts = 0;  // NFT partners' accounts, counted in the figures above
    };
    Audit RunAudit();
    // Forgets what no rule reads any longer: signatures past their validity, rate counts of
    // windows that have ended. Run with the payout pass.
    void Sweep(int64_t nowMs);
    int64_t Balance(const std::string& uid);
    int64_t CountRows(const std::string& table);  // table from a fixed list, else -1

private:
    const DataPack& _data;
    std::unique_ptr<Store> _store;
    std::function<void(const std::string&)> _log;
};

template <typename F>
Outcome Players::Run(TxKind kind, F&& body) {
    Outcome outcome;
    try {
        _store->Transact(kind, [&](SqlSession& s) {
            outcome = body(s);
            return outcome.ok();
        });
        return outcome;
    } catch (const std::exception& e) {
        // The details stay in the log: they name tables, statements and files.
        Log(std::string("storage error: ") + e.what());
        return Outcome::Fail(Outcome::Kind::Failed, "Internal error");
    }
}

}  // namespace Torvan::Server
