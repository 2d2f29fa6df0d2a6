/*
 * Runs the game backend's operations on identities, credentials, wallets, referrals, levels,
 * messages, events and feedback against one SQL store. An operation passes a lambda to Run, which
 * gives it an SqlSession. Wallet, referral, level and message calls start with Claim, which ties a
 * UID to one identity, and those that take a SignedOnce go on to AcceptOnce before they change the
 * player. Money moves as a ledger row together with the same change to players.balance, and
 * RunAudit compares the two. A transaction may run more than once, so the payout provider is
 * called outside it. WalletState turns the stored row into the reply.
 */
#include "server/domain/PlayerService.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "rules/JsonNumber.h"
#include "rules/PayoutAccount.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace Torvan::Server {
namespace {

using nlohmann::json;

// Days are numbered as nowMs / kDayMs, so a day turns over at the same instant for all players,
// whatever their time zone. The win cap, the ad revenue rows and the withdrawal limit share this
// numbering.
constexpr int64_t kDayMs = 24 * 3600 * 1000;
constexpr int64_t kMinuteMs = 60 * 1000;
constexpr int64_t kHourMs = 60 * kMinuteMs;
// How far a chain of referrals is followed when looking for a circle.
constexpr int kReferralChainDepth = 64;
// The alphabets here hold 16, 32 or 64 characters. These sizes divide 256, so RandomToken rejects
// no byte for them; an alphabet of another size still works but costs some redraws.
constexpr const char* kHex = "0123456789abcdef";
constexpr const char* kUpperAlnum = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no 0/O, 1/I
constexpr const char* kKeyAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr const char* kSecretAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives an empty text both for a missing key and for a value that is not a string, so callers can
// read client JSON without checking its shape first.
std::string JsonText(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Gives 0 for a missing key and for a value that cannot be read as a number, so a caller cannot
// tell either from a real 0.
double JsonNumber(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return 0;
    return Common::ReadNumber<double>(*it).ValueOr(0);
}

// The search goes on after the inserted text, not inside it, so a replacement that contains the
// searched text does not loop forever. The searched text must not be empty.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Uniform over the alphabet: bytes past the largest multiple of its size are drawn again.
std::string RandomToken(size_t length, const char* alphabet) {
    size_t size = std::char_traits<char>::length(alphabet);
    // With 10 characters the limit would be 256 - 6 = 250: bytes 250 to 255 are dropped, since
    // keeping them would make the first six characters a little more likely than the others.
    size_t limit = 256 - 256 % size;
    std::string out;
    out.reserve(length);
    unsigned char bytes[64];
    while (out.size() < length) {
        // Throws when the random source fails, so no caller goes on with a short or predictable
        // token.
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
        for (unsigned char c : bytes) {
            if (c < limit && out.size() < length) out.push_back(alphabet[c % size]);
        }
    }
    return out;
}

// A uniform number in [0, 1) from the system's random source (thread safe).
double RandomUnit() {
    uint64_t bits = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&bits), sizeof bits) != 1) {
        throw std::runtime_error("no random bytes");
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the 53rd. The
    // largest result is (2^53 - 1) / 2^53, still below 1, which the weighted pick in
    // WalletClaimJackpot relies on.
    return static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0);
}

// The network an address belongs to, as one household or one rented host holds it: an IPv4
// /24 or an IPv6 /64. Text that is no address is a network of its own.
std::string NetworkOf(const std::string& address) {
    // Sized for the longer IPv6 form; an IPv4 address fills the first four bytes. The text is
    // rebuilt from the parsed bytes, so different spellings of one IPv6 address give the same
    // network, and two IPv4 addresses that differ in the last number alone do too.
    unsigned char bytes[16];
    char text[64];
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
        std::snprintf(text, sizeof text, "%u.%u.%u.0/24", bytes[0], bytes[1], bytes[2]);
        return text;
    }
    if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
        std::snprintf(text, sizeof text, "%x:%x:%x:%x::/64", bytes[0] << 8 | bytes[1], bytes[2] << 8 | bytes[3],
                      bytes[4] << 8 | bytes[5], bytes[6] << 8 | bytes[7]);
        return text;
    }
    return address;
}

// Adds `amount` to what `key` counted in the current window of `windowMs` and returns the new
// total. Counted in the store, so every server on it counts the same client together.
int64_t CountInWindow(SqlSession& s, const std::string& key, int64_t windowMs, int64_t nowMs, int64_t amount = 1) {
    // Integer division rounds down to the start of the window: with a window of 60000 and nowMs
    // 125000 it is 120000. Windows are therefore fixed slots of the clock, not a span that slides
    // with each request, and a count starts again at the slot's edge.
    const int64_t window = nowMs / windowMs * windowMs;
    // Clears this key's finished windows as it goes, so a busy key keeps few rows. Keys that never
    // come back are left to Sweep.
    s.Exec("DELETE FROM rate_counts WHERE key=? AND window_start<?", {key, window});
    // The insert and the addition are one statement that returns the new total, so there is no gap
    // between reading a count and writing it in which another server could add its own.
    return s
        .Exec("INSERT INTO rate_counts(key, window_start, count) VALUES(?,?,?) "
              "ON CONFLICT(key, window_start) DO UPDATE SET count = rate_counts.count + excluded.count RETURNING count",
              {key, window, amount})
        .Int();
}

// Counts `amount` more for `key` in this window; whether that goes past `limit` (0: no limit).
bool Over(SqlSession& s, const std::string& key, int64_t limit, int64_t windowMs, int64_t nowMs, int64_t amount = 1) {
    // With a limit of 0 the left side is false and nothing is counted or written. Otherwise the
    // amount is added before the comparison: with a limit of 100 and 90 counted, 10 more pass (100
    // is not past the limit) and 11 do not.
    return limit > 0 && CountInWindow(s, key, windowMs, nowMs, amount) > limit;
}

Outcome Refused(std::string text) {
    return Outcome::Fail(Outcome::Kind::Refused, std::move(text));
}

// The latest jackpot wins of other players, for the wallet state's feed. It reads nothing a
// wallet request writes, so "get" and "add" ask for it ahead (SqlSession::Prefetch).
const std::string kJackpotFeed =
    "SELECT j.amount, j.jackpot_name, p.db_id FROM jackpot_wins j JOIN players p ON p.uid=j.uid "
    "WHERE j.uid<>? ORDER BY j.id DESC LIMIT ?";

}  // namespace

// A null provider is replaced by the recording one, so the rest of the class can use _payouts
// without a check. The settings are parsed with exceptions off: text that is not valid JSON gives
// a value that is no object, and the list of forbidden locations then stays empty instead of
// construction failing.
PlayerService::PlayerService(const DataPack& data, std::unique_ptr<PayoutProvider> payouts)
    : _data(data), _payouts(std::move(payouts)) {
    if (!_payouts) _payouts = std::make_unique<RecordingPayoutProvider>();
    // Where the game shows no message (the game settings' forbiddenMessageLocations).
    json settings = json::parse(_data.gameSettings, nullptr, false);
    if (settings.is_object()) {
        auto forbidden = settings.find("forbiddenMessageLocations");
        if (forbidden != settings.end() && forbidden->is_array()) {
            for (const json& location : *forbidden) {
                if (location.is_string()) _forbiddenLocations.push_back(location.get<std::string>());
            }
        }
    }
}

PlayerService::~PlayerService() = default;

// Returns an empty text on success and the reason otherwise. The store is taken over only once it
// has opened, so a failed call leaves _store as it was.
std::string PlayerService::Open(const std::string& store, int poolSize) {
    auto opened = OpenStore(store, poolSize);
    if (!opened) return opened.Error();
    _store = std::move(*opened);
    return {};
}

