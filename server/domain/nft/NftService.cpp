/*
 * Runs each NFT operation as one transaction through Players::Run and builds the wallet reply
 * inside it. Challenge and Prove write: they go through Claim first, which either refuses or fills
 * the player row that the rest of the reply is built from. Prove needs a challenge issued earlier,
 * as it checks the signature against the open one. State only reads and reports the balance it is
 * handed.
 */
#include "server/domain/nft/NftService.h"

namespace Torvan::Server {
namespace {

using nlohmann::json;

}  // namespace

Outcome NftService::Challenge(const std::string& uid, const std::string& identity, const NftClaim& claim,
                              const std::string& imageBase, int64_t nowMs) {
    return _players.Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        Players::PlayerRow player;
        // A refusal leaves before a challenge is issued, so an open one is not replaced for a
        // caller who fails the claim.
        if (auto refused = _players.Claim(s, uid, identity, nowMs, &player)) return *refused;
        json state = _players.WalletState(s, uid, player, nowMs);
        state["nftChallenge"] = IssueNftChallenge(s, uid, identity, nowMs);
        state["nft"] = NftServerInfo(s, _players.Data().nfts, _players.Data().rules.amountPerWin, uid,
                                     identity, claim, imageBase, player.balance);
        return Outcome::Success(std::move(state));
    });
}

Outcome NftService::Prove(const std::string& uid, const std::string& identity, const NftClaim& claim,
                          const std::string& signatureHex, const std::string& imageBase, int64_t nowMs) {
    // A failed proof still commits: it uses the challenge up.
    std::string failed;
    Outcome outcome = _players.Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        // Should Run repeat the body, a reason left from an earlier attempt must not turn a later
        // success into a refusal.
        failed.clear();
        Players::PlayerRow player;
        if (auto refused = _players.Claim(s, uid, identity, nowMs, &player)) return *refused;
        failed = ProveNftAddress(s, uid, identity, claim.walletAddress, signatureHex, nowMs);
        // Success only lets the transaction commit; the null value is replaced by the refusal
        // below.
        if (!failed.empty()) return Outcome::Success(nullptr);
        json state = _players.WalletState(s, uid, player, nowMs);
        state["nft"] = NftServerInfo(s, _players.Data().nfts, _players.Data().rules.amountPerWin, uid,
                                     identity, claim, imageBase, player.balance);
        return Outcome::Success(std::move(state));
    });
    // The outcome is tested first, so a failed transaction returns its own error and not the
    // proof's reason.
    if (outcome.ok() && !failed.empty()) {
        _players.Log("NFT proof refused for " + uid + ": " + failed);
        return Outcome::Fail(Outcome::Kind::Refused, failed);
    }
    if (outcome.ok()) _players.Log("NFT address proven for " + uid + ": " + claim.walletAddress);
    return outcome;
}

json NftService::State(const std::string& uid, const std::string& identity, const NftClaim& claim,
                       const std::string& imageBase, int64_t balance) {
    if (claim.walletAddress.empty()) return nullptr;
    json info;
    Outcome outcome = _players.Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        info = NftServerInfo(s, _players.Data().nfts, _players.Data().rules.amountPerWin, uid, identity,
                             claim, imageBase, balance);
        return Outcome::Success(nullptr);
    });
    // `info` may be filled although the transaction failed, so the outcome decides whether it is
    // used.
    return outcome.ok() ? info : json(nullptr);
}

}  // namespace Torvan::Server
