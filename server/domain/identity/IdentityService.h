#pragma once
// Identities: the Cognito identities clients create (bounded per address and per network), the
// temporary credentials issued to them (bounded per identity and address) that every signed
// request is checked against, and the player's database id.
#include <array>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/sigv4/SigV4.h"
#include "rules/Result.h"
#include "server/domain/Players.h"

namespace Torvan::Server {

// Why credentials were refused when an identity or an address asks for too many.
inline constexpr const char* kTooManyCredentials = "Too many requests for credentials; try again later";

// The network an address belongs to, as one household or one rented host holds it: an IPv4
// /24 or an IPv6 /64 ("192.0.2.0/24", "2001:db8:1:2::/64"). Text that is no address is a network
// of its own.
std::string NetworkOf(const std::string& address);

class IdentityService {
public:
    explicit IdentityService(Players& players) : _players(players) {}

    // A new identity in the pool, asked for from `address`: refused past the rules'
    // identitiesPerAddressPerMinute and identitiesPerNetworkPerMinute.
    Outcome Create(const std::string& poolId, const std::string& address, int64_t nowMs);
    bool Exists(const std::string& identityId);
    // New credentials for the identity, asked for from `address`; refused with
    // kTooManyCredentials past the rules' credentialsPerHour (per identity, per address), or
    // with why they could not be stored.
    Common::Result<Aws::Credentials> IssueCredentials(const std::string& identityId,
                                                      const std::string& address, int64_t nowMs);
    // The credentials and the identity they were issued to.
    std::optional<std::pair<Aws::Credentials, std::string>> FindCredentials(const std::string& accessKeyId);
    // How many credentials this server holds in memory (at most the rules' credentialCacheSize).
    size_t CachedCredentials();
    // The player's database id ("Framework-GetDBIDForUser").
    Outcome DatabaseId(const std::string& uid, const std::string& identity, int64_t nowMs);

private:
    // Issued credentials by access key id: every signed request looks one up, so they are
    // answered from memory once seen. They never change once issued, so a cache per process is
    // safe with several servers on one database; a miss reads the store. Sharded so that
    // requests do not meet on one lock.
    struct CredentialShard {
        std::shared_mutex mutex;
        std::unordered_map<std::string, std::pair<Aws::Credentials, std::string>> entries;
    };
    CredentialShard& ShardFor(const std::string& accessKeyId);
    // Remembers issued credentials in the cache, dropping others when the shard is full.
    void Cache(CredentialShard& shard, const std::string& accessKeyId,
               const std::pair<Aws::Credentials, std::string>& entry);

    Players& _players;
    std::array<CredentialShard, 32> _credentials;
};

}  // namespace Torvan::Server
