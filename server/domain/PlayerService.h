#pragma once
// The backend's domains over one store, the one object the transport, the operator's commands
// and the tests hold: identities and credentials, the wallet and its payouts, messages (and
// analytics events and feedback), the NFT bonus, each on the players they share (Players).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rules/Result.h"
#include "server/domain/Players.h"
#include "server/domain/identity/IdentityService.h"
#include "server/domain/messages/MessageService.h"
#include "server/domain/nft/NftService.h"
#include "server/domain/wallet/WalletService.h"

namespace Torvan::Server {

class PlayerService {
public:
    // `payouts` empty: the built-in recording provider.
    PlayerService(const DataPack& data, std::unique_ptr<PayoutProvider> payouts)
        : _players(data),
          _identity(_players),
          _wallet(_players, std::move(payouts)),
          _messages(_players),
          _nft(_players) {}
    PlayerService(const PlayerService&) = delete;
    PlayerService& operator=(const PlayerService&) = delete;

    // `store`: a SQLite file path, "sqlite:FILE", empty (in memory) or "postgresql://...".
    Common::Result<> Open(const std::string& store, int poolSize = 16) {
        return _players.Open(store, poolSize);
    }
    void SetLog(std::function<void(const std::string&)> log) { _players.SetLog(std::move(log)); }
    Store& Storage() { return _players.Storage(); }

    IdentityService& Identity() { return _identity; }
    WalletService& Wallet() { return _wallet; }
    MessageService& Messages() { return _messages; }
    NftService& Nft() { return _nft; }

    using Audit = Players::Audit;
    using Recovery = WalletService::Recovery;
    Audit RunAudit() { return _players.RunAudit(); }
    void Sweep(int64_t nowMs) { _players.Sweep(nowMs); }
    int64_t Balance(const std::string& uid) { return _players.Balance(uid); }
    int64_t CountRows(const std::string& table) { return _players.CountRows(table); }

private:
    Players _players;
    IdentityService _identity;
    WalletService _wallet;
    MessageService _messages;
    NftService _nft;
};

}  // namespace Torvan::Server
