#pragma once
// The NFT bonus on the ledger: proof that a player holds the key of the wallet address the
// client names, the bonus credited on a win with a verified NFT, the partner's share taken on
// a withdrawal, and the reply's "nft" object. Each function runs inside the caller's
// transaction, so the bonus, the split and their ledger rows commit with the base amounts.
//
// Money model: every bonus is a ledger row of its own (kind "nftBonus", ref the token id) and
// part of the balance. What a token earned and is not withdrawn yet is kept per player and
// token (its "pot", base and bonus apart); a withdrawal takes its share of each pot in
// proportion to the amount, and a guild's share of what it takes goes to the guild's account
// (partner_accounts, with its own ledger), whether or not the NFT is still linked.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "server/domain/nft/NftRegistry.h"
#include "server/store/Store.h"

namespace Torvan::Server {

// What a wallet payload claims. Claims only: an address counts once its owner has signed a
// challenge of this server (see NftProve).
struct NftClaim {
    std::string walletAddress;  // as sent; empty: no wallet linked
    std::string nftId;          // empty: none chosen
};

// A challenge is valid this long after it was issued, and can be used once.
constexpr int64_t kNftChallengeLifetimeMs = 10 * 60 * 1000;

// Issues a new challenge for the identity (replacing an open one) and returns its text: it names
// the game, the player and a random nonce, and says until when it is valid.
std::string IssueNftChallenge(SqlSession& s, const std::string& uid, const std::string& identity,
                              int64_t nowMs);

// Checks a personal_sign signature of the identity's open challenge (which it uses up, right
// or wrong) and, when the signer is `walletAddress`, binds that address to the identity (moving
// it from any identity that proved it before). Returns why the proof failed, or empty.
std::string ProveNftAddress(SqlSession& s, const std::string& uid, const std::string& identity,
                            const std::string& walletAddress, const std::string& signatureHex, int64_t nowMs);

// Whether the identity has proven the address (any case; false for what is no address).
bool NftAddressProven(SqlSession& s, const std::string& identity, const std::string& walletAddress);

// The NFT a claim stands for: the one it names when the address owns it, or, when it names
// none, the address's only NFT; null when the address owns none, or several and none is named.
const NftEntry* ClaimedNft(const NftRegistry& registry, const NftClaim& claim);

// The claimed NFT (above) when its address is proven by the identity; else null.
const NftEntry* VerifiedNft(SqlSession& s, const NftRegistry& registry, const std::string& identity,
                            const NftClaim& claim);

// The bonus on a win of `base` with the verified NFT: base times (multiplier - 1), rounded
// down to whole units, credited as its own ledger row; base and bonus are added to the token's
// pot. Returns the bonus credited (0 without a verified NFT).
int64_t CreditNftBonus(SqlSession& s, const NftRegistry& registry, const std::string& uid,
                       const std::string& identity, const NftClaim& claim, int64_t base, int64_t nowMs);

// The partner shares of a withdrawal of `amount` from `balance`.
struct NftSplit {
    struct Part {
        std::string tokenId;
        std::string partnerId;  // empty: the token has no partner share
        int64_t base = 0;       // taken from the pot
        int64_t bonus = 0;
        int64_t partner = 0;  // the partner's share of base + bonus
    };
    std::vector<Part> parts;
    int64_t partner = 0;  // the sum of the partners' shares; the player is paid amount - partner
};
NftSplit PlanNftSplit(SqlSession& s, const NftRegistry& registry, const std::string& uid, int64_t amount,
                      int64_t balance);
// Takes the parts from the pots and credits each partner's share to its account, with `ref`
// (the payout) on the partner's ledger rows; the parts are kept under `ref`.
void BookNftSplit(SqlSession& s, const NftSplit& split, const std::string& uid, const std::string& ref,
                  int64_t nowMs);
// Undoes the split booked under `ref` when its payout failed: the partners' shares go back to
// the player (ledger kind "nftShareRefund") and the pots get back what was taken. Returns the
// amount given back to the player.
int64_t UndoNftSplit(SqlSession& s, const std::string& uid, const std::string& ref, int64_t nowMs);

// The reply's "nft" object for the claim: null without an address. `balance` is the balance
// the reply gives; "{base}" in image addresses becomes `imageBase`.
nlohmann::json NftServerInfo(SqlSession& s, const NftRegistry& registry, int amountPerWin,
                             const std::string& uid, const std::string& identity, const NftClaim& claim,
                             const std::string& imageBase, int64_t balance);

// Partner accounts for the audit: accounts whose balance differs from their ledger, and totals.
struct NftPartnerAudit {
    int64_t accounts = 0;
    int64_t mismatched = 0;
    int64_t ledgerTotal = 0;
    int64_t balanceTotal = 0;
};
NftPartnerAudit AuditPartnerAccounts(SqlSession& s);

}  // namespace Torvan::Server
