/*
 * Holds the wallet screen's texts as strings that live until the program ends, so callers get
 * references and not copies. Only the not-connected text names the product: it starts with a
 * default name, and Build overwrites it in place. The other three are built at their first use and
 * then stay fixed.
 */
#include "nft/ConnectText.h"

namespace Torvan::Wallet::NFT {

namespace {
// The name after link= is what the links controller goes by, so it must not be changed here alone;
// the words between the tags are only what the player reads.
const std::string kDiscord = "<link=Discord>Discord channel</link>";
const std::string kMarketplace = "<link=Marketplace>Marketplace</link>";
const std::string kBlank = "\n\n";

std::string MakeNotConnected(const std::string& productName) {
    return "Connect your MetaMask wallet and link your Torvan NFT to " + productName + "!" + kBlank +
           "In order to connect to your wallet, you will need to have the MetaMask app installed with your "
           "wallet imported. After connecting to your wallet, we will verify if you are the owner of an NFT. "
           "If you are having problems connecting to your wallet, please contact us through our " +
           kDiscord + "." + kBlank + "Don't own an NFT? Get yours here: " + kMarketplace;
}

std::string& NotConnectedText() {
    // Created on the first call, so it is ready whether Build or NotConnected runs first.
    static std::string text = MakeNotConnected("Chess Puzzle");
    return text;
}
}  // namespace

void ConnectText::Build(const std::string& productName) {
    // Assigns into the existing string, so a reference taken from NotConnected earlier shows the
    // new text too, while a copy does not.
    NotConnectedText() = MakeNotConnected(productName);
}

const std::string& ConnectText::NotConnected() {
    return NotConnectedText();
}

const std::string& ConnectText::ConnectedButNoNFT() {
    // Reads the constants above on the first call, so that call has to come after static
    // initialization is done.
    static const std::string text = "We have not found a valid NFT in your wallet. " + kBlank +
                                    "Don't own an NFT? Get yours here: " + kMarketplace + kBlank +
                                    "If you own an NFT, contact us through our " + kDiscord +
                                    " to help you with this issue." + kBlank +
                                    "Make sure we identify your NFT before playing the game. That way we "
                                    "will guarantee the bonus effect on your earnings.";
    return text;
}

const std::string& ConnectText::ConnectedWithNFT() {
    static const std::string text =
        "We have identified your NFT successfully. Any doubts about your NFT please make sure to contact us "
        "through our " +
        kDiscord + "." + kBlank +
        "If through your play experience there is problems with the NFT, please make sure to visit this "
        "screen "
        "again for troubleshooting." +
        kBlank + "We will do our best to guide you and resolve your issues.";
    return text;
}

const std::string& ConnectText::Unavailable() {
    static const std::string text = "Linking a crypto wallet is not available in this version of the game." +
                                    kBlank + "Don't own an NFT? Get yours here: " + kMarketplace;
    return text;
}

}  // namespace Torvan::Wallet::NFT
