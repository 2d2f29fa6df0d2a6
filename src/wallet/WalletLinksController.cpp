/*
 * Maps a clicked link id to an address and opens it in the browser. Start requests the settings
 * and then subscribes to the text's clicks; until the settings arrive, a marketplace click opens
 * the home page stored by the constructor, while a Discord click is logged but opens nothing,
 * because its address is still empty.
 */
#include "wallet/WalletLinksController.h"

#include "framework/TorvanCommon.h"
#include "platform/Device.h"
#include "runtime/Log.h"
#include "runtime/RichText.h"
#include "runtime/Ui.h"

namespace Torvan::Wallet {

void WalletLinksController::Start() {
    TorvanCommon::GetGameSettings<WalletURLSettings>(Guard([this](const WalletURLSettings& settings) {
        if (!settings.walletURLs) return;
        marketplaceUrl = settings.walletURLs->NFTMarketplace;
        discordUrl = settings.walletURLs->Discord;
    }));
    if (text) Listen(text->onLinkClicked, [this](const std::string& id) { OnLinkClicked(id); });
}

void WalletLinksController::OnLinkClicked(const std::string& id) {
    if (id.empty()) return;
    // The link's place among the text's links, as the log reports it.
    int index = -1;
    if (text) {
        int n = 0;
        std::string previous;
        for (const auto& run : Runtime::ParseRichText(text->GetText())) {
            // Adjacent runs with the same id count as one link: the runs a, a, plain, b give a = 0
            // and b = 1.
            if (run.link.empty() || run.link == previous) {
                previous = run.link;
                continue;
            }
            previous = run.link;
            if (run.link == id && index < 0) index = n;
            ++n;
        }
    }
    std::string url = id == "Discord" ? discordUrl : id == "Marketplace" ? marketplaceUrl : HomePage;
    Runtime::LogInfo("URL clicked: linkInfo[" + std::to_string(index) + "].id=" + id + "   ==>   url=" + url);
    if (url.empty()) return;
    Platform::GetBrowser().OpenUrl(url);
}

}  // namespace Torvan::Wallet