// The same key id gives the same shard for as long as the process runs, which is what lets
// IssueCredentials and FindCredentials meet in one map while requests for other shards do not wait
// on its lock.
PlayerService::CredentialShard& PlayerService::ShardFor(const std::string& accessKeyId) {
    return _credentials[std::hash<std::string>{}(accessKeyId) % _credentials.size()];
}

// ---- identities ----------------------------------------------------------------------

Outcome PlayerService::CreateIdentity(const std::string& poolId, const std::string& address, int64_t nowMs) {
    // The part before the colon becomes the prefix of the new id; without a colon find gives npos
    // and the whole pool id is used. The 32 hex digits are then cut into groups of 8, 4, 4, 4 and
    // 12. This is done before Run, so a repeated transaction stores the same id.
    std::string region = poolId.substr(0, poolId.find(':'));
    std::string hex = RandomToken(32, kHex);
    std::string id = region + ":" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) +
                     "-" + hex.substr(16, 4) + "-" + hex.substr(20, 12);
    const std::string network = NetworkOf(address);
    // Unlike the checks made through Over, these two compare the count directly, so a rule of 0
    // admits no identity at all instead of lifting the limit.
    return Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        // The exact address, and its network with a bound of its own: one host holds a whole
        // IPv6 /64, and a farm of addresses sits in few networks.
        if (CountInWindow(s, "identity:" + address, kMinuteMs, nowMs) > _data.rules.identitiesPerAddressPerMinute) {
            return Outcome::Fail(Outcome::Kind::Refused, "Too many identities created from this address");
        }
        if (CountInWindow(s, "identity-net:" + network, kMinuteMs, nowMs) > _data.rules.identitiesPerNetworkPerMinute) {
            return Outcome::Fail(Outcome::Kind::Refused, "Too many identities created from this network");
        }
        s.Exec("INSERT INTO identities(identity_id, pool_id, created_ms, created_by, created_net) VALUES(?,?,?,?,?)",
               {id, poolId, nowMs, address, network});
        return Outcome::Success({{"IdentityId", id}});
    });
}

// A failed read gives the same false as an unknown id, so the answer errs on the side of not
// recognising an identity.
bool PlayerService::IdentityExists(const std::string& identityId) {
    bool found = false;
    Outcome outcome = Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        found = !s.Exec("SELECT 1 FROM identities WHERE identity_id=?", {identityId}).empty();
        return Outcome::Success(nullptr);
    });
    return outcome.ok() && found;
}

// Makes a key, stores it with its identity and returns it, or fails with a text for the caller.
// The credentials are generated before the transaction, so a second run of the lambda stores the
// same ones that are cached and returned afterwards.
Common::Result<Aws::Credentials> PlayerService::IssueCredentials(const std::string& identityId,
                                                                 const std::string& address, int64_t nowMs) {
    Aws::Credentials credentials{"ASIA" + RandomToken(16, kKeyAlphabet), RandomToken(40, kSecretAlphabet),
                                 RandomToken(96, kSecretAlphabet), nowMs + _data.rules.credentialLifetimeMs};
    const Rules::RateLimit& limit = _data.rules.credentialsPerHour;
    Outcome outcome = Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        // A client asks at each start and when its credentials expire; each issue is a row.
        if (Over(s, "credentials:" + identityId, limit.identity, kHourMs, nowMs) ||
            Over(s, "credentials-from:" + address, limit.address, kHourMs, nowMs)) {
            return Refused(kTooManyCredentials);
        }
        // Rows go a full day after they expire, not at once. Clearing them with each issue keeps
        // the table near the number of recent keys without a separate job.
        s.Exec("DELETE FROM credentials WHERE expiration_ms < ?", {nowMs - kDayMs});
        s.Exec(
            "INSERT INTO credentials(access_key_id, secret_key, session_token, identity_id, expiration_ms) "
            "VALUES(?,?,?,?,?)",
            {credentials.accessKeyId, credentials.secretKey, credentials.sessionToken, identityId,
             credentials.expirationMs});
        return Outcome::Success(nullptr);
    });
    if (!outcome.ok()) {
        // The text of a refusal reaches the caller as it is; any other failure is replaced by a
        // general text, so details of the store do not leave through this path.
        return Common::Fail(outcome.kind == Outcome::Kind::Refused ? outcome.error
                                                                   : "credentials could not be stored");
    }
    // Cached after the transaction has succeeded: done earlier, a failed write could leave a key
    // that this process accepts and the store does not know.
    Cache(ShardFor(credentials.accessKeyId), credentials.accessKeyId, {credentials, identityId});
    return credentials;
}

void PlayerService::Cache(CredentialShard& shard, const std::string& accessKeyId,
                          const std::pair<Aws::Credentials, std::string>& entry) {
    // The configured size is shared out over the shards, with at least one entry each. With a size
    // of 1000 and, say, 16 shards, a shard holds 62. A size below the number of shards, zero or
    // negative still gives one entry per shard.
    const size_t most = std::max<size_t>(1, static_cast<size_t>(std::max(1, _data.rules.credentialCacheSize)) /
                                                _credentials.size());
    std::unique_lock lock(shard.mutex);
    // Full: the one that expires first goes (a credential not cached is read from the store).
    while (shard.entries.size() >= most && !shard.entries.count(accessKeyId)) {
        // The search looks at the whole shard under its exclusive lock, so its cost grows with the
        // shard's size. A key that is already present skips the loop, since replacing its entry
        // does not make the map larger.
        auto first = std::min_element(shard.entries.begin(), shard.entries.end(), [](const auto& a, const auto& b) {
            return a.second.first.expirationMs < b.second.first.expirationMs;
        });
        shard.entries.erase(first);
    }
    shard.entries[accessKeyId] = entry;
}

// Looks in the cache first, then in the store, and caches what the store gave. Neither path
// compares the expiry with the clock; it is returned with the credentials for the caller to judge.
// An unknown key and a failed read both give an empty result.
std::optional<std::pair<Aws::Credentials, std::string>> PlayerService::FindCredentials(
    const std::string& accessKeyId) {
    CredentialShard& shard = ShardFor(accessKeyId);
    {
        // The shared lock ends with this block, before the store is read. Cache takes the same
        // mutex exclusively, so holding it further would deadlock, and a slow query would stop the
        // other users of the shard. Two threads may miss together; both then store the same entry.
        std::shared_lock lock(shard.mutex);
        if (auto it = shard.entries.find(accessKeyId); it != shard.entries.end()) return it->second;
    }
    std::optional<std::pair<Aws::Credentials, std::string>> found;
    Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        SqlRows row = s.Exec(
            "SELECT secret_key, session_token, expiration_ms, identity_id FROM credentials WHERE "
            "access_key_id=?",
            {accessKeyId});
        if (!row.empty()) {
            found = std::make_pair(Aws::Credentials{accessKeyId, row.Text(0), row.Text(1), row.Int(2)},
                                   row.Text(3));
        }
        return Outcome::Success(nullptr);
    });
    if (found) Cache(shard, accessKeyId, *found);
    return found;
}

// Locks one shard at a time, so under load the sum is not a snapshot of a single moment.
size_t PlayerService::CachedCredentials() {
    size_t count = 0;
    for (CredentialShard& shard : _credentials) {
        std::shared_lock lock(shard.mutex);
        count += shard.entries.size();
    }
    return count;
}

// ---- players --------------------------------------------------------------------------

