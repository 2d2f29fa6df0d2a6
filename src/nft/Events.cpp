// The hubs of Events.h, defined once here rather than in every file that includes it.
#include "nft/Events.h"

#include "wallet/WalletRecords.h"

namespace Torvan::Wallet::NFT {

// This definition needs the whole of `NFTServerInfo`, which Events.h only declares, so
// WalletRecords.h must stay included above.
Runtime::Signal<OptNFTInfo> Events::UpdateUI{"NFT.Events.UpdateUI"};
Runtime::Signal<WalletApp> Events::ConnectWallet{"NFT.Events.ConnectWallet"};
Runtime::Signal<std::function<void(bool)>> Events::DisconnectWallet{"NFT.Events.DisconnectWallet"};
// The `false` here and on `OnNFTStatusUpdated` starts the signal with no handler, where the other
// signals get one empty handler.
Runtime::Signal<> Events::ConnectError{"NFT.Events.ConnectError", false};
Runtime::Signal<> Events::SwitchNFT{"NFT.Events.SwitchNFT"};
Runtime::Signal<std::string> Events::NFTSelected{"NFT.Events.NFTSelected"};
Runtime::Signal<NFTStatusKind> Events::OnNFTStatusUpdated{"NFT.Events.OnNFTStatusUpdated", false};
Runtime::Query<bool()> Events::CanSwitchNFT{"NFT.Events.CanSwitchNFT"};
// This query and those below it are installed by `MetamaskController::Init` and answer from the
// controller's state at the moment of the call, so nothing is cached here.
Runtime::Query<bool()> Events::IsWalletConnected{"NFT.Events.IsWalletConnected"};
Runtime::Query<bool()> Events::IsNFTVerified{"NFT.Events.IsNFTVerified"};
Runtime::Query<std::string()> Events::GetWalletAddress{"NFT.Events.GetWalletAddress"};
Runtime::Query<std::string()> Events::GetNFT_ID{"NFT.Events.GetNFT_ID"};
Runtime::Query<std::string(std::string)> Events::GetLogoURL{"NFT.Events.GetLogoURL"};
Runtime::Query<std::string(std::string)> Events::GetWalletLogo{"NFT.Events.GetWalletLogo"};
Runtime::Query<std::vector<std::string>()> Events::GetAvailableWallets{"NFT.Events.GetAvailableWallets"};
Runtime::Query<NFT_Type()> Events::GetNFTType{"NFT.Events.GetNFTType"};
Runtime::Query<float()> Events::GetNFTMultiplier{"NFT.Events.GetNFTMultiplier"};
Runtime::Query<NFTStatusKind()> Events::GetNFTStatus{"NFT.Events.GetNFTStatus"};
Runtime::Query<bool()> Events::IsLinkAvailable{"NFT.Events.IsLinkAvailable"};
// A command rather than a query because the image comes through the callback; the image cache
// installs it, not the link controller.
Runtime::Command<std::string, ImageCallback> Events::GetNFTSprite{"NFT.Events.GetNFTSprite"};

}  // namespace Torvan::Wallet::NFT
