#include "server/domain/Players.h"

#include <algorithm>
#include <cmath>

#include "server/domain/Support.h"
#include "server/domain/nft/Nft.h"

namespace Torvan::Server {

using nlohmann::json;

const std::string Players::kJackpotFeed =
    "SELECT j.amount, j.jackpot_name, p.db_id FROM jackpot_wins j JOIN players p ON p.uid=j.uid "
    "WHERE j.uid<>? ORDER BY j.id DESC LIMIT ?";

Players::Players(const DataPack& data) : _data(data) {}

Players::~Players() = default;

Common::Result<> Players::Open(const std::string& store, int poolSize) {
    auto opened = OpenStore(store, poolSize);
    if (!opened) return Common::Fail(opened.Error());
    _store = std::move(*opened);
    return {};
}

std::optional<Outcome> Players::Claim(SqlSession& s, const std::string& uid, const std::string& identity,
                                      int64_t nowMs, PlayerRow* row) {
    // The owner and, in the same query, what the wallet rules read of the player.
    SqlRows owner = s.Exec(
        "SELECT p.identity_id, i.uid, p.balance, p.next_win_ms, p.next_jackpot_ms, p.win_day, p.won_today, "
        "p.level_reached, a.revenue FROM players p LEFT JOIN identities i ON i.identity_id = p.identity_id "
        "LEFT JOIN ad_revenue a ON a.uid = p.uid AND a.day = ? WHERE p.uid=?",
        {nowMs / kDayMs, uid});
    if (!owner.empty()) {
        if (row) {
            row->balance = owner.Int(2);
            row->nextWinMs = owner.Int(3);
            row->nextJackpotMs = owner.Int(4);
            row->winDay = owner.Int(5);
            row->wonToday = owner.Int(6);
            row->levelReached = owner.Int(7);
            row->adRevenue = owner.IsNull(0, 8) ? 0.0 : owner.Double(0, 8);
        }
        if (owner.Text(0) != identity) {
            return Outcome::Fail(Outcome::Kind::Forbidden, "UID " + uid + " belongs to another identity");
        }
        // An identity that held several UIDs before the one-UID rule keeps only its first.
        if (!owner.IsNull(0, 1) && owner.Text(1) != uid) {
            return Outcome::Fail(Outcome::Kind::Forbidden,
                                 "This identity already plays as another UID; an identity holds one UID");
        }
        return std::nullopt;
    }
    if (s.ReadOnly()) throw NeedsWrite{};
    SqlRows bound = s.Exec("SELECT uid FROM identities WHERE identity_id=?", {identity});
    if (bound.empty()) return Outcome::Fail(Outcome::Kind::Forbidden, "Unknown identity");
    if (!bound.IsNull(0, 0) ||
        s.Exec("UPDATE identities SET uid=? WHERE identity_id=? AND uid IS NULL", {uid, identity}).changes !=
            1) {
        return Outcome::Fail(Outcome::Kind::Forbidden,
                             "This identity already plays as another UID; an identity holds one UID");
    }
    std::string code;
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string candidate = RandomToken(attempt < 10 ? 6 : 8, kUpperAlnum);
        if (s.Exec("SELECT 1 FROM players WHERE referral_code=?", {candidate}).empty()) {
            code = candidate;
            break;
        }
    }
    if (code.empty()) throw SqlError("cannot allocate a referral code");
    s.Exec("INSERT INTO players(uid, identity_id, db_id, referral_code, created_ms) VALUES(?,?,?,?,?)",
           {uid, identity, RandomToken(24, kHex), code, nowMs});
    if (row) *row = LoadPlayer(s, uid, nowMs);
    return std::nullopt;
}