std::optional<Outcome> PlayerService::Claim(SqlSession& s, const std::string& uid,
                                            const std::string& identity, int64_t nowMs, PlayerRow* row) {
    // The owner and, in the same query, what the wallet rules read of the player.
    SqlRows owner = s.Exec(
        "SELECT p.identity_id, i.uid, p.balance, p.next_win_ms, p.next_jackpot_ms, p.win_day, p.won_today, "
        "p.level_reached, a.revenue FROM players p LEFT JOIN identities i ON i.identity_id = p.identity_id "
        "LEFT JOIN ad_revenue a ON a.uid = p.uid AND a.day = ? WHERE p.uid=?",
        {nowMs / kDayMs, uid});
    // The UID exists. The row is filled before the ownership checks, so its contents mean
    // something to the caller only when the result is empty, which is how Claim says the request
    // may go on.
    if (!owner.empty()) {
        if (row) {
            row->balance = owner.Int(2);
            row->nextWinMs = owner.Int(3);
            row->nextJackpotMs = owner.Int(4);
            row->winDay = owner.Int(5);
            row->wonToday = owner.Int(6);
            row->levelReached = owner.Int(7);
            // The join finds no ad revenue row on a day without reports, and the column is then
            // null; that counts as no revenue.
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
    // From here on the UID is new and must be created. A read-only session cannot do that, so it
    // is left by exception before any write is tried; callers that run as Read depend on this for
    // a player's first request.
    if (s.ReadOnly()) throw NeedsWrite{};
    SqlRows bound = s.Exec("SELECT uid FROM identities WHERE identity_id=?", {identity});
    if (bound.empty()) return Outcome::Fail(Outcome::Kind::Forbidden, "Unknown identity");
    // The condition "uid IS NULL" in the update decides between two requests that bind the same
    // identity at once: the loser changes no row and is refused, even though its earlier select
    // still showed a free identity.
    if (!bound.IsNull(0, 0) ||
        s.Exec("UPDATE identities SET uid=? WHERE identity_id=? AND uid IS NULL", {uid, identity}).changes !=
            1) {
        return Outcome::Fail(Outcome::Kind::Forbidden,
                             "This identity already plays as another UID; an identity holds one UID");
    }
    std::string code;
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Ten tries with 6 characters, then ten with 8, so codes stay short until the short ones
        // are crowded. With 32 characters to choose from, 6 give about a billion codes and 8 about
        // a thousand times more.
        std::string candidate = RandomToken(attempt < 10 ? 6 : 8, kUpperAlnum);
        if (s.Exec("SELECT 1 FROM players WHERE referral_code=?", {candidate}).empty()) {
            code = candidate;
            break;
        }
    }
    // Thrown, not returned, as the identity has already been bound above: the player must not be
    // left half created.
    if (code.empty()) throw SqlError("cannot allocate a referral code");
    // The db_id is 24 characters long; WalletState shows its last four to other players and so
    // needs at least that many.
    s.Exec("INSERT INTO players(uid, identity_id, db_id, referral_code, created_ms) VALUES(?,?,?,?,?)",
           {uid, identity, RandomToken(24, kHex), code, nowMs});
    // Read back so that the caller gets the column defaults of the new row, not the zeros of an
    // empty PlayerRow.
    if (row) *row = LoadPlayer(s, uid, nowMs);
    return std::nullopt;
}

// Records the signature and lets the insert itself tell whether it was new: one changed row means
// first use, none means the signature was there already. A select followed by an insert would let
// two copies sent together both pass. An empty signature skips the check. The expiry is stored for
// Sweep.
std::optional<Outcome> PlayerService::AcceptOnce(SqlSession& s, const SignedOnce& once) {
    if (once.signature.empty()) return std::nullopt;
    SqlRows recorded = s.Exec("INSERT INTO seen_signatures(signature, expires_ms) VALUES(?,?) ON CONFLICT(signature) DO NOTHING",
                              {once.signature, once.validUntilMs});
    if (recorded.changes == 1) return std::nullopt;
    return Outcome::Fail(Outcome::Kind::Forbidden, "This request was already received: a signed request is accepted once");
}

// Books one movement of money; a negative amount is a debit, as WalletWithdraw uses it. The ledger
// row and the balance must change in the same transaction by the same amount, or RunAudit reports
// the player as mismatched. The balance is not checked here, so a caller that debits has to do so
// first.
void PlayerService::Credit(SqlSession& s, const std::string& uid, int64_t amount, const char* kind,
                           const std::string& ref, int64_t nowMs) {
    int64_t day = nowMs / kDayMs;
    // Neither result is read: an engine may send both with the next statement or the commit.
    s.Queue("INSERT INTO ledger(uid, amount, kind, day, ref, created_ms) VALUES(?,?,?,?,?,?)",
            {uid, amount, std::string(kind), day, ref, nowMs});
    s.Queue("UPDATE players SET balance = balance + ? WHERE uid=?", {amount, uid});
}

PlayerService::PlayerRow PlayerService::LoadPlayer(SqlSession& s, const std::string& uid, int64_t nowMs) {
    SqlRows row = s.Exec(
        "SELECT p.balance, p.next_win_ms, p.next_jackpot_ms, p.win_day, p.won_today, p.level_reached, "
        "a.revenue "
        "FROM players p LEFT JOIN ad_revenue a ON a.uid = p.uid AND a.day = ? WHERE p.uid=?",
        {nowMs / kDayMs, uid});
    // Callers come here after Claim has found or created the row, so its absence is an error of
    // the store and not an answer for the client.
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

// What the player may still win today. With a base cap of 100, revenue of 2.5 and a factor of 40
// the cap is 100 + 100 = 200; after 150 won today 50 are left. The result never drops below 0,
// even if the rules were lowered during the day.
int64_t PlayerService::Winnable(const PlayerRow& player, int64_t nowMs) const {
    // The stored total belongs to winDay. On a later day it counts as 0, so nothing has to reset
    // the players at midnight.
    int64_t wonToday = player.winDay == nowMs / kDayMs ? player.wonToday : 0;
    double funded = std::clamp(player.adRevenue, 0.0, _data.rules.maxAdRevenuePerDay);
    int64_t cap =
        _data.rules.dailyCapBase + static_cast<int64_t>(std::floor(funded * _data.rules.adRevenueToAmount));
    return std::max<int64_t>(0, cap - wonToday);
}

json PlayerService::WalletState(SqlSession& s, const std::string& uid, int64_t nowMs) {
    return WalletState(s, uid, LoadPlayer(s, uid, nowMs), nowMs);
}

// For callers inside a transaction that have the player row at hand; it reads the feed and leaves
// the rest to the overload that needs no database.
json PlayerService::WalletState(SqlSession& s, const std::string& uid, const PlayerRow& player,
                                int64_t nowMs) {
    return WalletState(player, s.Exec(kJackpotFeed, JackpotFeedValues(uid)), nowMs);
}

// Builds the reply from values already read and makes no query, so WalletGet and WalletAdd can
// call it after their transaction has ended and hold the connection for less time.
json PlayerService::WalletState(const PlayerRow& player, const SqlRows& wins, int64_t nowMs) const {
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
        // The number of the current ten-minute slot. Entry k is computed from slot - k alone, so
        // what is entry 0 now is entry 1 ten minutes later: the demo wins move down the list, and
        // all servers show the same ones without storing them.
        const int64_t slot = nowMs / (10 * 60 * 1000);
        for (int64_t k = 0; static_cast<int>(notifications.size()) < rules.jackpotNotificationCount; ++k) {
            const uint64_t mix = static_cast<uint64_t>(slot - k) * 0x9E3779B97F4A7C15ull;
            // The upper bits pick the option and lower ones the name below, so the two vary
            // separately. With weightings 70, 25 and 5 a pick of 80 becomes 10 after the first
            // option and -15 after the second, which is the one chosen.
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
    // The client's whole picture of the wallet. The wheel index of -1 means that no spin was made
    // in this call; WalletClaimJackpot puts the drawn index in its place. canPlayFeature turns
    // false once the day's cap is used up, while nextWinTime carries the cooldown on its own.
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

// Both Prefetch and the Exec that follows take their values from here, so the statement asked for
// ahead is the very one read later.
std::vector<SqlValue> PlayerService::JackpotFeedValues(const std::string& uid) const {
    return {uid, int64_t{_data.rules.jackpotNotificationCount}};
}

// A read in the usual case: Claim fills the player row with the same query that checks the owner,
// and the feed was asked for before it. Only a UID seen for the first time needs a write.
Outcome PlayerService::WalletGet(const std::string& uid, const std::string& identity, int64_t nowMs) {
    PlayerRow player;
    SqlRows feed;
    Outcome outcome = Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        s.Prefetch(kJackpotFeed, JackpotFeedValues(uid));
        if (auto refused = Claim(s, uid, identity, nowMs, &player)) return *refused;
        feed = s.Exec(kJackpotFeed, JackpotFeedValues(uid));
        return Outcome::Success(nullptr);
    });
    if (!outcome.ok()) return outcome;
    return Outcome::Success(WalletState(player, feed, nowMs));
}

Outcome PlayerService::WalletAdd(const std::string& uid, const std::string& identity, double amountToAdd,
                                 int64_t nowMs, const WinProof* proof, const NftClaim* nft, const SignedOnce& once) {
    const Rules& rules = _data.rules;
    int packSize = static_cast<int>(_data.levels.size());
    if (!proof && rules.requireWinProof) {
        return Outcome::Fail(Outcome::Kind::BadRequest, "Missing required field: winProof");
    }
    std::string digest;
    if (proof) {
        // Levels are counted from 1 and the vector from 0, hence the check before the index below:
        // level 1 is element 0 and level packSize is the last one.
        if (proof->level < 1 || proof->level > packSize) {
            return Outcome::Fail(Outcome::Kind::BadRequest, "winProof.level is not a level of the pack");
        }
        const Level& level = _data.levels[static_cast<size_t>(proof->level - 1)];
        // The proof is checked before the transaction, since it needs nothing but the level pack;
        // a bad proof then costs no connection, and a long game holds no lock.
        if (std::string why = CheckWinProof(level.fen, level.moveLimit, proof->moves); !why.empty()) {
            return Outcome::Fail(Outcome::Kind::BadRequest, "winProof refused: " + why);
        }
        // Made from the UID and the proof, the digest is the key of win_proofs and the ref of the
        // ledger row, so a credit can be traced back to the game that earned it.
        digest = WinProofDigest(uid, *proof);
    }
    PlayerRow player;
    SqlRows feed;
    Outcome outcome = Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
        s.Prefetch(kJackpotFeed, JackpotFeedValues(uid));
        // The lambda changes this row after a credit, so a second run has to start from a clean
        // one.
        player = {};
        if (auto refused = Claim(s, uid, identity, nowMs, &player)) return *refused;
        if (auto replayed = AcceptOnce(s, once)) return *replayed;
        if (!rules.walletActive) return Refused("The wallet is not active");
        if (proof) {
            // While proofs are optional the level the client reports is believed (see Levels), so
            // is the level of its proof: a credit lost on the way must not leave the next level
            // unpaid. Once proofs are required, only proven wins open levels.
            if (rules.requireWinProof && proof->level > player.levelReached) {
                return Outcome::Fail(Outcome::Kind::BadRequest, "winProof.level is not unlocked yet");
            }
            // A row with credited 0 is a proof that came during the cooldown or over the cap, and
            // it may still be paid; a row with 1 ends the request here. Without this check one
            // solved game could be sent again after each cooldown.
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
        // With 25 per win, an ask of 30.7 gives 25 and an ask of 10.9 gives 10; if the day has 4
        // left, both become 4. An ask below 1 gives 0 or less, which the condition on credit in
        // the next line leaves unpaid.
        credit = std::min(credit, Winnable(player, nowMs));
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
            // The CASE sees win_day as it was before this update. On the same day the credit is
            // added to won_today; on a new day it replaces the old total, and win_day moves on in
            // the same statement.
            s.Queue(
                "UPDATE players SET balance = balance + ?, won_today = CASE WHEN win_day=? THEN won_today + "
                "? "
                "ELSE CAST(? AS BIGINT) END, win_day=?, next_win_ms=? WHERE uid=?",
                {credit, day, credit, credit, day, nowMs + rules.winCooldownMs, uid});
            // The reply is built from this copy, not from a new read, so these lines must mirror
            // the update above; a change to one needs the same change in the other. The day's
            // total is worked out before winDay is overwritten, as it depends on the old day.
            player.balance += credit;
            player.wonToday = player.winDay == day ? player.wonToday + credit : credit;
            player.winDay = day;
            player.nextWinMs = nowMs + rules.winCooldownMs;
            // The day's cap counts the base amount; a verified NFT's bonus comes on top of it.
            if (nft) player.balance += CreditNftBonus(s, _data.nfts, uid, identity, *nft, credit, nowMs);
            // A credited proven win may be the one that qualifies a referral this player redeemed.
            if (proof) player.balance += PayQualifiedReferral(s, uid, nowMs);
        }
        // A win that is early or over the cap is answered with the unchanged state, whose
        // winConfig tells the client when the next paid win is possible.
        feed = s.Exec(kJackpotFeed, JackpotFeedValues(uid));
        return Outcome::Success(nullptr);
    });
    if (!outcome.ok()) return outcome;
    return Outcome::Success(WalletState(player, feed, nowMs));
}

