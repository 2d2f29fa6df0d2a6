#pragma once
// Opens the links of a rich text when they are clicked: <link=Discord> the community,
// <link=Marketplace> the NFT marketplace, any other link the product's home page. The two
// addresses come from the game settings ("walletURLs").
#include <optional>
#include <string>

#include "framework/Record.h"
#include "runtime/Object.h"

namespace Runtime {
class Text;
}

namespace Torvan::Wallet {

class WalletLinksController : public Runtime::Component {
public:
    struct WalletURLS {
        std::string NFTMarketplace;
        std::string Discord;
        TORVAN_RECORD(WalletURLS, NFTMarketplace, Discord)
    };
    struct WalletURLSettings {
        std::optional<WalletURLS> walletURLs;
        TORVAN_RECORD(WalletURLSettings, walletURLs)
    };

    // The product's home page: the default marketplace link and where other links go.
    static inline std::string HomePage = "https://play.google.com/store/apps/developer?id=Torvan";

    explicit WalletLinksController(Runtime::Text* text) : text(text), marketplaceUrl(HomePage) {}

    // A click on the link `id` (what the text reports).
    void OnLinkClicked(const std::string& id);

    Runtime::Text* text;
    std::string marketplaceUrl;
    std::string discordUrl;

protected:
    void Start() override;
};

}  // namespace Torvan::Wallet
