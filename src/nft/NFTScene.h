#pragma once
// Builds the NFT link's part of the scene: the link controller and the image cache, the NFT
// wallet screen (with its chooser and error popup) and the NFT select screen with their screen
// proxies, the status badge beside the wallet display, and the withdraw screen's NFT earning
// context and cash-out breakdown. Values come from the "nft" section of the scene file.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nft/MetamaskController.h"
#include "screens/UiKit.h"

namespace Runtime {
class Scene;
class GameObject;
}  // namespace Runtime

namespace Torvan::Wallet {
class WithdrawScreen;
struct WalletSceneValues;
}  // namespace Torvan::Wallet

namespace Torvan::Wallet::NFT {

class WalletScreen;
class NFTSelect;
class NFTWithdrawContext;
class NFTCashoutBreakdown;
class NFTDownloadHandler;

struct NFTSceneValues {
    std::string productName = "Chess Puzzle";
    std::string guildLogosURL;
    std::string registryBase = "https://registry.walletconnect.org";
    std::string fakeAddress;
    double returnCheckSeconds = 2.0;
    double proofTimeoutSeconds = 120.0;
    // The cash-out's guild line: {0} the guild, {1} its percentage of what the NFT earned.
    std::string guildTakeFormat = "{0} Take (-{1}%)";
    std::vector<MetamaskController::WalletLogo> walletLogos = {
        {"MetaMask", "wallet_metamask"},
        {"Trust Wallet", "wallet_trust"},
        {"Crypto.com | DeFi Wallet", "wallet_cryptocom"},
        {"Exodus", "wallet_exodus"}};
    Torvan::Screens::Kit::Theme theme = Torvan::Screens::Kit::Theme::Shipped();

    static NFTSceneValues FromScene(const nlohmann::json& sceneValues);
};

struct NFTSceneParts {
    MetamaskController* controller = nullptr;
    NFTDownloadHandler* downloads = nullptr;
    WalletScreen* walletScreen = nullptr;
    NFTSelect* selectScreen = nullptr;
    NFTWithdrawContext* withdrawContext = nullptr;
    NFTCashoutBreakdown* breakdown = nullptr;
};

// Sets the wallet values up to put the status badge beside the wallet display; call before
// the wallet is added.
void AddStatusBadge(WalletSceneValues& wallet, const NFTSceneValues& values);

// `canvas`: the screens' canvas; `withdraw`: the wallet's withdraw screen (null: none).
NFTSceneParts AddNFT(Runtime::Scene& scene, Runtime::GameObject* canvas, const NFTSceneValues& values,
                     WithdrawScreen* withdraw);

}  // namespace Torvan::Wallet::NFT