Outcome PlayerService::WalletWithdraw(const std::string& uid, const std::string& identity, double amount,
                                      const std::string& account, int64_t nowMs, const SignedOnce& once) {
    const Rules& rules = _data.rules;
    // The amount is the balance the player was shown: it is paid when the balance covers it
    // (a shown balance that lags behind is no reason to refuse), up to the day's limit.
    // Three phases, none of them holding a lock across the provider call: (1) the debit and a
    // pending payout row with its idempotency key, committed together; (2) the provider is paid
    // under that key outside any transaction (a transaction may run twice, a payment must not);
    // (3) the answer is recorded: paid, or refunded on a definite refusal. An unknown answer
    // leaves the payout pending for the recovery pass (Payouts.cpp), which asks the provider.
    PayoutRequest request;
    // Drawn once, before the transaction, so that a repeated run stores the same key as the one
    // the provider is later given.
    const std::string key = "po_" + RandomToken(26, kKeyAlphabet);
    const std::string accountKey = PayoutAccountKey(account);
    std::string held;
    Outcome debited = Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
        // A first run may have set a reason and then been repeated; a stale one would stop a
        // payout whose row says pending.
        held.clear();
        if (auto refused = Claim(s, uid, identity, nowMs)) return *refused;
        if (auto replayed = AcceptOnce(s, once)) return *replayed;
        if (!rules.walletActive) return Refused("The wallet is not active");
        // Checked before the conversion below, because NaN and infinity have no integer value.
        // Fractions are cut off: 12.9 asks for 12.
        if (!std::isfinite(amount) || amount < 1) return Refused("amount must be at least 1");
        const int64_t asked = static_cast<int64_t>(std::floor(amount));
        // The account rule the game checks the text with; the kind routes the payment.
        const auto kind = Common::PayoutAccountKindOf(account, rules.zebedeeSupported);
        if (!kind) return Refused(kind.Error());
        const bool gamertag = *kind == Common::PayoutAccountKind::Gamertag;
        // Read inside the Money transaction and not taken from the client, since the debit below
        // is decided on it.
        int64_t balance = LoadPlayer(s, uid, nowMs).balance;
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
            // Counts different levels with a credited proof: if the rules ask for 10 and the
            // player has won 7, the refusal says 3 more levels.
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
            // Sums what left the balances, which is the debit and not the amount sent; rows
            // without a debit fall back to their amount. Held payouts count as well, so waiting
            // for an operator does not free the day's limit.
            int64_t paidToday =
                s.Exec(
                     "SELECT COALESCE(SUM(COALESCE(debit, amount)), 0) FROM payouts WHERE uid=? AND "
                     "created_ms>=? AND status <> 'refunded'",
                     {uid, dayStart})
                    .Int();
            // The rest of the limit shortens the payout instead of refusing it: with a limit of
            // 1000, 800 already debited and 500 asked, 200 are paid. If the minimum is 300, the
            // same request is refused below.
            pay = std::min(pay, std::max<int64_t>(0, rules.withdrawDailyLimit - paidToday));
            // What the limit leaves must still reach the minimum: no payouts of a few units.
            if (pay <= 0 || pay < rules.withdrawMin)
                return Refused("Daily withdrawal limit reached, come back tomorrow to withdraw more");
        }
        // NFT partners' shares of what their tokens earned go to their accounts; the player is
        // paid the rest.
        const NftSplit split = PlanNftSplit(s, _data.nfts, uid, pay, balance);
        // A payout that looks like a farm's (one account for many identities, an identity of a
        // burst) is debited and held for an operator instead of sent.
        held = HoldReason(s, uid, identity, accountKey, nowMs);
        // The amount is the player's part and debit is all that leaves the balance: with pay 200
        // and a partner share of 30 the row holds 170 and 200. A held payout gets its reason and
        // no sent_ms, a pending one the reverse, so the row tells whether a payment was due to be
        // sent.
        int64_t payoutId =
            s.Exec(
                 "INSERT INTO payouts(uid, account, zebedee, amount, provider, created_ms, status, "
                 "idempotency_key, debit, account_key, hold_reason, sent_ms) VALUES(?,?,?,?,?,?,?,?,?,?,?,?) "
                 "RETURNING id",
                 {uid, account, int64_t{gamertag ? 1 : 0}, pay - split.partner, _payouts->Name(),
                  nowMs, std::string(held.empty() ? "pending" : "held"), key, pay, accountKey,
                  held.empty() ? SqlValue(nullptr) : SqlValue(held), held.empty() ? SqlValue(nowMs) : SqlValue(nullptr)})
                .Int();
        // The full pay is debited, the partners' part included, and BookNftSplit then books that
        // part for them. Both carry the payout's id as their reference and commit together with
        // the payout row.
        Credit(s, uid, -pay, "withdraw", std::to_string(payoutId), nowMs);
        BookNftSplit(s, split, uid, std::to_string(payoutId), nowMs);
        request = PayoutRequest{payoutId, key, uid, account, gamertag, pay - split.partner};
        return Outcome::Success(nullptr);
    });
    if (!debited.ok()) return debited;
    // The debit is committed but the provider is not called. The client gets a refusal text
    // although its balance has gone down, and the reason for the hold goes to the log alone.
    if (!held.empty()) {
        if (_log) _log("payout " + std::to_string(request.payoutId) + " of " + uid + " held for review: " + held);
        return Outcome::Fail(Outcome::Kind::Refused, kHeldPayoutText);
    }
    // By now the debit and the payout row are stored, so a process that stops during this call
    // leaves a record with the key under which the provider can be asked.
    PayoutResult result = _payouts->Pay(request);
    return FinishWithdraw(request, result, nowMs);
}