void Players::Credit(SqlSession& s, const std::string& uid, int64_t amount, const char* kind,
                     const std::string& ref, int64_t nowMs) {
    int64_t day = nowMs / kDayMs;
    // Neither result is read: an engine may send both with the next statement or the commit.
    s.Queue("INSERT INTO ledger(uid, amount, kind, day, ref, created_ms) VALUES(?,?,?,?,?,?)",
            {uid, amount, std::string(kind), day, ref, nowMs});
    s.Queue("UPDATE players SET balance = balance + ? WHERE uid=?", {amount, uid});
}

Players::PlayerRow Players::LoadPlayer(SqlSession& s, const std::string& uid, int64_t nowMs) {
    SqlRows row = s.Exec(
        "SELECT p.balance, p.next_win_ms, p.next_jackpot_ms, p.win_day, p.won_today, p.level_reached, "
        "a.revenue "
        "FROM players p LEFT JOIN ad_revenue a ON a.uid = p.uid AND a.day = ? WHERE p.uid=?",
        {nowMs / kDayMs, uid});
    if (row.empty()) throw SqlError("player vanished: " + uid);
    PlayerRow player;
    player.balance = row.Int(0);
    player.nextWinMs = row.Int(1);
    player.nextJackpotMs = row.Int(2);
    player.winDay = row.Int(3);
    player.wonToday = row.Int(4);
    player.levelReached = row.Int(5);
    player.adRevenue = row.IsNull(0, 6) ? 0.0 : row.Double(0, 6);
    return player;
}

int64_t Players::Winnable(const PlayerRow& player, int64_t nowMs) const {
    int64_t wonToday = player.winDay == nowMs / kDayMs ? player.wonToday : 0;
    double funded = std::clamp(player.adRevenue, 0.0, _data.rules.maxAdRevenuePerDay);
    int64_t cap =
        _data.rules.dailyCapBase + static_cast<int64_t>(std::floor(funded * _data.rules.adRevenueToAmount));
    return std::max<int64_t>(0, cap - wonToday);
}

json Players::WalletState(SqlSession& s, const std::string& uid, int64_t nowMs) {
    return WalletState(s, uid, LoadPlayer(s, uid, nowMs), nowMs);
}

json Players::WalletState(SqlSession& s, const std::string& uid, const PlayerRow& player, int64_t nowMs) {
    return WalletState(player, s.Exec(kJackpotFeed, JackpotFeedValues(uid)), nowMs);
}

json Players::WalletState(const PlayerRow& player, const SqlRows& wins, int64_t nowMs) const {
    const Rules& rules = _data.rules;
    int64_t balance = player.balance;
    int64_t nextWin = player.nextWinMs;
    int64_t nextJackpot = player.nextJackpotMs;
    int64_t winnable = Winnable(player, nowMs);

    json notifications = json::array();
    for (size_t r = 0; r < wins.size(); ++r) {
        std::string dbId = wins.Text(r, 2);
        notifications.push_back({{"amount", wins.Int(r, 0)},
                                 {"title", "Jackpot!"},
                                 {"body", "{0} won the " + wins.Text(r, 1) + " jackpot!"},
                                 {"playerName", "Player " + dbId.substr(dbId.size() - 4)},
                                 {"jackpotName", wins.Text(r, 1)},
                                 {"Seen", false}});
    }
    // Demo players' wins fill the rest of the feed. One new win every ten minutes, picked from
    // the jackpot's options by their weighting, so the feed changes as a real one would.
    if (!rules.jackpotDemoPlayers.empty() && !rules.jackpotOptions.empty()) {
        int weights = 0;
        for (const auto& option : rules.jackpotOptions) weights += option.weighting;
        const int64_t slot = nowMs / (10 * 60 * 1000);
        for (int64_t k = 0; static_cast<int>(notifications.size()) < rules.jackpotNotificationCount; ++k) {
            const uint64_t mix = static_cast<uint64_t>(slot - k) * 0x9E3779B97F4A7C15ull;
            int pick = static_cast<int>((mix >> 32) % static_cast<uint64_t>(weights));
            size_t index = 0;
            for (; index + 1 < rules.jackpotOptions.size(); ++index) {
                pick -= rules.jackpotOptions[index].weighting;
                if (pick < 0) break;
            }
            const JackpotOption& won = rules.jackpotOptions[index];
            const std::string& name = rules.jackpotDemoPlayers[(mix >> 8) % rules.jackpotDemoPlayers.size()];
            notifications.push_back({{"amount", won.amount},
                                     {"title", "Jackpot!"},
                                     {"body", "{0} won the " + won.name + " jackpot!"},
                                     {"playerName", name},
                                     {"jackpotName", won.name},
                                     {"Seen", false}});
        }
    }
    return json{{"active", rules.walletActive},
                {"currentAmount", static_cast<double>(balance)},
                {"winConfig",
                 {{"winRate", rules.winRate},
                  {"amountPerWin", rules.amountPerWin},
                  {"winnableAmount", winnable},
                  {"canPlayFeature", rules.walletActive && winnable > 0},
                  {"nextWinTime", nextWin}}},
                {"withdrawMin", rules.withdrawMin},
                {"nextWin_jackpotWheel", -1},
                {"nextWinTime_jackpotWheel", nextJackpot},
                {"serverTime", nowMs},
                {"jackpotNotifications", notifications},
                {"zebedeeSupported", rules.zebedeeSupported},
                {"nft", nullptr}};
}

