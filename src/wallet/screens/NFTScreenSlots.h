#pragma once
// The two NFT screens as the wallet shows and hides them. The screens themselves belong to the
// NFT link (src/nft), above the wallet: the wallet knows them only through these bases.
#include <vector>

#include "runtime/Object.h"
#include "wallet/WalletRecords.h"

namespace Torvan::Wallet::NFT {

// The NFT wallet screen (linking a crypto wallet, the NFT bonus).
class NFTWalletScreenSlot : public Runtime::Component {};

// The NFT select screen: the wallet hands it the NFTs to choose from.
class NFTSelectSlot : public Runtime::Component {
public:
    virtual void setInfo(const std::vector<ValidNFT>& nfts) = 0;
};

}  // namespace Torvan::Wallet::NFT
