/*
 * Ties wallets to players by a signed challenge, pays a bonus on winnings for the NFT such a
 * wallet holds, and shares withdrawals with the NFT's partner. A challenge text is stored, signed
 * by the wallet and checked once, which leaves a proven address. Winnings credited under a proven
 * NFT add to a pot per player and token, and a withdrawal draws on the pots in two steps: a plan
 * that only reads, then a booking that writes it under a ref, by which it can be undone. Balances
 * and ledgers are written side by side, so a change to one needs the matching change to the other.
 * No function here opens a transaction, so grouping the writes is left to the caller.
 */
#include "server/domain/nft/Nft.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include "platform/eth/Eth.h"

namespace Torvan::Server {
namespace {

using nlohmann::json;

// Dividing a millisecond time by this gives the ledger's day number, counted from 1970 in UTC:
// 90000000 ms falls in day 1.
constexpr int64_t kDayMs = 24 * 3600 * 1000;
constexpr const char* kGameName = "Chess Puzzle";

// Hex of 16 random bytes, which makes each challenge text different, so a signature made for an
// earlier text does not fit a later one. A failed generator throws, since a challenge with a
// predictable nonce must not go out.
std::string Nonce() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
    return Eth::ToHex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// Drops the milliseconds, so the time shown to the player can be up to 999 ms earlier than the
// limit that is enforced. gmtime_r fills a local struct and so shares no state between threads.
std::string UtcTime(int64_t ms) {
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

// Replaces each "{base}" in place. The search goes on after the inserted text, so a base that
// itself contains "{base}" cannot make the loop run forever.
void ReplaceBase(std::string& address, const std::string& base) {
    static const std::string kBase = "{base}";
    for (size_t at = address.find(kBase); at != std::string::npos; at = address.find(kBase, at + base.size()))
        address.replace(at, kBase.size(), base);
}

// a * b / c rounded down, exact for any amounts of this game (0 <= a, b <= c).
int64_t Proportion(int64_t a, int64_t b, int64_t c) {
    // Keeps a zero or negative balance from reaching the division.
    if (c <= 0) return 0;
    // The product of two 64-bit amounts can overflow 64 bits, so it is formed in 128. With b <= c
    // the quotient is at most a and fits the way back.
    __extension__ using Wide = __int128;
    return static_cast<int64_t>(static_cast<Wide>(a) * b / c);
}

// What a player holds that was earned under one token: winnings and the bonus paid on them, kept
// apart because a withdrawal reports them separately.
struct Pot {
    std::string tokenId;
    int64_t base = 0;
    int64_t bonus = 0;
};

// Leaves out pots with nothing in them and sorts by token, so a plan lists its parts in a stable
// order.
std::vector<Pot> Pots(SqlSession& s, const std::string& uid) {
    SqlRows rows = s.Exec(
        "SELECT token_id, base, bonus FROM nft_pots WHERE uid=? AND (base > 0 OR bonus > 0) ORDER BY "
        "token_id",
        {uid});
    std::vector<Pot> pots;
    for (size_t r = 0; r < rows.size(); ++r)
        pots.push_back({rows.Text(r, 0), rows.Int(r, 1), rows.Int(r, 2)});
    return pots;
}

// A token's partner share of `amount` (rounded down: the rest stays the player's).
int64_t PartnerShare(const NftEntry* entry, int64_t amount) {
    // Without an entry, a positive split or a partner to pay, the whole amount stays with the
    // player. Otherwise 25 at a split of 0.5 gives 12 to the partner, and the clamp holds the
    // share within the amount even for a split above 1.
    if (!entry || entry->partnerSplit <= 0 || entry->partnerId.empty()) return 0;
    return std::clamp<int64_t>(
        static_cast<int64_t>(std::floor(static_cast<double>(amount) * entry->partnerSplit)), 0, amount);
}

}  // namespace

// Stores the full text, not only the nonce, because the signature is later checked against exactly
// these bytes. A change of wording therefore affects only challenges issued after it.
std::string IssueNftChallenge(SqlSession& s, const std::string& uid, const std::string& identity,
                              int64_t nowMs) {
    const int64_t expires = nowMs + kNftChallengeLifetimeMs;
    std::string text = std::string(kGameName) +
                       " asks you to confirm that this wallet is yours.\n\nPlayer: " + uid +
                       "\nNonce: " + Nonce() + "\nValid until: " + UtcTime(expires) +
                       "\n\nSigning this text costs nothing and allows no transaction.";
    // One open challenge per identity: asking again replaces the row, and a signature of the
    // earlier text no longer proves anything.
    s.Exec(
        "INSERT INTO nft_challenges(identity_id, uid, text, expires_ms) VALUES(?,?,?,?) "
        "ON CONFLICT(identity_id) DO UPDATE SET uid=excluded.uid, text=excluded.text, "
        "expires_ms=excluded.expires_ms",
        {identity, uid, text, expires});
    return text;
}

// Returns an empty string on success, else the problem as text. A malformed address is refused
// before the challenge is touched, so that mistake does not cost the player the challenge; the
// checks after the delete do.
std::string ProveNftAddress(SqlSession& s, const std::string& uid, const std::string& identity,
                            const std::string& walletAddress, const std::string& signatureHex,
                            int64_t nowMs) {
    const std::string address = Eth::NormalizeAddress(walletAddress);
    if (address.empty()) return "walletAddress is not an address (\"0x\" and 40 hex digits)";
    SqlRows open = s.Exec("SELECT text, expires_ms, uid FROM nft_challenges WHERE identity_id=?", {identity});
    if (open.empty()) return "No NFT challenge is open for this player: ask for a new one (nftChallenge)";
    // Used up by this attempt, whatever its result: a challenge proves one signature only.
    s.Exec("DELETE FROM nft_challenges WHERE identity_id=?", {identity});
    if (open.Text(0, 2) != uid) return "The NFT challenge was issued to another player: ask for a new one";
    // The last valid millisecond is the expiry itself.
    if (nowMs > open.Int(0, 1)) return "The NFT challenge has expired: ask for a new one (nftChallenge)";
    // Recovery yields the address of whichever key made the signature, so a well-formed signature
    // from another wallet passes this step. Only the comparison with the claimed address below
    // proves ownership.
    Eth::Recovered signer = Eth::RecoverPersonalSigner(open.Text(0, 0), signatureHex);
    if (!signer.error.empty()) return "nftSignature is not a valid signature: " + signer.error;
    if (signer.address != address)
        return "nftSignature was not made by the key of walletAddress " + address +
               ": the address is not proven";
    // An address belongs to one identity at a time: when another identity proves it, the row moves
    // over and the earlier one loses its proof.
    s.Exec(
        "INSERT INTO nft_addresses(address, identity_id, uid, proven_ms) VALUES(?,?,?,?) "
        "ON CONFLICT(address) DO UPDATE SET identity_id=excluded.identity_id, uid=excluded.uid, "
        "proven_ms=excluded.proven_ms",
        {address, identity, uid, nowMs});
    return {};
}

// Goes by identity, not by uid, and normalizes first, because the table holds addresses in that
// form.
bool NftAddressProven(SqlSession& s, const std::string& identity, const std::string& walletAddress) {
    const std::string address = Eth::NormalizeAddress(walletAddress);
    if (address.empty()) return false;
    return !s.Exec("SELECT 1 FROM nft_addresses WHERE address=? AND identity_id=?", {address, identity})
                .empty();
}

// Finds the NFT a claim means by the registry alone; whether the player has proven the wallet is
// checked separately. With no id and several NFTs in the wallet the choice is ambiguous, so the
// result is null.
const NftEntry* ClaimedNft(const NftRegistry& registry, const NftClaim& claim) {
    if (claim.walletAddress.empty()) return nullptr;
    const std::string address = Eth::NormalizeAddress(claim.walletAddress);
    if (claim.nftId.empty()) {
        // Nothing to choose between: a wallet holding one NFT is verified with it.
        const std::vector<const NftEntry*> owned = registry.OwnedBy(address);
        return owned.size() == 1 ? owned.front() : nullptr;
    }
    const NftEntry* entry = registry.Find(claim.nftId);
    // Owners are compared as text, so the registry has to keep them in the form NormalizeAddress
    // returns.
    return entry && entry->owner == address ? entry : nullptr;
}

// Both conditions must hold: the registry names the wallet as owner, and this identity has proven
// the wallet.
const NftEntry* VerifiedNft(SqlSession& s, const NftRegistry& registry, const std::string& identity,
                            const NftClaim& claim) {
    const NftEntry* entry = ClaimedNft(registry, claim);
    if (!entry) return nullptr;
    return NftAddressProven(s, identity, claim.walletAddress) ? entry : nullptr;
}

// Adds only the bonus to the balance; the base is noted in the pot but not credited here. At a
// multiplier of 1.25, a base of 10 gives 2.5, so a bonus of 2. Returns the bonus, 0 when no NFT is
// verified.
int64_t CreditNftBonus(SqlSession& s, const NftRegistry& registry, const std::string& uid,
                       const std::string& identity, const NftClaim& claim, int64_t base, int64_t nowMs) {
    if (base <= 0) return 0;
    const NftEntry* entry = VerifiedNft(s, registry, identity, claim);
    if (!entry) return 0;
    // Whole units only; the small epsilon keeps 10 * (1.3 - 1) from landing just below 3.
    const int64_t bonus =
        static_cast<int64_t>(std::floor(static_cast<double>(base) * (entry->earningsMultiplier - 1) + 1e-9));
    if (bonus > 0) {
        s.Exec("INSERT INTO ledger(uid, amount, kind, day, ref, created_ms) VALUES(?,?,?,?,?,?)",
               {uid, bonus, std::string("nftBonus"), nowMs / kDayMs, entry->id, nowMs});
        s.Exec("UPDATE players SET balance = balance + ? WHERE uid=?", {bonus, uid});
    }
    // Runs for a bonus of 0 too: the base was still earned under the token, and the partner's
    // share is taken from base and bonus together.
    s.Exec(
        "INSERT INTO nft_pots(uid, token_id, base, bonus) VALUES(?,?,?,?) ON CONFLICT(uid, token_id) DO "
        "UPDATE SET "
        "base = nft_pots.base + excluded.base, bonus = nft_pots.bonus + excluded.bonus",
        {uid, entry->id, base, bonus});
    return bonus;
}

// Computes without writing. BookNftSplit subtracts these exact figures, so the pots must not
// change between the two calls.
NftSplit PlanNftSplit(SqlSession& s, const NftRegistry& registry, const std::string& uid, int64_t amount,
                      int64_t balance) {
    NftSplit split;
    if (amount <= 0 || balance <= 0) return split;
    // Keeps the fraction at 1 or below, which Proportion relies on and which stops a pot from
    // giving more than it holds.
    amount = std::min(amount, balance);
    for (const Pot& pot : Pots(s, uid)) {
        NftSplit::Part part;
        part.tokenId = pot.tokenId;
        // Each pot gives the same fraction of itself as the withdrawal is of the balance.
        const int64_t taken = Proportion(pot.base + pot.bonus, amount, balance);
        // The total and the bonus are each rounded down and the base takes the difference, so the
        // parts add up to the total. A pot of 100 + 30, with 50 withdrawn from 200, gives 32 in
        // all: 7 bonus and 25 base.
        part.bonus = std::min(pot.bonus, Proportion(pot.bonus, amount, balance));
        part.base = std::min(pot.base, taken - part.bonus);
        const NftEntry* entry = registry.Find(pot.tokenId);
        part.partner = PartnerShare(entry, part.base + part.bonus);
        // A positive share implies a non-null entry, since PartnerShare returns 0 for null.
        if (part.partner > 0) part.partnerId = entry->partnerId;
        split.partner += part.partner;
        // A pot too small to give a whole unit still gets a part, with zeros.
        split.parts.push_back(std::move(part));
    }
    return split;
}

// Takes the parts out of the pots and records each under ref, which is all UndoNftSplit has to
// work from. It leaves the player's balance alone.
void BookNftSplit(SqlSession& s, const NftSplit& split, const std::string& uid, const std::string& ref,
                  int64_t nowMs) {
    for (const NftSplit::Part& part : split.parts) {
        s.Exec("UPDATE nft_pots SET base = base - ?, bonus = bonus - ? WHERE uid=? AND token_id=?",
               {part.base, part.bonus, uid, part.tokenId});
        s.Exec(
            "INSERT INTO nft_withdrawals(ref, uid, token_id, base, bonus, partner_id, partner) "
            "VALUES(?,?,?,?,?,?,?)",
            {ref, uid, part.tokenId, part.base, part.bonus, part.partnerId, part.partner});
        if (part.partner <= 0) continue;
        // The ledger line and the account balance take the same amount; AuditPartnerAccounts
        // compares the two.
        s.Exec(
            "INSERT INTO partner_ledger(partner_id, amount, kind, uid, token_id, ref, created_ms) "
            "VALUES(?,?,?,?,?,?,?)",
            {part.partnerId, part.partner, std::string("withdrawShare"), uid, part.tokenId, ref, nowMs});
        s.Exec(
            "INSERT INTO partner_accounts(partner_id, balance) VALUES(?,?) ON CONFLICT(partner_id) DO UPDATE "
            "SET "
            "balance = partner_accounts.balance + excluded.balance",
            {part.partnerId, part.partner});
    }
    s.Exec("DELETE FROM nft_pots WHERE uid=? AND base <= 0 AND bonus <= 0", {uid});
}

// Reverses a booking from its recorded rows, not from the registry, so a split or partner changed
// since then does not alter what is taken back. Returns the partner shares credited to the player;
// the rest of the withdrawal is not returned here.
int64_t UndoNftSplit(SqlSession& s, const std::string& uid, const std::string& ref, int64_t nowMs) {
    SqlRows parts = s.Exec(
        "SELECT token_id, base, bonus, partner_id, partner FROM nft_withdrawals WHERE ref=? AND uid=? ORDER "
        "BY "
        "token_id",
        {ref, uid});
    int64_t returned = 0;
    for (size_t r = 0; r < parts.size(); ++r) {
        const std::string token = parts.Text(r, 0);
        // An insert with a fallback to adding, because the booking deletes a pot it has emptied,
        // while new winnings may have opened it again.
        s.Exec(
            "INSERT INTO nft_pots(uid, token_id, base, bonus) VALUES(?,?,?,?) ON CONFLICT(uid, token_id) DO "
            "UPDATE "
            "SET base = nft_pots.base + excluded.base, bonus = nft_pots.bonus + excluded.bonus",
            {uid, token, parts.Int(r, 1), parts.Int(r, 2)});
        const int64_t share = parts.Int(r, 4);
        // The pot is already restored at this point; only the partner's side is skipped.
        if (share <= 0) continue;
        const std::string partner = parts.Text(r, 3);
        // The share is reversed by a negative line, so the original stays in the ledger and the
        // sum still matches the account.
        s.Exec(
            "INSERT INTO partner_ledger(partner_id, amount, kind, uid, token_id, ref, created_ms) "
            "VALUES(?,?,?,?,?,?,?)",
            {partner, -share, std::string("withdrawShareRefund"), uid, token, ref, nowMs});
        s.Exec("UPDATE partner_accounts SET balance = balance - ? WHERE partner_id=?", {share, partner});
        returned += share;
    }
    // With the rows gone, a second undo of the same ref finds no parts and returns 0.
    s.Exec("DELETE FROM nft_withdrawals WHERE ref=? AND uid=?", {ref, uid});
    if (returned > 0) {
        s.Exec("INSERT INTO ledger(uid, amount, kind, day, ref, created_ms) VALUES(?,?,?,?,?,?)",
               {uid, returned, std::string("nftShareRefund"), nowMs / kDayMs, ref, nowMs});
        s.Exec("UPDATE players SET balance = balance + ? WHERE uid=?", {returned, uid});
    }
    return returned;
}

// Builds the NFT section for the client, or JSON null when no wallet is claimed. An unproven
// wallet still gets the section, but with no NFT connected and an empty list.
json NftServerInfo(SqlSession& s, const NftRegistry& registry, int amountPerWin, const std::string& uid,
                   const std::string& identity, const NftClaim& claim, const std::string& imageBase,
                   int64_t balance) {
    if (claim.walletAddress.empty()) return nullptr;
    const std::string address = Eth::NormalizeAddress(claim.walletAddress);
    const bool proven = NftAddressProven(s, identity, claim.walletAddress);

    json valid = json::array();
    const NftEntry* connected = proven ? ClaimedNft(registry, claim) : nullptr;
    if (proven) {
        for (const NftEntry* entry : registry.OwnedBy(address)) {
            std::string image = entry->image;
            ReplaceBase(image, imageBase);
            valid.push_back({{"id", entry->id}, {"image", image}, {"multiplier", entry->earningsMultiplier}});
        }
    }

    // What a withdrawal of the whole balance would give each side.
    int64_t potBase = 0, potBonus = 0, partnerShare = 0;
    // Sums the pots of every token, not only the connected one, so the partner share is deducted
    // even while no NFT is connected. PlanNftSplit reaches the same shares for a full withdrawal,
    // since each pot then gives all of itself.
    for (const Pot& pot : Pots(s, uid)) {
        potBase += pot.base;
        potBonus += pot.bonus;
        partnerShare += PartnerShare(registry.Find(pot.tokenId), pot.base + pot.bonus);
    }
    // Read from the ledger, this is the total of bonuses ever credited; withdrawals lower potBonus
    // but not this figure.
    const int64_t bonusEarned =
        s.Exec("SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE uid=? AND kind='nftBonus'", {uid}).Int();
    // Keeps the player's withdrawable amount from going below zero when the pots exceed what is
    // left of the balance.
    partnerShare = std::min(partnerShare, balance);

    json info{{"validNFTConnected", connected != nullptr},
              {"walletID", address.empty() ? claim.walletAddress : address},
              {"partnerID", ""},
              {"partnerName", ""},
              {"nftImage", ""},
              {"currentBonusAmount", static_cast<double>(bonusEarned)},
              {"nextWin", static_cast<double>(amountPerWin)},
              {"earningsMultiplier", 1.0},
              {"cashoutBreakdown", nullptr},
              {"currentTotalAmount", static_cast<double>(balance)},
              {"currentWithdrawAmount", balance - partnerShare},
              {"validNFTs", std::move(valid)},
              {"addressProven", proven}};
    if (connected) {
        std::string image = connected->image;
        ReplaceBase(image, imageBase);
        const double partnerSplit = connected->partnerSplit;
        info["partnerID"] = connected->partnerId;
        info["partnerName"] = connected->partnerName;
        info["nftImage"] = image;
        info["earningsMultiplier"] = connected->earningsMultiplier;
        // Same epsilon as in CreditNftBonus, so the announced win agrees with the one paid: 10 at
        // 1.3 shows 13.
        info["nextWin"] = std::floor(amountPerWin * connected->earningsMultiplier + 1e-9);
        // With a balance of 200, one pot of 100 + 30 and a split of 0.5: 70 was earned without an
        // NFT, 170 is the balance less bonus, the partner gets 65 and the player 135. The amounts
        // cover all pots, while "split" is the connected token's alone.
        info["cashoutBreakdown"] = {
            {"nftDisconnectedAmount", std::max<int64_t>(0, balance - potBase - potBonus)},
            {"totalBaseAmount", std::max<int64_t>(0, balance - potBonus)},
            {"nftConnectedEarnings",
             {{"base", potBase},
              {"bonus", static_cast<double>(potBonus)},
              {"total", static_cast<double>(potBase + potBonus)}}},
            {"withdrawAmounts",
             {{"partner", partnerShare},
              {"user", balance - partnerShare},
              {"split", {{"user", 1.0 - partnerSplit}, {"partner", partnerSplit}}}}}};
    }
    return info;
}

// Compares stored partner balances with their ledger, in total and per account. The per-account
// count starts from the accounts, so ledger lines of a partner without an account show only as a
// difference between the totals.
NftPartnerAudit AuditPartnerAccounts(SqlSession& s) {
    NftPartnerAudit audit;
    SqlRows accounts = s.Exec("SELECT COUNT(*), COALESCE(SUM(balance), 0) FROM partner_accounts");
    audit.accounts = accounts.Int(0);
    audit.balanceTotal = accounts.Int(1);
    audit.ledgerTotal = s.Exec("SELECT COALESCE(SUM(amount), 0) FROM partner_ledger").Int();
    audit.mismatched =
        s.Exec(
             "SELECT COUNT(*) FROM partner_accounts a WHERE a.balance <> "
             "(SELECT COALESCE(SUM(amount), 0) FROM partner_ledger l WHERE l.partner_id = a.partner_id)")
            .Int();
    return audit;
}

}  // namespace Torvan::Server
