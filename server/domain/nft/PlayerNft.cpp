// The player operations of the NFT bonus: challenges, proofs and the reply's "nft" object.
// The ledger side (bonus, split) runs inside WalletAdd and WalletWithdraw (see Nft.h).
#include "server/domain/PlayerService.h"

namespace Torvan::Server {
namespace {

using nlohmann::json;

}  // namespace

Outcome PlayerService::NftChallenge(const std::string& uid, const std::string& identity,
                                    const NftClaim& claim, const std::string& imageBase, int64_t nowMs) {
    // The claim, the new challenge and the reply share one write transaction, so the client gets a
    // challenge text only if the challenge was stored with it.
    return Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        PlayerRow player;
        // Claim also fills `player`, whose balance goes into the "nft" object below; nothing after
        // this line may run on a refusal.
        if (auto refused = Claim(s, uid, identity, nowMs, &player)) return *refused;
        json state = WalletState(s, uid, player, nowMs);
        state["nftChallenge"] = IssueNftChallenge(s, uid, identity, nowMs);
        state["nft"] = NftServerInfo(s, _data.nfts, _data.rules.amountPerWin, uid, identity, claim, imageBase,
                                     player.balance);
        return Outcome::Success(std::move(state));
    });
}

Outcome PlayerService::NftProve(const std::string& uid, const std::string& identity, const NftClaim& claim,
                                const std::string& signatureHex, const std::string& imageBase,
                                int64_t nowMs) {
    // A failed proof still commits: it uses the challenge up.
    std::string failed;
    Outcome outcome = Run(TxKind::Write, [&](SqlSession& s) -> Outcome {
        // `failed` lives outside the body, so it is reset here in case the body runs more than
        // once.
        failed.clear();
        PlayerRow player;
        if (auto refused = Claim(s, uid, identity, nowMs, &player)) return *refused;
        failed = ProveNftAddress(s, uid, identity, claim.walletAddress, signatureHex, nowMs);
        // The reply is not built for a failed proof. This success carries the used-up challenge
        // through the commit, and the caller gets the refusal made after Run.
        if (!failed.empty()) return Outcome::Success(nullptr);
        json state = WalletState(s, uid, player, nowMs);
        state["nft"] = NftServerInfo(s, _data.nfts, _data.rules.amountPerWin, uid, identity, claim, imageBase,
                                     player.balance);
        return Outcome::Success(std::move(state));
    });
    // `failed` is empty when Claim refused, so that outcome passes through unchanged; only a
    // committed failed proof becomes Refused here.
    if (outcome.ok() && !failed.empty()) {
        if (_log) _log("NFT proof refused for " + uid + ": " + failed);
        return Outcome::Fail(Outcome::Kind::Refused, failed);
    }
    // Logged after Run has returned, so an address is not reported as proven when its binding did
    // not commit.
    if (outcome.ok() && _log) _log("NFT address proven for " + uid + ": " + claim.walletAddress);
    return outcome;
}

json PlayerService::NftState(const std::string& uid, const std::string& identity, const NftClaim& claim,
                             const std::string& imageBase, int64_t balance) {
    // Without an address the answer is known, so no transaction is opened.
    if (claim.walletAddress.empty()) return nullptr;
    json info;
    Outcome outcome = Run(TxKind::Read, [&](SqlSession& s) -> Outcome {
        info =
            NftServerInfo(s, _data.nfts, _data.rules.amountPerWin, uid, identity, claim, imageBase, balance);
        return Outcome::Success(nullptr);
    });
    // A failed read gives null and not an error, which lets the caller still send the reply for
    // money already moved.
    return outcome.ok() ? info : json(nullptr);
}

}  // namespace Torvan::Server