// Adds reported ad revenue to the day's total, which raises the win cap through Winnable. It pays
// nothing by itself; the reply shows the new winnable amount.
Outcome PlayerService::WalletChangeLimit(const std::string& uid, const std::string& identity,
                                         const std::string& eventName, double adRevenue, int64_t nowMs,
                                         const SignedOnce& once) {
    (void)eventName;
    // A client reports its own revenue, so one report, and one day of reports, fund at most a
    // configured amount. A UID is one identity's only UID, so this holds per identity too.
    double funded = std::clamp(adRevenue, 0.0, _data.rules.maxAdRevenuePerEvent);
    double dayMax = _data.rules.maxAdRevenuePerDay;
    return Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        if (auto refused = Claim(s, uid, identity, nowMs)) return *refused;
        if (auto replayed = AcceptOnce(s, once)) return *replayed;
        // The first report of the day is inserted, later ones are added, and both stop at the
        // day's maximum: with a maximum of 5 and 4.5 stored, a report of 1 gives 5. Adding inside
        // the statement keeps two reports that arrive together from losing one.
        s.Exec(
            "INSERT INTO ad_revenue(uid, day, revenue) VALUES(?,?,?) ON CONFLICT(uid, day) DO UPDATE SET "
            "revenue = CASE WHEN ad_revenue.revenue + excluded.revenue > ? THEN ? ELSE ad_revenue.revenue + "
            "excluded.revenue END",
            {uid, nowMs / kDayMs, std::min(funded, dayMax), dayMax, dayMax});
        return Outcome::Success(WalletState(s, uid, nowMs));
    });
}

// Draws one option by weighting and credits it. Jackpot money does not go through Winnable, so it
// neither uses up nor depends on the day's win cap; the cooldown is what limits it.
Outcome PlayerService::WalletClaimJackpot(const std::string& uid, const std::string& identity,
                                          int64_t nowMs, const SignedOnce& once) {
    const Rules& rules = _data.rules;
    return Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
        if (auto refused = Claim(s, uid, identity, nowMs)) return *refused;
        if (auto replayed = AcceptOnce(s, once)) return *replayed;
        if (!rules.walletActive) return Refused("The wallet is not active");
        if (rules.jackpotOptions.empty()) return Refused("No jackpot is configured");
        // A wheel that is still cooling down is refused, unlike an early win in WalletAdd, which
        // is answered with the unchanged state.
        if (nowMs < LoadPlayer(s, uid, nowMs).nextJackpotMs) {
            return Refused("The jackpot is not ready yet");
        }
        double total = 0;
        for (const auto& option : rules.jackpotOptions) total += option.weighting;
        double pick = RandomUnit() * total;
        size_t index = 0;
        // The pick falls in [0, total). With weightings 70, 25 and 5 a pick of 96 goes to 26, then
        // to 1, and the loop ends at the third option. Stopping one short of the end makes the
        // last option the fallback, so rounding cannot lead past the list.
        for (; index + 1 < rules.jackpotOptions.size(); ++index) {
            pick -= rules.jackpotOptions[index].weighting;
            if (pick < 0) break;
        }
        const JackpotOption& won = rules.jackpotOptions[index];
        Credit(s, uid, won.amount, "jackpot", won.name, nowMs);
        // This row feeds the notifications of other players; the money itself was booked by
        // Credit.
        s.Exec("INSERT INTO jackpot_wins(uid, jackpot_name, amount, created_ms) VALUES(?,?,?,?)",
               {uid, won.name, int64_t{won.amount}, nowMs});
        // Must come before WalletState, which reads the player again and reports the time of the
        // next spin.
        s.Exec("UPDATE players SET next_jackpot_ms=? WHERE uid=?", {nowMs + rules.jackpotCooldownMs, uid});
        json state = WalletState(s, uid, nowMs);
        // The position in jackpotOptions, so the client can show the option that was really drawn.
        state["nextWin_jackpotWheel"] = static_cast<int>(index);
        return Outcome::Success(std::move(state));
    });
}