std::vector<SqlValue> Players::JackpotFeedValues(const std::string& uid) const {
    return {uid, int64_t{_data.rules.jackpotNotificationCount}};
}

Players::Audit Players::RunAudit() {
    Audit audit;
    Outcome outcome = Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        SqlRows players = s.Exec("SELECT COUNT(*), COALESCE(SUM(balance),0) FROM players");
        audit.players = players.Int(0);
        audit.balanceTotal = players.Int(1);
        audit.ledgerTotal = s.Exec("SELECT COALESCE(SUM(amount),0) FROM ledger").Int();
        audit.mismatched = s.Exec(
                                "SELECT COUNT(*) FROM players p WHERE p.balance <> "
                                "(SELECT COALESCE(SUM(amount),0) FROM ledger l WHERE l.uid=p.uid)")
                               .Int();
        const NftPartnerAudit partners = AuditPartnerAccounts(s);
        audit.partnerAccounts = partners.accounts;
        audit.mismatched += partners.mismatched;
        audit.ledgerTotal += partners.ledgerTotal;
        audit.balanceTotal += partners.balanceTotal;
        return Outcome::Success(nullptr);
    });
    if (!outcome.ok()) audit.mismatched = -1;
    return audit;
}

void Players::Sweep(int64_t nowMs) {
    Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        s.Exec("DELETE FROM seen_signatures WHERE expires_ms < ?", {nowMs});
        // The longest window counted is a day.
        s.Exec("DELETE FROM rate_counts WHERE window_start < ?", {nowMs - 2 * kDayMs});
        return Outcome::Success(nullptr);
    });
}

int64_t Players::Balance(const std::string& uid) {
    int64_t balance = 0;
    Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        SqlRows row = s.Exec("SELECT balance FROM players WHERE uid=?", {uid});
        balance = row.empty() ? 0 : row.Int();
        return Outcome::Success(nullptr);
    });
    return balance;
}

int64_t Players::CountRows(const std::string& table) {
    static const char* kTables[] = {"identities",     "credentials",       "players",
                                    "ledger",         "ad_revenue",        "payouts",
                                    "referral_uses",  "jackpot_wins",      "message_state",
                                    "events",         "win_proofs",        "rate_counts",
                                    "feedback",       "operator_messages", "nft_addresses",
                                    "nft_challenges", "partner_ledger",    "seen_signatures"};
    for (const char* known : kTables) {
        if (table == known) {
            int64_t count = -1;
            Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
                count = s.Exec(std::string("SELECT COUNT(*) FROM ") + known).Int();
                return Outcome::Success(nullptr);
            });
            return count;
        }
    }
    return -1;
}

}  // namespace Torvan::Server
