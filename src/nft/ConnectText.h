#pragma once
// The explanatory texts of the NFT wallet screen, one per link state. Their link elements
// ("Discord", "Marketplace") are what the wallet's links controller opens.
#include <string>

namespace Torvan::Wallet::NFT {

struct ConnectText {
    // Built once at start with the product's name (the default until then).
    static void Build(const std::string& productName);
    static const std::string& NotConnected();
    static const std::string& ConnectedButNoNFT();
    static const std::string& ConnectedWithNFT();
    // Shown instead when this build has no WalletConnect client.
    static const std::string& Unavailable();
};

}  // namespace Torvan::Wallet::NFT
