/*
 * Creates identities and issues their temporary credentials, with the store as the record and a
 * sharded memory cache in front of credential lookups. Creation and issuing count the request and
 * insert the row in one write transaction. New credentials enter the cache only after that
 * transaction succeeded, and FindCredentials fills it again from the store on a miss. Both paths
 * choose the shard through ShardFor and insert through Cache, which takes the shard's lock itself,
 * so callers must not hold it.
 */
#include "server/domain/identity/IdentityService.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "server/domain/Support.h"

namespace Torvan::Server {

std::string NetworkOf(const std::string& address) {
    unsigned char bytes[16];
    char text[64];
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
        std::snprintf(text, sizeof text, "%u.%u.%u.0/24", bytes[0], bytes[1], bytes[2]);
        return text;
    }
    if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
        // Each pair of bytes forms one 16-bit group, without leading zeros: 0x0d and 0xb8 print as
        // "db8".
        std::snprintf(text, sizeof text, "%x:%x:%x:%x::/64", bytes[0] << 8 | bytes[1],
                      bytes[2] << 8 | bytes[3], bytes[4] << 8 | bytes[5], bytes[6] << 8 | bytes[7]);
        return text;
    }
    return address;
}

IdentityService::CredentialShard& IdentityService::ShardFor(const std::string& accessKeyId) {
    return _credentials[std::hash<std::string>{}(accessKeyId) % _credentials.size()];
}

Outcome IdentityService::Create(const std::string& poolId, const std::string& address, int64_t nowMs) {
    // The identity id takes over the part of the pool id before the colon; without a colon, find
    // gives npos and the whole pool id is used.
    std::string region = poolId.substr(0, poolId.find(':'));
    std::string hex = RandomToken(32, kHex);
    // Splits the 32 hex digits 8-4-4-4-12, the layout of a UUID.
    std::string id = region + ":" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) +
                     "-" + hex.substr(16, 4) + "-" + hex.substr(20, 12);
    const std::string network = NetworkOf(address);
    return _players.Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        // The exact address, and its network with a bound of its own: one host holds a whole
        // IPv6 /64, and a farm of addresses sits in few networks.
        if (CountInWindow(s, "identity:" + address, kMinuteMs, nowMs) >
            _players.Data().rules.identitiesPerAddressPerMinute) {
            return Outcome::Fail(Outcome::Kind::Refused, "Too many identities created from this address");
        }
        if (CountInWindow(s, "identity-net:" + network, kMinuteMs, nowMs) >
            _players.Data().rules.identitiesPerNetworkPerMinute) {
            return Outcome::Fail(Outcome::Kind::Refused, "Too many identities created from this network");
        }
        s.Exec(
            "INSERT INTO identities(identity_id, pool_id, created_ms, created_by, created_net) "
            "VALUES(?,?,?,?,?)",
            {id, poolId, nowMs, address, network});
        return Outcome::Success({{"IdentityId", id}});
    });
}

// A failed read also answers false, so false does not prove that the identity is absent.
bool IdentityService::Exists(const std::string& identityId) {
    bool found = false;
    Outcome outcome = _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        found = !s.Exec("SELECT 1 FROM identities WHERE identity_id=?", {identityId}).empty();
        return Outcome::Success(nullptr);
    });
    return outcome.ok() && found;
}

