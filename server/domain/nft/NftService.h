#pragma once
// The player operations of the NFT bonus: challenges, proofs and the wallet reply's "nft" object.
// The ledger side (the bonus, the partners' split) runs inside the wallet's add and withdrawal
// (see Nft.h).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "server/domain/Players.h"
#include "server/domain/nft/Nft.h"

namespace Torvan::Server {

class NftService {
public:
    explicit NftService(Players& players) : _players(players) {}

    // A new challenge for the wallet's key to sign, in the usual wallet reply as "nftChallenge".
    Outcome Challenge(const std::string& uid, const std::string& identity, const NftClaim& claim,
                      const std::string& imageBase, int64_t nowMs);
    // Checks the signature of the open challenge and binds the claim's address to the identity;
    // the usual wallet reply, or why the proof failed (the challenge is used up either way).
    Outcome Prove(const std::string& uid, const std::string& identity, const NftClaim& claim,
                  const std::string& signatureHex, const std::string& imageBase, int64_t nowMs);
    // The "nft" object of a wallet reply that gives `balance`: null without an address, and
    // null (logged) when the store cannot answer, so a reply that moved money still goes out.
    nlohmann::json State(const std::string& uid, const std::string& identity, const NftClaim& claim,
                         const std::string& imageBase, int64_t balance);

private:
    Players& _players;
};

}  // namespace Torvan::Server
