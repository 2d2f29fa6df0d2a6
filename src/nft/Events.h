#pragma once
// The NFT link's hub: the crypto wallet link state and the NFT bonus as the screens, the badge
// and the wallet see them. Signals start with one empty handler except ConnectError and
// OnNFTStatusUpdated, which start empty; queries and commands are empty until the link
// controller (or the image cache, for GetNFTSprite) installs them. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/WalletConnect.h"
#include "runtime/Hub.h"
#include "runtime/Images.h"

namespace Torvan::Wallet {
struct NFTServerInfo;  // wallet/WalletRecords.h
}  // namespace Torvan::Wallet

namespace Torvan::Wallet::NFT {

// What the status badge shows.
enum class NFTStatusKind : int {
    None = -1,         // no wallet linked
    Connected = 0,     // a verified NFT
    Disconnected = 1,  // wallet linked, verification pending
    Error = 2,         // wallet linked, no verified NFT
};

enum class NFT_Type : int { Personal = 0, Guild = 1, Partner = 2 };

using OptNFTInfo = std::optional<NFTServerInfo>;
using WalletApp = Platform::WalletAppEntry;
// Receives an image, or null when none could be had.
using ImageCallback = std::function<void(const Runtime::ImageHandle& image)>;

struct Events {
    static Runtime::Signal<OptNFTInfo> UpdateUI;
    static Runtime::Signal<WalletApp> ConnectWallet;
    static Runtime::Signal<std::function<void(bool)>> DisconnectWallet;
    static Runtime::Signal<> ConnectError;
    static Runtime::Signal<> SwitchNFT;
    static Runtime::Signal<std::string> NFTSelected;
    static Runtime::Signal<NFTStatusKind> OnNFTStatusUpdated;

    static Runtime::Query<bool()> CanSwitchNFT;
    static Runtime::Query<bool()> IsWalletConnected;
    static Runtime::Query<bool()> IsNFTVerified;
    static Runtime::Query<std::string()> GetWalletAddress;
    static Runtime::Query<std::string()> GetNFT_ID;
    static Runtime::Query<std::string(std::string)> GetLogoURL;
    // A wallet app's built-in logo: a sprite name, empty when there is none.
    static Runtime::Query<std::string(std::string)> GetWalletLogo;
    static Runtime::Query<std::vector<std::string>()> GetAvailableWallets;
    static Runtime::Query<NFT_Type()> GetNFTType;
    static Runtime::Query<float()> GetNFTMultiplier;
    static Runtime::Query<NFTStatusKind()> GetNFTStatus;
    // Whether the link can be made at all (a WalletConnect client is installed).
    static Runtime::Query<bool()> IsLinkAvailable;
    // (image address, callback): the callback may be called twice, stored image then fresh one.
    static Runtime::Command<std::string, ImageCallback> GetNFTSprite;
};

}  // namespace Torvan::Wallet::NFT
