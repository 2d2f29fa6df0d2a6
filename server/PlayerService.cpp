/*
 * Keeps players' wallets, referrals, levels, messages and temporary credentials in one SQLite
 * database and answers requests about them. A player request goes through Run, which holds _mutex
 * and a transaction around a body; the body calls Claim to tie the UID to the caller's identity,
 * then checks, writes and builds its reply, for the wallet with WalletState. RecordEvents alone
 * checks the owner without creating a player. Claim, Credit, Winnable and WalletState neither lock
 * nor open a transaction, so they count on Run for both. Balances change in Credit alone, which
 * writes the ledger too. Open must succeed before requests are served.
 */
#include "server/PlayerService.h"

#include <openssl/rand.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Torvan::Server {
namespace {

using nlohmann::json;

// Dividing a time by this gives the day number that caps and revenue are kept under: 86,399,999 ms
// is still day 0, 86,400,000 is day 1.
constexpr int64_t kDayMs = 24 * 3600 * 1000;
constexpr const char* kHex = "0123456789abcdef";
// 32 characters, as in kKeyAlphabet; kHex has 16 and kSecretAlphabet 64. These lengths divide 256,
// which RandomToken needs to pick evenly.
constexpr const char* kUpperAlnum = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no 0/O, 1/I
constexpr const char* kKeyAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr const char* kSecretAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Runs at each Open, so every statement must tolerate existing tables. The keys carry rules:
// user_uid as primary key allows one referral use per player, and (uid, day) and (uid, guid) are
// the conflict targets of the upserts below. win_day starts at -1, which matches no real day. A
// column added to an existing table also needs an entry in kAdded.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS identities(
  identity_id TEXT PRIMARY KEY, pool_id TEXT NOT NULL, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS credentials(
  access_key_id TEXT PRIMARY KEY, secret_key TEXT NOT NULL, session_token TEXT NOT NULL,
  identity_id TEXT NOT NULL, expiration_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS players(
  uid TEXT PRIMARY KEY, identity_id TEXT NOT NULL, db_id TEXT NOT NULL UNIQUE,
  referral_code TEXT NOT NULL UNIQUE, level_reached INTEGER NOT NULL DEFAULT 1,
  next_win_ms INTEGER NOT NULL DEFAULT 0, next_jackpot_ms INTEGER NOT NULL DEFAULT 0,
  balance INTEGER NOT NULL DEFAULT 0, win_day INTEGER NOT NULL DEFAULT -1,
  won_today INTEGER NOT NULL DEFAULT 0, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS ledger(
  id INTEGER PRIMARY KEY, uid TEXT NOT NULL, amount INTEGER NOT NULL,
  kind TEXT NOT NULL, day INTEGER NOT NULL, ref TEXT, created_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS ledger_uid ON ledger(uid);
CREATE TABLE IF NOT EXISTS ad_revenue(
  uid TEXT NOT NULL, day INTEGER NOT NULL, revenue REAL NOT NULL, PRIMARY KEY(uid, day));
CREATE TABLE IF NOT EXISTS payouts(
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, account TEXT NOT NULL,
  zebedee INTEGER NOT NULL, amount INTEGER NOT NULL, provider TEXT NOT NULL,
  provider_ref TEXT, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS referral_uses(
  user_uid TEXT PRIMARY KEY, owner_uid TEXT NOT NULL, code TEXT NOT NULL,
  owner_reward INTEGER NOT NULL, owner_paid INTEGER NOT NULL DEFAULT 0, created_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS referral_owner ON referral_uses(owner_uid, owner_paid);
CREATE TABLE IF NOT EXISTS jackpot_wins(
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, jackpot_name TEXT NOT NULL,
  amount INTEGER NOT NULL, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS message_state(
  uid TEXT NOT NULL, guid TEXT NOT NULL, seen INTEGER NOT NULL DEFAULT 0,
  clicked INTEGER NOT NULL DEFAULT 0, reward_claimed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(uid, guid));
CREATE TABLE IF NOT EXISTS events(
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT, dbid TEXT, game_name TEXT, session_id TEXT,
  version TEXT, location TEXT, description TEXT, description2 TEXT, description3 TEXT,
  number1 REAL, number2 REAL, country TEXT, data TEXT NOT NULL, received_ms INTEGER NOT NULL);
)sql";

// A missing key, a value of another type and a JSON value that is not an object all read as empty
// text, so callers need no checks of their own.
std::string JsonText(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Same rule as JsonText, with 0 as the fallback; a number written as a string also reads as 0.
double JsonNumber(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return 0;
    return it->get<double>();
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. from must not be empty: an empty text is found everywhere and the loop would
// not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

// Without a provider, withdrawals go to the recording one, so _payouts is never null afterwards.
// The database is not touched until Open.
PlayerService::PlayerService(const DataPack& data, std::unique_ptr<PayoutProvider> payouts)
    : _data(data), _payouts(std::move(payouts)), _random(std::random_device{}()) {
    if (!_payouts) _payouts = std::make_unique<RecordingPayoutProvider>();
}

PlayerService::~PlayerService() {
    {
        // The flag changes under the mutex that the loop holds while testing it and until it
        // waits, so the wake-up cannot fall between test and wait. The join must finish before the
        // members are destroyed, since the thread uses them.
        std::lock_guard lock(_checkpointMutex);
        _stopping = true;
    }
    _checkpointWake.notify_all();
    if (_checkpointer.joinable()) _checkpointer.join();
}

// Uses a connection of its own, so a checkpoint does not hold _mutex and requests go on meanwhile.
// The path is taken by value because the thread outlives the call that started it.
void PlayerService::CheckpointLoop(std::string path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it has to be closed.
        if (db) sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, 1000);
    std::unique_lock lock(_checkpointMutex);
    while (!_stopping) {
        // Releases the mutex while waiting, up to 250 ms. An early or spurious wake-up merely
        // brings the next checkpoint forward.
        _checkpointWake.wait_for(lock, std::chrono::milliseconds(250));
        // Unlocked during the checkpoint so that the destructor can set _stopping meanwhile; the
        // flag is read again under the lock at the top of the loop.
        lock.unlock();
        // PASSIVE: copies what it can without blocking the writer.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
    lock.unlock();
    sqlite3_close(db);  // the last connection to close checkpoints what is left
}

// Returns an empty text on success, otherwise the error. Errors from the statements are caught
// here and returned as text too.
std::string PlayerService::Open(const std::string& databasePath) {
    std::lock_guard lock(_mutex);
    std::string error = _db.Open(databasePath);
    if (!error.empty()) return error;
    try {
        // WAL lets the checkpoint connection work beside this one. With synchronous=NORMAL the log
        // is synced at checkpoints rather than at each commit.
        _db.Exec("PRAGMA journal_mode=WAL");
        _db.Exec("PRAGMA synchronous=NORMAL");
        if (!databasePath.empty()) {
            // Commits on this connection no longer run checkpoints themselves; CheckpointLoop does
            // that work. An empty path names no file a second connection could open, so it keeps
            // SQLite's automatic checkpoints and starts no thread.
            _db.Exec("PRAGMA wal_autocheckpoint=0");
            _checkpointer = std::thread([this, databasePath] { CheckpointLoop(databasePath); });
        }
        _db.Exec(kSchema);
        // Columns added after the first release of the schema: databases made before them
        // gain them here (CREATE TABLE IF NOT EXISTS leaves an existing table as it is).
        struct Column {
            const char* table;
            const char* name;
            const char* declaration;
        };
        // Declarations must match those in kSchema, so that old and new databases end up alike.
        // SQLite accepts a new NOT NULL column only with a default that is not null.
        static const Column kAdded[] = {
            {"players", "win_day", "INTEGER NOT NULL DEFAULT -1"},
            {"players", "won_today", "INTEGER NOT NULL DEFAULT 0"},
        };
        for (const Column& column : kAdded) {
            // A fresh database already has the columns from kSchema, and adding one twice is an
            // error, so each is looked up first. Table and column names are joined into the ALTER
            // text because SQL cannot bind identifiers.
            auto info = _db.Prepare(std::string("SELECT 1 FROM pragma_table_info('") + column.table +
                                    "') WHERE name=?");
            info.Bind(1, std::string(column.name));
            bool present = info.Step();
            info.Run();
            if (!present) {
                _db.Exec((std::string("ALTER TABLE ") + column.table + " ADD COLUMN " + column.name + " " +
                          column.declaration)
                             .c_str());
            }
        }
    } catch (const SqlError& e) {
        return std::string("cannot prepare database: ") + e.what();
    }
    return {};
}

template <typename F>
Outcome PlayerService::Run(F&& body) {
    std::lock_guard lock(_mutex);
    try {
        Transaction tx(_db);
        // Only an ok outcome commits. A refusal therefore also drops what the body wrote before
        // it, including a player that Claim has just created: a new UID that sends an unknown
        // referral code leaves no row behind.
        Outcome outcome = body();
        if (outcome.ok()) tx.Commit();
        return outcome;
    } catch (const std::exception& e) {
        // Exceptions from SQL, JSON access or RandomToken end here as a Failed outcome, so bodies
        // may throw freely.
        return Outcome::Fail(Outcome::Kind::Failed, std::string("storage error: ") + e.what());
    }
}

// Returns length characters from the alphabet, one random byte for each. It throws when OpenSSL
// has no random bytes; inside Run that becomes a Failed outcome, while CreateIdentity and
// IssueCredentials pass it on to their callers.
std::string PlayerService::RandomToken(size_t length, const char* alphabet) {
    std::string bytes(length, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(length)) != 1) {
        throw std::runtime_error("no random bytes");
    }
    size_t size = std::char_traits<char>::length(alphabet);
    std::string out;
    out.reserve(length);
    // The remainder is even only if the alphabet's length divides 256. With 32 characters each one
    // stands for 8 byte values; with 30, the first 16 would come up more often than the rest.
    for (unsigned char c : bytes) out.push_back(alphabet[c % size]);
    return out;
}

// ---- identities ----------------------------------------------------------------------

std::string PlayerService::CreateIdentity(const std::string& poolId, int64_t nowMs) {
    std::lock_guard lock(_mutex);
    // The text before the first colon: "eu-west-1:abc" gives "eu-west-1". Without a colon, find
    // returns npos and the whole pool ID is taken.
    std::string region = poolId.substr(0, poolId.find(':'));
    std::string hex = RandomToken(32, kHex);
    // Cuts the 32 hex digits into groups of 8, 4, 4, 4 and 12, the layout of a UUID; no version
    // digits are set.
    std::string id = region + ":" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) +
                     "-" + hex.substr(16, 4) + "-" + hex.substr(20, 12);
    _db.Prepare("INSERT INTO identities(identity_id, pool_id, created_ms) VALUES(?,?,?)")
        .Bind(1, id)
        .Bind(2, poolId)
        .Bind(3, nowMs)
        .Run();
    return id;
}

bool PlayerService::IdentityExists(const std::string& identityId) {
    std::lock_guard lock(_mutex);
    return _db.Prepare("SELECT 1 FROM identities WHERE identity_id=?").Bind(1, identityId).Step();
}

Aws::Credentials PlayerService::IssueCredentials(const std::string& identityId, int64_t nowMs) {
    std::lock_guard lock(_mutex);
    // The fields follow the order of the aggregate: key ID, secret, session token, expiration.
    // ASIA is the prefix AWS uses for temporary keys, and with 16 more characters the ID has the
    // usual length of 20.
    Aws::Credentials credentials{"ASIA" + RandomToken(16, kKeyAlphabet), RandomToken(40, kSecretAlphabet),
                                 RandomToken(96, kSecretAlphabet), nowMs + _data.rules.credentialLifetimeMs};
    Transaction tx(_db);
    // Rows stay for a day after they expire, so a lookup can still find a key that has just run
    // out. The cache below is trimmed with the same cutoff.
    _db.Prepare("DELETE FROM credentials WHERE expiration_ms < ?").Bind(1, nowMs - kDayMs).Run();
    _db.Prepare(
           "INSERT INTO credentials(access_key_id, secret_key, session_token, identity_id, expiration_ms) "
           "VALUES(?,?,?,?,?)")
        .Bind(1, credentials.accessKeyId)
        .Bind(2, credentials.secretKey)
        .Bind(3, credentials.sessionToken)
        .Bind(4, identityId)
        .Bind(5, credentials.expirationMs)
        .Run();
    tx.Commit();
    // Filled after the commit, so the cache never offers a key that the table does not hold.
    // _credentialsMutex is taken while _mutex is held; code that needs both must keep this order.
    std::unique_lock cache(_credentialsMutex);
    std::erase_if(_credentials,
                  [&](const auto& entry) { return entry.second.first.expirationMs < nowMs - kDayMs; });
    _credentials[credentials.accessKeyId] = {credentials, identityId};
    return credentials;
}

// Looks in the cache first and then in the table, so keys issued before a restart are still found.
// Expiration is not tested here: the caller gets expirationMs and has to compare it.
std::optional<std::pair<Aws::Credentials, std::string>> PlayerService::FindCredentials(
    const std::string& accessKeyId) {
    {
        // A hit needs only the shared lock and does not wait for a running transaction. The lock
        // ends with this block, before _mutex is taken, which keeps the lock order of
        // IssueCredentials.
        std::shared_lock cache(_credentialsMutex);
        if (auto it = _credentials.find(accessKeyId); it != _credentials.end()) return it->second;
    }
    std::lock_guard lock(_mutex);
    auto stmt = _db.Prepare(
        "SELECT secret_key, session_token, expiration_ms, identity_id FROM credentials WHERE "
        "access_key_id=?");
    stmt.Bind(1, accessKeyId);
    if (!stmt.Step()) return std::nullopt;
    auto found =
        std::make_pair(Aws::Credentials{accessKeyId, stmt.Text(0), stmt.Text(1), stmt.Int(2)}, stmt.Text(3));
    std::unique_lock cache(_credentialsMutex);
    _credentials[accessKeyId] = found;
    return found;
}

// ---- players --------------------------------------------------------------------------

std::optional<Outcome> PlayerService::Claim(const std::string& uid, const std::string& identity,
                                            int64_t nowMs) {
    {
        // An empty optional means the caller may go on; a value is the refusal to return. A known
        // UID must come with the identity that first used it.
        auto stmt = _db.Prepare("SELECT identity_id FROM players WHERE uid=?");
        stmt.Bind(1, uid);
        if (stmt.Step()) {
            if (stmt.Text(0) != identity) {
                return Outcome::Fail(Outcome::Kind::Forbidden, "UID " + uid + " belongs to another identity");
            }
            return std::nullopt;
        }
    }
    // Ten tries with 6 characters (32^6, about a billion codes), then ten with 8. A code that is
    // still empty afterwards means each candidate was taken.
    std::string code;
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string candidate = RandomToken(attempt < 10 ? 6 : 8, kUpperAlnum);
        if (!_db.Prepare("SELECT 1 FROM players WHERE referral_code=?").Bind(1, candidate).Step()) {
            code = candidate;
            break;
        }
    }
    if (code.empty()) return Outcome::Fail(Outcome::Kind::Failed, "cannot allocate a referral code");
    // Balance, cooldowns, level and win day come from the column defaults. WalletState cuts the
    // last four characters off db_id, so it must not become shorter than that.
    _db.Prepare("INSERT INTO players(uid, identity_id, db_id, referral_code, created_ms) VALUES(?,?,?,?,?)")
        .Bind(1, uid)
        .Bind(2, identity)
        .Bind(3, RandomToken(24, kHex))
        .Bind(4, code)
        .Bind(5, nowMs)
        .Run();
    return std::nullopt;
}

// Books an amount, negative for a withdrawal, in the ledger and in the balance. Both writes belong
// to the caller's transaction; RunAudit reports a player whose balance differs from the ledger
// sum.
void PlayerService::Credit(const std::string& uid, int64_t amount, const char* kind, const std::string& ref,
                           int64_t nowMs) {
    _db.Prepare("INSERT INTO ledger(uid, amount, kind, day, ref, created_ms) VALUES(?,?,?,?,?,?)")
        .Bind(1, uid)
        .Bind(2, amount)
        .Bind(3, std::string(kind))
        .Bind(4, nowMs / kDayMs)
        .Bind(5, ref)
        .Bind(6, nowMs)
        .Run();
    _db.Prepare("UPDATE players SET balance = balance + ? WHERE uid=?").Bind(1, amount).Bind(2, uid).Run();
    // Only this kind counts towards the daily cap; jackpots, referral rewards and message rewards
    // leave won_today alone.
    if (std::string_view(kind) == "win") {
        // The day's total of wins, kept beside the balance so the cap check reads one row.
        int64_t day = nowMs / kDayMs;
        // The right-hand sides see the row as it was, so CASE still compares the old win_day. With
        // win_day 100 and won_today 30, a win of 5 on day 100 gives 35, while on day 101 it starts
        // again at 5.
        _db.Prepare(
               "UPDATE players SET won_today = CASE WHEN win_day=? THEN won_today + ? ELSE ? END, win_day=? "
               "WHERE uid=?")
            .Bind(1, day)
            .Bind(2, amount)
            .Bind(3, amount)
            .Bind(4, day)
            .Bind(5, uid)
            .Run();
    }
}

// What the player may still win today. With a base of 100, revenue of 0.5 and 50 per unit of
// revenue the cap is 125; after winning 30 today, 95 are left.
int64_t PlayerService::Winnable(const std::string& uid, int64_t nowMs) {
    int64_t day = nowMs / kDayMs;
    auto won = _db.Prepare("SELECT win_day, won_today FROM players WHERE uid=?");
    won.Bind(1, uid);
    // A total from an earlier day counts as 0; the row itself is not reset until the next win.
    int64_t wonToday = won.Step() && won.Int(0) == day ? won.Int(1) : 0;
    auto revenue = _db.Prepare("SELECT revenue FROM ad_revenue WHERE uid=? AND day=?");
    revenue.Bind(1, uid).Bind(2, day);
    double funded = revenue.Step() ? revenue.Double(0) : 0.0;
    int64_t cap =
        _data.rules.dailyCapBase + static_cast<int64_t>(std::floor(funded * _data.rules.adRevenueToAmount));
    // The cap can drop below what was already won, for instance when the rules change, so the
    // result stops at 0.
    return std::max<int64_t>(0, cap - wonToday);
}

json PlayerService::WalletState(const std::string& uid, int64_t nowMs) {
    const Rules& rules = _data.rules;
    auto player = _db.Prepare("SELECT balance, next_win_ms, next_jackpot_ms FROM players WHERE uid=?");
    player.Bind(1, uid);
    // Callers run Claim first, so the row must exist. If it does not, the exception becomes a
    // Failed outcome in Run.
    if (!player.Step()) throw std::runtime_error("player vanished: " + uid);
    int64_t balance = player.Int(0);
    int64_t nextWin = player.Int(1);
    int64_t nextJackpot = player.Int(2);
    int64_t winnable = Winnable(uid, nowMs);

    json notifications = json::array();
    // The latest jackpots of other players, newest first; the player's own wins are left out.
    auto wins = _db.Prepare(
        "SELECT j.amount, j.jackpot_name, p.db_id FROM jackpot_wins j JOIN players p ON p.uid=j.uid "
        "WHERE j.uid<>? ORDER BY j.id DESC LIMIT ?");
    wins.Bind(1, uid).Bind(2, rules.jackpotNotificationCount);
    while (wins.Step()) {
        std::string dbId = wins.Text(2);
        // Other players appear by the last four characters of their db_id, not by UID. The {0} in
        // the body is sent as it stands, with the name beside it in playerName.
        notifications.push_back({{"amount", wins.Int(0)},
                                 {"title", "Jackpot!"},
                                 {"body", "{0} won the " + wins.Text(1) + " jackpot!"},
                                 {"playerName", "Player " + dbId.substr(dbId.size() - 4)},
                                 {"jackpotName", wins.Text(1)},
                                 {"Seen", false}});
    }
    // canPlayFeature reflects the cap but not the cooldown, which the client reads from
    // nextWinTime. The wheel index of -1 means that nothing was drawn; WalletClaimJackpot
    // overwrites it.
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

Outcome PlayerService::WalletGet(const std::string& uid, const std::string& identity, int64_t nowMs) {
    // Even this read may write: the first contact of a UID creates its player.
    return Run([&]() -> Outcome {
        if (auto refused = Claim(uid, identity, nowMs)) return *refused;
        return Outcome::Success(WalletState(uid, nowMs));
    });
}

Outcome PlayerService::WalletAdd(const std::string& uid, const std::string& identity, double amountToAdd,
                                 int64_t nowMs) {
    return Run([&]() -> Outcome {
        if (auto refused = Claim(uid, identity, nowMs)) return *refused;
        const Rules& rules = _data.rules;
        if (!rules.walletActive) return Outcome::Fail(Outcome::Kind::Refused, "The wallet is not active");
        auto player = _db.Prepare("SELECT next_win_ms FROM players WHERE uid=?");
        player.Bind(1, uid);
        player.Step();
        int64_t nextWin = player.Int(0);
        // Never more than the rules give, never more than asked, never past the day's cap.
        int64_t credit = std::min<int64_t>(rules.amountPerWin, static_cast<int64_t>(std::floor(amountToAdd)));
        // With 10 per win, 2.9 asked for and 1 left under the cap, the steps give 2 and then 1. An
        // amount below 1 ends at 0 or less and credits nothing.
        credit = std::min(credit, Winnable(uid, nowMs));
        // A win exactly at next_win_ms is paid. The cooldown restarts only when something was
        // credited, so early or capped attempts do not push it back.
        if (nowMs >= nextWin && credit > 0) {
            Credit(uid, credit, "win", {}, nowMs);
            _db.Prepare("UPDATE players SET next_win_ms=? WHERE uid=?")
                .Bind(1, nowMs + rules.winCooldownMs)
                .Bind(2, uid)
                .Run();
        }
        // A win that is early or over the cap is answered with the unchanged state, whose
        // winConfig tells the client when the next paid win is possible.
        return Outcome::Success(WalletState(uid, nowMs));
    });
}

// Pays out the whole balance or nothing. A refusal or a reported provider error returns without a
// commit, so neither the payouts row nor the debit stays.
Outcome PlayerService::WalletWithdraw(const std::string& uid, const std::string& identity, double amount,
                                      const std::string& account, int64_t nowMs) {
    // Static, so the patterns are compiled once; RE2 objects can be matched from several threads.
    static const RE2 kGamertag("^[A-Za-z0-9_.\\-]{2,32}$");
    static const RE2 kLightning(
        "^[A-Za-z0-9._%+\\-]{1,64}@[A-Za-z0-9\\-]{1,63}(\\.[A-Za-z0-9\\-]{1,63})*\\.[A-Za-z]{2,63}$");
    return Run([&]() -> Outcome {
        if (auto refused = Claim(uid, identity, nowMs)) return *refused;
        const Rules& rules = _data.rules;
        if (!rules.walletActive) return Outcome::Fail(Outcome::Kind::Refused, "The wallet is not active");
        // The rules choose which form the account must have: a gamertag when ZEBEDEE is supported,
        // else a Lightning address of the form name@domain. FullMatch requires the whole text to
        // fit.
        if (rules.zebedeeSupported ? !RE2::FullMatch(account, kGamertag)
                                   : !RE2::FullMatch(account, kLightning)) {
            return Outcome::Fail(Outcome::Kind::Refused, rules.zebedeeSupported
                                                             ? "gamertag is not a valid ZEBEDEE gamertag"
                                                             : "gamertag is not a valid Lightning address");
        }
        int64_t balance = 0;
        {
            auto player = _db.Prepare("SELECT balance FROM players WHERE uid=?");
            player.Bind(1, uid);
            player.Step();
            balance = player.Int(0);
        }
        // The second test matters when withdrawMin is 0 or less: an empty balance would otherwise
        // pass.
        if (balance < rules.withdrawMin || balance <= 0) {
            return Outcome::Fail(Outcome::Kind::Refused, "The balance is below the withdrawal minimum of " +
                                                             std::to_string(rules.withdrawMin));
        }
        // The client must name exactly the current balance, so a request based on an outdated
        // amount is refused. The payout below uses the stored integer, not this double.
        if (amount != static_cast<double>(balance)) {
            return Outcome::Fail(Outcome::Kind::Refused,
                                 "amount must equal the balance of " + std::to_string(balance));
        }
        _db.Prepare(
               "INSERT INTO payouts(uid, account, zebedee, amount, provider, created_ms) VALUES(?,?,?,?,?,?)")
            .Bind(1, uid)
            .Bind(2, account)
            .Bind(3, rules.zebedeeSupported ? 1 : 0)
            .Bind(4, balance)
            .Bind(5, _payouts->Name())
            .Bind(6, nowMs)
            .Run();
        // The row ID must be read before Credit inserts into the ledger, because it belongs to the
        // latest insert. The provider gets it as payoutId.
        PayoutRequest request{_db.LastInsertId(), uid, account, rules.zebedeeSupported, balance};
        std::string reference;
        std::string error = _payouts->Pay(request, reference);
        if (!error.empty()) return Outcome::Fail(Outcome::Kind::Failed, "Payout failed: " + error);
        _db.Prepare("UPDATE payouts SET provider_ref=? WHERE id=?")
            .Bind(1, reference)
            .Bind(2, request.payoutId)
            .Run();
        // The ledger entry refers to the payout by its ID, which links the debit to its payouts
        // row.
        Credit(uid, -balance, "withdraw", std::to_string(request.payoutId), nowMs);
        json state = WalletState(uid, nowMs);
        state["gamertag"] = account;
        state["withdrawalAmount"] = balance;
        return Outcome::Success(std::move(state));
    });
}

Outcome PlayerService::WalletChangeLimit(const std::string& uid, const std::string& identity,
                                         const std::string& eventName, double adRevenue, int64_t nowMs) {
    return Run([&]() -> Outcome {
        if (auto refused = Claim(uid, identity, nowMs)) return *refused;
        // A client reports its own revenue, so one report, and one day of reports, fund at
        // most a configured amount.
        double funded = std::clamp(adRevenue, 0.0, _data.rules.maxAdRevenuePerEvent);
        // The cap is applied twice because the DO UPDATE part does not run for the first report of
        // a day. With a daily maximum of 5 and 4 stored, a report of 3 gives MIN(5, 7) = 5.
        _db.Prepare(
               "INSERT INTO ad_revenue(uid, day, revenue) VALUES(?,?,?) "
               "ON CONFLICT(uid, day) DO UPDATE SET revenue = MIN(?, revenue + excluded.revenue)")
            .Bind(1, uid)
            .Bind(2, nowMs / kDayMs)
            .Bind(3, std::min(funded, _data.rules.maxAdRevenuePerDay))
            .Bind(4, _data.rules.maxAdRevenuePerDay)
            .Run();
        (void)eventName;
        return Outcome::Success(WalletState(uid, nowMs));
    });
}

Outcome PlayerService::WalletClaimJackpot(const std::string& uid, const std::string& identity,
                                          int64_t nowMs) {
    return Run([&]() -> Outcome {
        if (auto refused = Claim(uid, identity, nowMs)) return *refused;
        const Rules& rules = _data.rules;
        if (!rules.walletActive) return Outcome::Fail(Outcome::Kind::Refused, "The wallet is not active");
        // With no weights, discrete_distribution would still return index 0, which an empty list
        // does not have.
        if (rules.jackpotOptions.empty())
            return Outcome::Fail(Outcome::Kind::Refused, "No jackpot is configured");
        auto player = _db.Prepare("SELECT next_jackpot_ms FROM players WHERE uid=?");
        player.Bind(1, uid);
        player.Step();
        if (nowMs < player.Int(0))
            return Outcome::Fail(Outcome::Kind::Refused, "The jackpot is not ready yet");
        std::vector<double> weights;
        // Weights are relative and need not add up to 1: 1, 1 and 2 give chances of 25, 25 and 50
        // percent. They keep the order of the options, so the drawn index also finds the option.
        for (const auto& option : rules.jackpotOptions) weights.push_back(option.weighting);
        std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
        // The generator changes with each draw and has no lock of its own; the one held by Run
        // protects it.
        size_t index = pick(_random);
        const JackpotOption& won = rules.jackpotOptions[index];
        Credit(uid, won.amount, "jackpot", won.name, nowMs);
        _db.Prepare("INSERT INTO jackpot_wins(uid, jackpot_name, amount, created_ms) VALUES(?,?,?,?)")
            .Bind(1, uid)
            .Bind(2, won.name)
            .Bind(3, won.amount)
            .Bind(4, nowMs)
            .Run();
        _db.Prepare("UPDATE players SET next_jackpot_ms=? WHERE uid=?")
            .Bind(1, nowMs + rules.jackpotCooldownMs)
            .Bind(2, uid)
            .Run();
        json state = WalletState(uid, nowMs);
        // The position of the option in the configured list, which tells the client where the
        // wheel stops.
        state["nextWin_jackpotWheel"] = static_cast<int>(index);
        return Outcome::Success(std::move(state));
    });
}

// ---- referrals ------------------------------------------------------------------------

Outcome PlayerService::ReferralGet(const std::string& uid, const std::string& identity, int64_t nowMs) {
    return Run([&]() -> Outcome {
        if (auto refused = Claim(uid, identity, nowMs)) return *refused;
        // Collects the rewards that wait for this player as owner of a code. The sum is taken
        // before the rows are marked paid; since Run holds the lock, both statements see the same
        // rows. A second call finds nothing and reports 0 and 0.
        auto pending = _db.Prepare(
            "SELECT COALESCE(SUM(owner_reward),0), COUNT(*) FROM referral_uses WHERE owner_uid=? AND "
            "owner_paid=0");
        pending.Bind(1, uid);
        pending.Step();
        int64_t reward = pending.Int(0);
        int64_t count = pending.Int(1);
        if (count > 0) {
            _db.Prepare("UPDATE referral_uses SET owner_paid=1 WHERE owner_uid=? AND owner_paid=0")
                .Bind(1, uid)
                .Run();
            // Uses with a reward of 0 are marked paid and counted as new referrals, but get no
            // ledger entry. The entry's reference is the number of uses it covers.
            if (reward > 0) Credit(uid, reward, "referralOwner", std::to_string(count), nowMs);
        }
        auto code = _db.Prepare("SELECT referral_code FROM players WHERE uid=?");
        code.Bind(1, uid);
        code.Step();
        json state = WalletState(uid, nowMs);
        state["code"] = code.Text(0);
        state["context"] = _data.rules.referralContext;
        state["referralReward"] = reward;
        state["newReferralCount"] = count;
        return Outcome::Success(std::move(state));
    });
}

Outcome PlayerService::ReferralUse(const std::string& uid, const std::string& identity,
                                   const std::string& rawCode, int64_t nowMs) {
    // Codes are stored in upper case, so " ab c2 " is looked up as "ABC2". The casts to unsigned
    // char are needed because isspace and toupper are undefined for negative values.
    std::string code;
    for (char c : rawCode) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return Run([&]() -> Outcome {
        if (auto refused = Claim(uid, identity, nowMs)) return *refused;
        auto owner = _db.Prepare("SELECT uid FROM players WHERE referral_code=?");
        owner.Bind(1, code);
        if (!owner.Step()) return Outcome::Fail(Outcome::Kind::Refused, "Referral code not found");
        std::string ownerUid = owner.Text(0);
        if (ownerUid == uid)
            return Outcome::Fail(Outcome::Kind::Refused, "You cannot use your own referral code");
        // One use per player for good, whoever owns the code. The primary key on user_uid enforces
        // the same rule in the table.
        if (_db.Prepare("SELECT 1 FROM referral_uses WHERE user_uid=?").Bind(1, uid).Step()) {
            return Outcome::Fail(Outcome::Kind::Refused,
                                 "A referral code has already been used on this account");
        }
        const Rules& rules = _data.rules;
        // The owner's reward is fixed at the time of use, so a later change of the rules does not
        // alter it. It is paid at the owner's next ReferralGet, while the user is credited right
        // away.
        _db.Prepare(
               "INSERT INTO referral_uses(user_uid, owner_uid, code, owner_reward, created_ms) "
               "VALUES(?,?,?,?,?)")
            .Bind(1, uid)
            .Bind(2, ownerUid)
            .Bind(3, code)
            .Bind(4, rules.referralRewardOwner)
            .Bind(5, nowMs)
            .Run();
        if (rules.referralRewardUser > 0) Credit(uid, rules.referralRewardUser, "referralUser", code, nowMs);
        auto own = _db.Prepare("SELECT referral_code FROM players WHERE uid=?");
        own.Bind(1, uid);
        own.Step();
        json state = WalletState(uid, nowMs);
        state["code"] = own.Text(0);
        state["context"] = rules.referralContext;
        // Here the field holds the user's reward; in ReferralGet the same field holds the owner's.
        state["referralReward"] = rules.referralRewardUser;
        state["newReferralCount"] = 0;
        return Outcome::Success(std::move(state));
    });
}

// ---- levels, ids ----------------------------------------------------------------------

Outcome PlayerService::Levels(const std::string& uid, const std::string& identity, int lastLevel,
                              int64_t nowMs) {
    return Run([&]() -> Outcome {
        if (auto refused = Claim(uid, identity, nowMs)) return *refused;
        auto stored = _db.Prepare("SELECT level_reached FROM players WHERE uid=?");
        stored.Bind(1, uid);
        stored.Step();
        int packSize = static_cast<int>(_data.levels.size());
        // The larger of the client's and the stored level, kept within the pack: with 50 levels
        // and 12 stored, a client's 9 gives 12 and its 80 gives 50. The pack needs at least one
        // level, since clamp requires a lower bound no greater than the upper.
        int reached = std::clamp(std::max<int>(lastLevel, static_cast<int>(stored.Int(0))), 1, packSize);
        _db.Prepare("UPDATE players SET level_reached=? WHERE uid=?").Bind(1, reached).Bind(2, uid).Run();
        json levels = json::array();
        for (const Level& level : _data.levels)
            levels.push_back({{"Fen", level.fen}, {"MoveLimit", level.moveLimit}});
        return Outcome::Success({{"levels", std::move(levels)}, {"levelReached", reached}});
    });
}

Outcome PlayerService::DatabaseId(const std::string& uid, const std::string& identity, int64_t nowMs) {
    return Run([&]() -> Outcome {
        if (auto refused = Claim(uid, identity, nowMs)) return *refused;
        auto row = _db.Prepare("SELECT db_id FROM players WHERE uid=?");
        row.Bind(1, uid);
        row.Step();
        return Outcome::Success({{"DBID", row.Text(0)}});
    });
}

// ---- messages -------------------------------------------------------------------------

const json* PlayerService::FindMessage(const std::string& guid) const {
    // The first match wins. The pointer leads into the data pack, so it is valid as long as the
    // pack's messages are left unchanged. A message without a guid reads as empty text and matches
    // an empty guid.
    for (const json& message : _data.messages) {
        if (JsonText(message, "guid") == guid) return &message;
    }
    return nullptr;
}

namespace {

// Works on a copy, because the pack is shared by all players. "{base}/a.png" becomes the image
// base followed by "/a.png". The seen count is filled in only where recurringConditions exists.
json PrepareMessage(const json& message, int64_t seen, const std::string& imageBase) {
    json copy = message;
    if (copy.contains("info") && copy["info"].is_object() && copy["info"].contains("imageURL") &&
        copy["info"]["imageURL"].is_string()) {
        std::string url = copy["info"]["imageURL"].get<std::string>();
        ReplaceAll(url, "{base}", imageBase);
        copy["info"]["imageURL"] = url;
    }
    if (copy.contains("recurringConditions") && copy["recurringConditions"].is_object()) {
        copy["recurringConditions"]["seen"] = seen;
    }
    return copy;
}

// Empty when info, clickAction or type is missing or has the wrong type. A non-empty result
// therefore proves that both objects exist, which ClaimInstantReward builds on.
std::string ActionType(const json& message) {
    auto info = message.find("info");
    if (info == message.end() || !info->is_object()) return {};
    auto action = info->find("clickAction");
    if (action == info->end() || !action->is_object()) return {};
    return JsonText(*action, "type");
}

}  // namespace

Outcome PlayerService::Messages(const std::string& uid, const std::string& identity,
                                const std::string& imageBase, int64_t nowMs) {
    return Run([&]() -> Outcome {
        if (auto refused = Claim(uid, identity, nowMs)) return *refused;
        json list = json::array();
        for (const json& message : _data.messages) {
            std::string guid = JsonText(message, "guid");
            int64_t seen = 0;
            bool claimed = false;
            auto state = _db.Prepare("SELECT seen, reward_claimed FROM message_state WHERE uid=? AND guid=?");
            state.Bind(1, uid).Bind(2, guid);
            // No row means that the player has neither seen the message nor claimed its reward.
            if (state.Step()) {
                seen = state.Int(0);
                claimed = state.Int(1) != 0;
            }
            const json* recurring =
                message.contains("recurringConditions") && message["recurringConditions"].is_object()
                    ? &message["recurringConditions"]
                    : nullptr;
            // A message without recurring conditions, or without a limit in them, is shown once. A
            // limit of the wrong type throws and makes the whole request fail.
            int64_t maxShows = recurring ? recurring->value("maxTimesToShow", 1) : 1;
            // With a limit of 3, a message seen twice is still sent and one seen three times is
            // not. Clicks play no part.
            if (claimed || seen >= maxShows) continue;  // done with for this player
            list.push_back(PrepareMessage(message, seen, imageBase));
        }
        return Outcome::Success({{"messages", std::move(list)}});
    });
}

Outcome PlayerService::MessageByGuid(const std::string& uid, const std::string& identity,
                                     const std::string& guid, const std::string& imageBase, int64_t nowMs) {
    return Run([&]() -> Outcome {
        if (auto refused = Claim(uid, identity, nowMs)) return *refused;
        const json* message = FindMessage(guid);
        if (!message) return Outcome::Fail(Outcome::Kind::Refused, "Message not found: " + guid);
        auto state = _db.Prepare("SELECT seen FROM message_state WHERE uid=? AND guid=?");
        state.Bind(1, uid).Bind(2, guid);
        int64_t seen = state.Step() ? state.Int(0) : 0;
        // Sent even if it was claimed or shown often enough, unlike in Messages. The reply has the
        // same form, a list, here with one entry.
        return Outcome::Success({{"messages", json::array({PrepareMessage(*message, seen, imageBase)})}});
    });
}

Outcome PlayerService::MessageMark(const std::string& uid, const std::string& identity,
                                   const std::string& guid, bool clicked, int64_t nowMs) {
    return Run([&]() -> Outcome {
        if (auto refused = Claim(uid, identity, nowMs)) return *refused;
        // Keeps rows for unknown guids out of message_state.
        if (!FindMessage(guid)) return Outcome::Fail(Outcome::Kind::Refused, "Message not found: " + guid);
        // Counts up one of two separate counters; the first mark creates the row and leaves the
        // others at 0. A click does not raise seen, which is the number Messages compares with the
        // limit.
        _db.Prepare(clicked ? "INSERT INTO message_state(uid, guid, clicked) VALUES(?,?,1) "
                              "ON CONFLICT(uid, guid) DO UPDATE SET clicked = clicked + 1"
                            : "INSERT INTO message_state(uid, guid, seen) VALUES(?,?,1) "
                              "ON CONFLICT(uid, guid) DO UPDATE SET seen = seen + 1")
            .Bind(1, uid)
            .Bind(2, guid)
            .Run();
        return Outcome::Success(json::object());
    });
}

Outcome PlayerService::ClaimInstantReward(const std::string& uid, const std::string& identity,
                                          const std::string& guid, int64_t nowMs) {
    return Run([&]() -> Outcome {
        if (auto refused = Claim(uid, identity, nowMs)) return *refused;
        const json* message = FindMessage(guid);
        // The null test must come first. The type test also guarantees the nested objects that the
        // const lookup of rewards needs, since operator[] on a const JSON value must not miss a
        // key.
        if (!message || ActionType(*message) != "Reward") {
            return Outcome::Fail(Outcome::Kind::Refused, "No instant reward for message " + guid);
        }
        auto state = _db.Prepare("SELECT reward_claimed FROM message_state WHERE uid=? AND guid=?");
        state.Bind(1, uid).Bind(2, guid);
        if (state.Step() && state.Int(0) != 0)
            return Outcome::Fail(Outcome::Kind::Refused, "Reward already claimed");
        int64_t amount = 0;
        const json& rewards = (*message)["info"]["clickAction"].value("rewards", json::array());
        for (const json& reward : rewards) {
            // Fractions are cut per reward before adding, so 1.5 and 1.5 make 2. Entries that are
            // not objects are skipped.
            if (reward.is_object()) amount += static_cast<int64_t>(JsonNumber(reward, "amount"));
        }
        if (amount <= 0)
            return Outcome::Fail(Outcome::Kind::Refused, "No instant reward for message " + guid);
        // The claim mark and the credit share one transaction, so neither is kept without the
        // other. The upsert leaves existing seen and clicked counts as they are.
        _db.Prepare(
               "INSERT INTO message_state(uid, guid, reward_claimed) VALUES(?,?,1) "
               "ON CONFLICT(uid, guid) DO UPDATE SET reward_claimed = 1")
            .Bind(1, uid)
            .Bind(2, guid)
            .Run();
        Credit(uid, amount, "instantReward", guid, nowMs);
        return Outcome::Success(WalletState(uid, nowMs));
    });
}

// ---- events ---------------------------------------------------------------------------

Outcome PlayerService::RecordEvents(const json& events, const std::string& identity, int64_t nowMs) {
    return Run([&]() -> Outcome {
        // One event with another identity's UID fails the whole batch, including events inserted
        // before it. Events without a UID, or with one that has no player yet, are stored.
        for (const json& event : events) {
            std::string uid = JsonText(event, "UID");
            if (!uid.empty()) {
                auto owner = _db.Prepare("SELECT identity_id FROM players WHERE uid=?");
                owner.Bind(1, uid);
                if (owner.Step() && owner.Text(0) != identity) {
                    return Outcome::Fail(Outcome::Kind::Forbidden,
                                         "UID " + uid + " belongs to another identity");
                }
            }
            // Missing fields are stored as empty text or 0, not as NULL. The complete event is
            // kept as JSON in data, so fields without a column are not lost.
            _db.Prepare(
                   "INSERT INTO events(uid, dbid, game_name, session_id, version, location, description, "
                   "description2, description3, number1, number2, country, data, received_ms) "
                   "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                .Bind(1, uid)
                .Bind(2, JsonText(event, "DBID"))
                .Bind(3, JsonText(event, "gameName"))
                .Bind(4, JsonText(event, "sessionID"))
                .Bind(5, JsonText(event, "version"))
                .Bind(6, JsonText(event, "location"))
                .Bind(7, JsonText(event, "eventDescription"))
                .Bind(8, JsonText(event, "eventDescription2"))
                .Bind(9, JsonText(event, "eventDescription3"))
                .Bind(10, JsonNumber(event, "numberInfo"))
                .Bind(11, JsonNumber(event, "numberInfo2"))
                .Bind(12, JsonText(event, "country"))
                .Bind(13, event.dump())
                .Bind(14, nowMs)
                .Run();
        }
        return Outcome::Success(json::object());
    });
}

// ---- audit ----------------------------------------------------------------------------

PlayerService::Audit PlayerService::RunAudit() {
    // Reads the three results under one lock, so no request can move money between them. COALESCE
    // turns the NULL that SUM gives for no rows into 0.
    std::lock_guard lock(_mutex);
    Audit audit;
    auto players = _db.Prepare("SELECT COUNT(*), COALESCE(SUM(balance),0) FROM players");
    players.Step();
    audit.players = players.Int(0);
    audit.balanceTotal = players.Int(1);
    auto ledger = _db.Prepare("SELECT COALESCE(SUM(amount),0) FROM ledger");
    ledger.Step();
    audit.ledgerTotal = ledger.Int(0);
    // Compares player by player, because equal totals can hide errors that cancel out: one balance
    // 5 too high and another 5 too low.
    auto mismatched = _db.Prepare(
        "SELECT COUNT(*) FROM players p WHERE p.balance <> "
        "(SELECT COALESCE(SUM(amount),0) FROM ledger l WHERE l.uid=p.uid)");
    mismatched.Step();
    audit.mismatched = mismatched.Int(0);
    return audit;
}

// An unknown UID reads as 0, the same as an empty wallet.
int64_t PlayerService::Balance(const std::string& uid) {
    std::lock_guard lock(_mutex);
    auto row = _db.Prepare("SELECT balance FROM players WHERE uid=?");
    row.Bind(1, uid);
    return row.Step() ? row.Int(0) : 0;
}

// A table name cannot be bound, so the argument is only compared with this list and the query is
// built from the list's own text. An unknown name returns -1, which no real count can be.
int64_t PlayerService::CountRows(const std::string& table) {
    static const char* kTables[] = {"identities",    "credentials", "players",       "ledger",
                                    "ad_revenue",    "payouts",     "referral_uses", "jackpot_wins",
                                    "message_state", "events"};
    for (const char* known : kTables) {
        if (table == known) {
            std::lock_guard lock(_mutex);
            auto row = _db.Prepare(std::string("SELECT COUNT(*) FROM ") + known);
            row.Step();
            return row.Int(0);
        }
    }
    return -1;
}

}  // namespace Torvan::Server
