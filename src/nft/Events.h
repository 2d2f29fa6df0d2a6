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
#include "wallet/WalletRecords.h"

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
    static inline Runtime::Signal<OptNFTInfo> UpdateUI{"NFT.Events.UpdateUI"};
    static inline Runtime::Signal<WalletApp> ConnectWallet{"NFT.Events.ConnectWallet"};
    static inline Runtime::Signal<std::function<void(bool)>> DisconnectWallet{"NFT.Events.DisconnectWallet"};
    static inline Runtime::Signal<> ConnectError{"NFT.Events.ConnectError", false};
    static inline Runtime::Signal<> SwitchNFT{"NFT.Events.SwitchNFT"};
    static inline Runtime::Signal<std::string> NFTSelected{"NFT.Events.NFTSelected"};
    static inline Runtime::Signal<NFTStatusKind> OnNFTStatusUpdated{"NFT.Events.OnNFTStatusUpdated", false};

    static inline Runtime::Query<bool()> CanSwitchNFT{"NFT.Events.CanSwitchNFT"};
    static inline Runtime::Query<bool()> IsWalletConnected{"NFT.Events.IsWalletConnected"};
    static inline Runtime::Query<bool()> IsNFTVerified{"NFT.Events.IsNFTVerified"};
    static inline Runtime::Query<std::string()> GetWalletAddress{"NFT.Events.GetWalletAddress"};
    static inline Runtime::Query<std::string()> GetNFT_ID{"NFT.Events.GetNFT_ID"};
    static inline Runtime::Query<std::string(std::string)> GetLogoURL{"NFT.Events.GetLogoURL"};
    // A wallet app's built-in logo: a sprite name, empty when there is none.
    static inline Runtime::Query<std::string(std::string)> GetWalletLogo{"NFT.Events.GetWalletLogo"};
    static inline Runtime::Query<std::vector<std::string>()> GetAvailableWallets{
        "NFT.Events.GetAvailableWallets"};
    static inline Runtime::Query<NFT_Type()> GetNFTType{"NFT.Events.GetNFTType"};
    static inline Runtime::Query<float()> GetNFTMultiplier{"NFT.Events.GetNFTMultiplier"};
    static inline Runtime::Query<NFTStatusKind()> GetNFTStatus{"NFT.Events.GetNFTStatus"};
    // Whether the link can be made at all (a WalletConnect client is installed).
    static inline Runtime::Query<bool()> IsLinkAvailable{"NFT.Events.IsLinkAvailable"};
    // (image address, callback): the callback may be called twice, stored image then fresh one.
    static inline Runtime::Command<std::string, ImageCallback> GetNFTSprite{"NFT.Events.GetNFTSprite"};
};

}  // namespace Torvan::Wallet::NFT