Common::Result<Aws::Credentials> IdentityService::IssueCredentials(const std::string& identityId,
                                                                   const std::string& address,
                                                                   int64_t nowMs) {
    // Made before the transaction, so the same values go into the row, the cache and the answer.
    Aws::Credentials credentials{"ASIA" + RandomToken(16, kKeyAlphabet), RandomToken(40, kSecretAlphabet),
                                 RandomToken(96, kSecretAlphabet),
                                 nowMs + _players.Data().rules.credentialLifetimeMs};
    const Rules::RateLimit& limit = _players.Data().rules.credentialsPerHour;
    Outcome outcome = _players.Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        // A client asks at each start and when its credentials expire; each issue is a row.
        if (Over(s, "credentials:" + identityId, limit.identity, kHourMs, nowMs) ||
            Over(s, "credentials-from:" + address, limit.address, kHourMs, nowMs)) {
            return Refused(kTooManyCredentials);
        }
        // Each issue also clears out credentials of any identity that expired more than a day ago.
        s.Exec("DELETE FROM credentials WHERE expiration_ms < ?", {nowMs - kDayMs});
        s.Exec(
            "INSERT INTO credentials(access_key_id, secret_key, session_token, identity_id, expiration_ms) "
            "VALUES(?,?,?,?,?)",
            {credentials.accessKeyId, credentials.secretKey, credentials.sessionToken, identityId,
             credentials.expirationMs});
        return Outcome::Success(nullptr);
    });
    if (!outcome.ok()) {
        // Only a refusal's own text reaches the caller; other failures are replaced by a general
        // message.
        return Common::Fail(outcome.kind == Outcome::Kind::Refused ? outcome.error
                                                                   : "credentials could not be stored");
    }
    Cache(ShardFor(credentials.accessKeyId), credentials.accessKeyId, {credentials, identityId});
    return credentials;
}

void IdentityService::Cache(CredentialShard& shard, const std::string& accessKeyId,
                            const std::pair<Aws::Credentials, std::string>& entry) {
    // The configured size is split evenly over the shards: 65536 over 32 gives 2048 each. The
    // division rounds down, and the outer max keeps at least one entry per shard when the size is
    // below 32.
    const size_t most = std::max<size_t>(
        1, static_cast<size_t>(std::max(1, _players.Data().rules.credentialCacheSize)) / _credentials.size());
    std::unique_lock lock(shard.mutex);
    // Full: the one that expires first goes (a credential not cached is read from the store).
    while (shard.entries.size() >= most && !shard.entries.count(accessKeyId)) {
        auto first =
            std::min_element(shard.entries.begin(), shard.entries.end(), [](const auto& a, const auto& b) {
                return a.second.first.expirationMs < b.second.first.expirationMs;
            });
        shard.entries.erase(first);
    }
    shard.entries[accessKeyId] = entry;
}

// Returns a copy, so the result stays valid after an eviction. Expiry is not checked here:
// expirationMs is handed to the caller with the rest. An unknown id and a failed read both give an
// empty result.
std::optional<std::pair<Aws::Credentials, std::string>> IdentityService::FindCredentials(
    const std::string& accessKeyId) {
    CredentialShard& shard = ShardFor(accessKeyId);
    {
        // This scope must end before Cache runs: Cache locks the same mutex exclusively, and a
        // shared_mutex cannot be upgraded by the thread that holds it. It also keeps the lock from
        // being held during the store read.
        std::shared_lock lock(shard.mutex);
        if (auto it = shard.entries.find(accessKeyId); it != shard.entries.end()) return it->second;
    }
    std::optional<std::pair<Aws::Credentials, std::string>> found;
    _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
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
    // Only hits are remembered, so an unknown id reads the store each time it is asked for.
    if (found) Cache(shard, accessKeyId, *found);
    return found;
}

size_t IdentityService::CachedCredentials() {
    size_t count = 0;
    for (CredentialShard& shard : _credentials) {
        // Shards are locked one after another, so under concurrent requests the sum is
        // approximate.
        std::shared_lock lock(shard.mutex);
        count += shard.entries.size();
    }
    return count;
}

Outcome IdentityService::DatabaseId(const std::string& uid, const std::string& identity, int64_t nowMs) {
    return _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        // The query below selects by uid alone, so Claim is the only step here that takes the
        // identity into account; its refusal ends the call before the id is read.
        if (auto refused = _players.Claim(s, uid, identity, nowMs)) return *refused;
        return Outcome::Success({{"DBID", s.Exec("SELECT db_id FROM players WHERE uid=?", {uid}).Text()}});
    });
}

}  // namespace Torvan::Server