// ---- referrals ------------------------------------------------------------------------

int64_t PlayerService::LevelsWon(SqlSession& s, const std::string& uid) {
    return s.Exec("SELECT COUNT(DISTINCT level) FROM win_proofs WHERE uid=? AND credited=1", {uid}).Int();
}

// Pays the referred player's reward once enough levels are won and returns what was credited, so
// WalletAdd can add it to its copy of the balance. It gives 0 when no referral is waiting or
// levels are missing. The proof of the current win has to be stored first, or that win would not
// be counted.
int64_t PlayerService::PayQualifiedReferral(SqlSession& s, const std::string& uid, int64_t nowMs) {
    SqlRows held =
        s.Exec("SELECT user_reward, user_paid, code FROM referral_uses WHERE user_uid=? AND qualified=0", {uid});
    if (held.empty() || LevelsWon(s, uid) < _data.rules.referralLevelsToReward) return 0;
    // Both sides now: this player's reward at once, the code's owner's at their next "get".
    s.Exec("UPDATE referral_uses SET qualified=1, user_paid=1 WHERE user_uid=?", {uid});
    // The values were read before the update set user_paid, so an earlier payment is still visible
    // here. The amount is the one stored when the code was redeemed, so a later change of the
    // rules does not alter it.
    const int64_t reward = held.Int(0, 1) == 0 ? held.Int(0, 0) : 0;
    if (reward > 0) Credit(s, uid, reward, "referralUser", held.Text(0, 2), nowMs);
    return reward;
}

// Returns the player's own code and collects what is owed to its owner. With nothing to collect it
// stays a read; the exception for a write comes only when there are uses to mark as paid.
Outcome PlayerService::ReferralGet(const std::string& uid, const std::string& identity, int64_t nowMs) {
    return Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        if (auto refused = Claim(s, uid, identity, nowMs)) return *refused;
        // Only the uses whose referred player has won the levels the rules ask for are paid.
        SqlRows pending = s.Exec(
            "SELECT COALESCE(SUM(owner_reward),0), COUNT(*) FROM referral_uses WHERE owner_uid=? AND "
            "owner_paid=0 AND qualified=1",
            {uid});
        int64_t reward = pending.Int(0);
        int64_t count = pending.Int(1);
        if (count > 0) {
            if (s.ReadOnly()) throw NeedsWrite{};
            // The condition is the same as in the sum above, so the rows marked are the rows
            // counted. They are marked even when their reward is 0, or they would be reported as
            // new referrals on each call.
            s.Exec("UPDATE referral_uses SET owner_paid=1 WHERE owner_uid=? AND owner_paid=0 AND qualified=1",
                   {uid});
            if (reward > 0) Credit(s, uid, reward, "referralOwner", std::to_string(count), nowMs);
        }
        std::string code = s.Exec("SELECT referral_code FROM players WHERE uid=?", {uid}).Text();
        // Built after the credit, so the balance in the reply already holds the reward.
        json state = WalletState(s, uid, nowMs);
        state["code"] = code;
        state["context"] = _data.rules.referralContext;
        state["referralReward"] = reward;
        state["newReferralCount"] = count;
        return Outcome::Success(std::move(state));
    });
}

Outcome PlayerService::ReferralUse(const std::string& uid, const std::string& identity,
                                   const std::string& rawCode, int64_t nowMs, const SignedOnce& once) {
    // Codes are made of capitals and digits, so typed ones are brought to that form: " ab2 cd3"
    // becomes "AB2CD3".
    std::string code;
    for (char c : rawCode) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
        if (auto refused = Claim(s, uid, identity, nowMs)) return *refused;
        if (auto replayed = AcceptOnce(s, once)) return *replayed;
        SqlRows owner = s.Exec("SELECT uid, identity_id FROM players WHERE referral_code=?", {code});
        if (owner.empty()) return Refused("Referral code not found");
        std::string ownerUid = owner.Text(0);
        // The identity is compared as well as the UID, since an older identity may own several
        // players.
        if (ownerUid == uid || owner.Text(1) == identity)
            return Refused("You cannot use your own referral code");
        // One redemption per player also keeps the search below simple: a player has at most one
        // referrer, so the chain is a single path.
        if (!s.Exec("SELECT 1 FROM referral_uses WHERE user_uid=?", {uid}).empty()) {
            return Refused("A referral code has already been used on this account");
        }
        // Follow who referred the owner, and who referred them: a chain back to this player
        // would be a circle of players paying each other.
        std::string link = ownerUid;
        // Say A used B's code and B used C's. If C now enters A's code, the walk goes from A to B
        // to C, meets the player and refuses. The fixed depth bounds the number of queries; a
        // longer chain is let through unchecked beyond it.
        for (int depth = 0; depth < kReferralChainDepth; ++depth) {
            SqlRows up = s.Exec("SELECT owner_uid FROM referral_uses WHERE user_uid=?", {link});
            if (up.empty()) break;
            link = up.Text();
            if (link == uid) return Refused("Referral codes cannot be used in a circle");
        }
        const Rules& rules = _data.rules;
        // A code redeemed by a player who has not played pays nobody yet: both rewards wait for
        // the levels this player wins (PayQualifiedReferral).
        const bool qualified = LevelsWon(s, uid) >= rules.referralLevelsToReward;
        // Paid now only if the player already has the levels; otherwise 0 is reported, and the
        // reward comes with the win that qualifies it.
        const int64_t reward = qualified ? std::max(0, rules.referralRewardUser) : 0;
        // The rewards are written down as they stand today, so both sides later get what applied
        // at redemption. user_paid and qualified start equal, because a player who qualifies now
        // is paid in this transaction; the owner's part waits for their ReferralGet.
        s.Exec(
            "INSERT INTO referral_uses(user_uid, owner_uid, code, owner_reward, created_ms, user_reward, "
            "user_paid, qualified) VALUES(?,?,?,?,?,?,?,?)",
            {uid, ownerUid, code, int64_t{rules.referralRewardOwner}, nowMs, int64_t{rules.referralRewardUser},
             int64_t{qualified ? 1 : 0}, int64_t{qualified ? 1 : 0}});
        if (reward > 0) Credit(s, uid, reward, "referralUser", code, nowMs);
        std::string own = s.Exec("SELECT referral_code FROM players WHERE uid=?", {uid}).Text();
        json state = WalletState(s, uid, nowMs);
        state["code"] = own;
        state["context"] = rules.referralContext;
        state["referralReward"] = reward;
        state["newReferralCount"] = 0;
        return Outcome::Success(std::move(state));
    });
}

// ---- levels, ids ----------------------------------------------------------------------

Outcome PlayerService::Levels(const std::string& uid, const std::string& identity, int lastLevel,
                              int64_t nowMs) {
    return Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        if (auto refused = Claim(s, uid, identity, nowMs)) return *refused;
        int64_t stored = s.Exec("SELECT level_reached FROM players WHERE uid=?", {uid}).Int();
        int packSize = static_cast<int>(_data.levels.size());
        // A stored level beyond the pack, as after the pack became shorter, is shown as the last
        // one, and one below 1 as the first. The pack must hold at least one level for this range
        // to be valid.
        int reached = std::clamp(static_cast<int>(std::min<int64_t>(stored, packSize)), 1, packSize);
        // Until the client proves its wins, the level it reports is believed, as before; once
        // proofs are required only they open levels.
        if (!_data.rules.requireWinProof && lastLevel > reached) {
            if (s.ReadOnly()) throw NeedsWrite{};
            // The reported level is cut to the pack before it is stored: 999 with 50 levels gives
            // 50. A lower report than the stored level never gets here, so progress does not go
            // back.
            reached = std::clamp(lastLevel, 1, packSize);
            s.Exec("UPDATE players SET level_reached=? WHERE uid=?", {int64_t{reached}, uid});
        }
        // The whole pack is sent, levels not yet reached included; levelReached tells the client
        // how far the player may go.
        json levels = json::array();
        for (const Level& level : _data.levels)
            levels.push_back({{"Fen", level.fen}, {"MoveLimit", level.moveLimit}});
        return Outcome::Success({{"levels", std::move(levels)}, {"levelReached", reached}});
    });
}

