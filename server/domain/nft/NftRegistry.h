#pragma once
// The NFTs the backend knows, standing in for the chain: which address owns which token, the
// token's kind, its earnings multiplier, its picture and, for partner and guild NFTs, the
// partner and the partner's share of what the token earns. Read from server/nfts.json (or the
// settings key "nftRegistry"); entries that make no sense are left out with a warning each.
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace Torvan::Server {

// The client's NFT_Type numbers.
enum class NftKind { Personal = 0, Guild = 1, Partner = 2 };

struct NftEntry {
    std::string id;
    std::string owner;  // "0x" + 40 lower-case hex digits
    NftKind kind = NftKind::Personal;
    double earningsMultiplier = 1;  // 1 .. kMaxNftMultiplier
    std::string image;              // address of the picture; "{base}" stands for this server
    std::string partnerId;          // empty for a personal NFT; [A-Za-z0-9_-] (a logo file name)
    std::string partnerName;
    double partnerSplit = 0;  // the partner's share of the token's earnings: 0, or (0, 1) for a guild
};

// Multipliers above this are refused: a bonus is the base times (multiplier - 1) in whole units.
constexpr double kMaxNftMultiplier = 100;

struct NftRegistry {
    std::vector<NftEntry> entries;
    const NftEntry* Find(const std::string& id) const;
    // The entries the address owns (lower-case "0x" form), in file order.
    std::vector<const NftEntry*> OwnedBy(const std::string& address) const;
};

// Reads a list of entries (or an object whose "nfts" is the list). Each refused entry adds one
// line to `warnings` naming its position and id and the reason.
NftRegistry ParseNftRegistry(const nlohmann::json& document, std::vector<std::string>& warnings);

}  // namespace Torvan::Server