// Goes through Claim, so a new UID is created by this call and gets its db_id then.
Outcome PlayerService::DatabaseId(const std::string& uid, const std::string& identity, int64_t nowMs) {
    return Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        if (auto refused = Claim(s, uid, identity, nowMs)) return *refused;
        return Outcome::Success({{"DBID", s.Exec("SELECT db_id FROM players WHERE uid=?", {uid}).Text()}});
    });
}

// ---- messages -------------------------------------------------------------------------

namespace {

// Works on a copy, so the message in the caller's list keeps its "{base}" placeholder and can be
// prepared again for another address. The count of showings is filled in only where the message
// has recurring conditions.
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

// An empty text stands for any missing or misshapen step on the way, so a comparison with "Reward"
// simply fails. When it succeeds, info and clickAction are known to be objects, which
// ClaimInstantReward relies on.
std::string ActionType(const json& message) {
    auto info = message.find("info");
    if (info == message.end() || !info->is_object()) return {};
    auto action = info->find("clickAction");
    if (action == info->end() || !action->is_object()) return {};
    return JsonText(*action, "type");
}

}  // namespace

// Gives the message rules a function that looks up a statistic by name. It keeps a reference to
// the session, so it must not be used after the transaction it was made in. The cache is held by a
// shared pointer, so copies of the function share what was already read.
MessageStat PlayerService::PlayerStats(SqlSession& s, const std::string& uid) {
    // Read once each, when a message's rules first ask for it.
    auto cache = std::make_shared<std::map<std::string, double>>();
    return [this, &s, uid, cache](const std::string& prop) -> double {
        auto known = [&](const char* name) {
            // The lengths are compared first, as std::equal reads as many characters of the name
            // as the property has. Case is ignored, so "LevelReached" matches too.
            return prop.size() == std::strlen(name) &&
                   std::equal(prop.begin(), prop.end(), name, [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                   });
        };
        const char* query = nullptr;
        if (known("levelReached")) {
            query = "SELECT level_reached FROM players WHERE uid=?";
        } else if (known("levelsWon")) {
            query = "SELECT COUNT(*) FROM ledger WHERE uid=? AND kind='win'";
        } else if (known("withdrawals")) {
            query = "SELECT COUNT(*) FROM payouts WHERE uid=? AND status='paid'";
        } else {
            return -1;  // not known here: what the game reads while its statistics are off
        }
        // The query text is the key, so a property written in different cases is still read once.
        // A player without a row gives -1, the same as an unknown property.
        auto at = cache->find(query);
        if (at == cache->end()) {
            SqlRows row = s.Exec(query, {uid});
            at = cache->emplace(query, row.empty() ? -1.0 : static_cast<double>(row.Int())).first;
        }
        return at->second;
    };
}

Outcome PlayerService::Messages(const std::string& uid, const std::string& identity,
                                const std::string& imageBase, int64_t nowMs) {
    return Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        if (auto refused = Claim(s, uid, identity, nowMs)) return *refused;
        const MessageStat stat = PlayerStats(s, uid);
        std::unordered_map<std::string, std::pair<int64_t, bool>> states;
        SqlRows rows = s.Exec("SELECT guid, seen, reward_claimed FROM message_state WHERE uid=?", {uid});
        for (size_t r = 0; r < rows.size(); ++r)
            states[rows.Text(r, 0)] = {rows.Int(r, 1), rows.Int(r, 2) != 0};
        json list = json::array();
        for (const json& message : PlayerMessages(s, uid)) {
            std::string guid = JsonText(message, "guid");
            auto state = states.find(guid);
            int64_t seen = state == states.end() ? 0 : state->second.first;
            bool claimed = state != states.end() && state->second.second;
            const json* recurring =
                message.contains("recurringConditions") && message["recurringConditions"].is_object()
                    ? &message["recurringConditions"]
                    : nullptr;
            // A message without recurring conditions, or without its own number, is shown once:
            // seen 1 drops it. With a maximum of 3 it goes on until seen reaches 3. A claimed
            // reward ends it whatever the count.
            int64_t maxShows = recurring ? recurring->value("maxTimesToShow", 1) : 1;
            if (claimed || seen >= maxShows) continue;  // done with for this player
            // Only what the game would show this player: the rules' statistics are the backend's.
            if (!MessageRulesHold(message, stat, _forbiddenLocations)) continue;
            list.push_back(PrepareMessage(message, seen, imageBase));
            // Applied to the prepared copy in the list, after the rules have been tested on the
            // original message.
            MarkMetConditions(list.back(), stat);
        }
        return Outcome::Success({{"messages", std::move(list)}});
    });
}

Outcome PlayerService::MessageByGuid(const std::string& uid, const std::string& identity,
                                     const std::string& guid, const std::string& imageBase, int64_t nowMs) {
    return Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        if (auto refused = Claim(s, uid, identity, nowMs)) return *refused;
        // The lookup is made for this player, so the same guid need not give the same result for
        // another. The counts of showings and claims are not tested here: a message already seen
        // can be fetched again by its id.
        std::optional<json> message = FindMessage(s, uid, guid);
        const MessageStat stat = PlayerStats(s, uid);
        // The game shows a message fetched by id whatever its rules: one they keep from this
        // player is not given.
        if (!message || !MessageRulesHold(*message, stat, _forbiddenLocations))
            return Refused("Message not found: " + guid);
        SqlRows state = s.Exec("SELECT seen FROM message_state WHERE uid=? AND guid=?", {uid, guid});
        int64_t seen = state.empty() ? 0 : state.Int();
        json prepared = PrepareMessage(*message, seen, imageBase);
        MarkMetConditions(prepared, stat);
        return Outcome::Success({{"messages", json::array({std::move(prepared)})}});
    });
}

// Counts a click or a showing; the showings are what Messages compares with the maximum. The first
// mark creates the row with a count of 1, and the other counter is left alone.
Outcome PlayerService::MessageMark(const std::string& uid, const std::string& identity,
                                   const std::string& guid, bool clicked, int64_t nowMs) {
    return Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        if (auto refused = Claim(s, uid, identity, nowMs)) return *refused;
        // Keeps rows out of message_state for ids that are not messages of this player.
        if (!FindMessage(s, uid, guid)) return Refused("Message not found: " + guid);
        s.Exec(clicked ? "INSERT INTO message_state(uid, guid, clicked) VALUES(?,?,1) "
                         "ON CONFLICT(uid, guid) DO UPDATE SET clicked = message_state.clicked + 1"
                       : "INSERT INTO message_state(uid, guid, seen) VALUES(?,?,1) "
                         "ON CONFLICT(uid, guid) DO UPDATE SET seen = message_state.seen + 1",
               {uid, guid});
        return Outcome::Success(json::object());
    });
}

Outcome PlayerService::ClaimInstantReward(const std::string& uid, const std::string& identity,
                                          const std::string& guid, int64_t nowMs, const SignedOnce& once) {
    // Checks and payment share one transaction, so the claimed mark and the credit are stored
    // together: a reward is neither paid without its mark nor marked without being paid.
    return Run(TxKind::Money, [&](SqlSession& s) -> Outcome {
        if (auto refused = Claim(s, uid, identity, nowMs)) return *refused;
        if (auto replayed = AcceptOnce(s, once)) return *replayed;
        std::optional<json> message = FindMessage(s, uid, guid);
        // A reward is paid only for a message this player was given: its rules hold for them.
        if (!message || ActionType(*message) != "Reward" ||
            !MessageRulesHold(*message, PlayerStats(s, uid), _forbiddenLocations))
            return Refused("No instant reward for message " + guid);
        SqlRows state =
            s.Exec("SELECT reward_claimed FROM message_state WHERE uid=? AND guid=?", {uid, guid});
        if (!state.empty() && state.Int() != 0) return Refused("Reward already claimed");
        int64_t amount = 0;
        // The default returned by value is a temporary; binding it to this const reference keeps
        // it alive to the end of the lambda.
        const json& rewards = (*message)["info"]["clickAction"].value("rewards", json::array());
        for (const json& reward : rewards) {
            // Each amount is cut to a whole number before it is added, so 1.9 and 1.9 make 2 and
            // not 3. Entries that are not objects are passed over.
            if (reward.is_object()) amount += static_cast<int64_t>(JsonNumber(reward, "amount"));
        }
        if (amount <= 0) return Refused("No instant reward for message " + guid);
        // Sets the flag without touching the counts of showings and clicks in an existing row.
        s.Exec(
            "INSERT INTO message_state(uid, guid, reward_claimed) VALUES(?,?,1) "
            "ON CONFLICT(uid, guid) DO UPDATE SET reward_claimed = 1",
            {uid, guid});
        Credit(s, uid, amount, "instantReward", guid, nowMs);
        return Outcome::Success(WalletState(s, uid, nowMs));
    });
}

// ---- events ---------------------------------------------------------------------------

Outcome PlayerService::RecordEvents(const json& events, const std::string& identity, const std::string& address,
                                   int64_t nowMs) {
    // The events are turned into text before the transaction: the byte limits need the total size
    // first, and the same text is then stored in the data column without doing the work again.
    int64_t bytes = 0;
    std::vector<std::string> data;
    data.reserve(events.size());
    for (const json& event : events) {
        data.push_back(event.dump());
        bytes += static_cast<int64_t>(data.back().size());
    }
    const Rules& rules = _data.rules;
    const int64_t count = static_cast<int64_t>(events.size());
    return Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        // The batch is counted as a whole before any event is stored, so one that would pass a
        // limit is refused entirely, not cut short. The checks stop at the first limit that is
        // passed.
        if (Over(s, "events:" + identity, rules.eventsPerMinute.identity, kMinuteMs, nowMs, count) ||
            Over(s, "events-from:" + address, rules.eventsPerMinute.address, kMinuteMs, nowMs, count) ||
            Over(s, "event-bytes:" + identity, rules.eventBytesPerMinute.identity, kMinuteMs, nowMs, bytes) ||
            Over(s, "event-bytes-from:" + address, rules.eventBytesPerMinute.address, kMinuteMs, nowMs, bytes)) {
            return Refused("Too many events; they were not recorded");
        }
        std::string claimed;
        for (size_t i = 0; i < events.size(); ++i) {
            const json& event = events[i];
            std::string uid = JsonText(event, "UID");
            // Only the identity's own UID (which the first event may claim, as any operation).
            if (!uid.empty() && uid != claimed) {
                if (auto refused = Claim(s, uid, identity, nowMs)) return *refused;
                claimed = uid;
            }
            s.Exec(
                "INSERT INTO events(uid, dbid, game_name, session_id, version, location, description, "
                "description2, description3, number1, number2, country, data, received_ms) "
                "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                {uid, JsonText(event, "DBID"), JsonText(event, "gameName"), JsonText(event, "sessionID"),
                 JsonText(event, "version"), JsonText(event, "location"), JsonText(event, "eventDescription"),
                 JsonText(event, "eventDescription2"), JsonText(event, "eventDescription3"),
                 JsonNumber(event, "numberInfo"), JsonNumber(event, "numberInfo2"),
                 JsonText(event, "country"), data[i], nowMs});
        }
        return Outcome::Success(json::object());
    });
}

// ---- feedback -------------------------------------------------------------------------

Outcome PlayerService::RecordFeedback(const FeedbackRow& row, const std::string& address) {
    const Rules::RateLimit& limit = _data.rules.feedbackPerHour;
    return Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        if (auto refused = Claim(s, row.uid, row.identity, row.receivedMs)) return *refused;
        if (Over(s, "feedback:" + row.identity, limit.identity, kHourMs, row.receivedMs) ||
            Over(s, "feedback-from:" + address, limit.address, kHourMs, row.receivedMs)) {
            return Refused("You have sent many messages in a short time. Please try again later");
        }
        // The player's words go in as a bound value, never into the statement.
        s.Exec(
            "INSERT INTO feedback(uid, identity_id, text, app_version, device_model, operating_system, "
            "received_ms) VALUES(?,?,?,?,?,?,?)",
            {row.uid, row.identity, row.text, row.appVersion, row.deviceModel, row.operatingSystem, row.receivedMs});
        return Outcome::Success(json{{"stored", true}});
    });
}

// ---- audit ----------------------------------------------------------------------------

PlayerService::Audit PlayerService::RunAudit() {
    Audit audit;
    Outcome outcome = Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        SqlRows players = s.Exec("SELECT COUNT(*), COALESCE(SUM(balance),0) FROM players");
        audit.players = players.Int(0);
        audit.balanceTotal = players.Int(1);
        audit.ledgerTotal = s.Exec("SELECT COALESCE(SUM(amount),0) FROM ledger").Int();
        // A player without ledger rows sums to 0 through COALESCE; a plain SUM would give null,
        // the comparison would not be true, and a balance without any ledger entry would go
        // unnoticed.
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
    // A failed read is reported as -1, so it cannot be taken for an audit that found nothing.
    if (!outcome.ok()) audit.mismatched = -1;
    return audit;
}

// Removes signatures whose time has passed and counts of old windows. It reaches the keys that
// CountInWindow does not, since that clears a key only when the key is counted again. A failure is
// not reported; the rows stay for the next call.
void PlayerService::Sweep(int64_t nowMs) {
    Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        s.Exec("DELETE FROM seen_signatures WHERE expires_ms < ?", {nowMs});
        // The longest window counted is a day.
        s.Exec("DELETE FROM rate_counts WHERE window_start < ?", {nowMs - 2 * kDayMs});
        return Outcome::Success(nullptr);
    });
}

// Gives 0 for an unknown UID and for a failed read as well as for an empty wallet, and it creates
// no player, as it does not go through Claim.
int64_t PlayerService::Balance(const std::string& uid) {
    int64_t balance = 0;
    Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        SqlRows row = s.Exec("SELECT balance FROM players WHERE uid=?", {uid});
        balance = row.empty() ? 0 : row.Int();
        return Outcome::Success(nullptr);
    });
    return balance;
}

int64_t PlayerService::CountRows(const std::string& table) {
    // A table name cannot be a bound value and has to be part of the statement, so it is taken
    // from this list and not from the caller's text. A new table must be added here before it can
    // be counted.
    static const char* kTables[] = {"identities",     "credentials",       "players",
                                    "ledger",         "ad_revenue",        "payouts",
                                    "referral_uses",  "jackpot_wins",      "message_state",
                                    "events",         "win_proofs",        "rate_counts",
                                    "feedback",       "operator_messages", "nft_addresses",
                                    "nft_challenges", "partner_ledger",    "seen_signatures"};
    for (const char* known : kTables) {
        if (table == known) {
            // Stays -1 if the read fails, the same answer as for a name that is not in the list.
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
