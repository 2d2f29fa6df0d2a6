#pragma once
// The contents of the crypto-wallet and NFT choice screens. Those screens come in
// a later version of the game; until then each shows a panel that says so, with a close
// button wired to the wallet's hide transition.
#include <string>
#include <vector>

#include "runtime/Object.h"
#include "wallet/WalletRecords.h"

namespace Runtime {
class Button;
class Text;
}  // namespace Runtime

namespace Torvan::Wallet {

class PlaceholderPanel : public Runtime::Component {
public:
    PlaceholderPanel(Runtime::Button* closeButton, Runtime::Text* message)
        : _closeButton(closeButton), _message(message) {}
    Runtime::Button* CloseButton() const { return _closeButton; }
    Runtime::Text* Message() const { return _message; }

protected:
    Runtime::Button* _closeButton;
    Runtime::Text* _message;
};

namespace NFT {

class WalletScreen : public PlaceholderPanel {
public:
    static constexpr const char* PlaceholderText =
        "Linking a crypto wallet is coming in a later version of the game.";
    using PlaceholderPanel::PlaceholderPanel;

protected:
    void Start() override;
};

class NFTSelect : public PlaceholderPanel {
public:
    static constexpr const char* PlaceholderText =
        "Choosing an NFT is coming in a later version of the game.";
    using PlaceholderPanel::PlaceholderPanel;
    void setInfo(const std::vector<ValidNFT>& nfts) { _nfts = nfts; }
    const std::vector<ValidNFT>& Info() const { return _nfts; }

protected:
    void Start() override;

private:
    std::vector<ValidNFT> _nfts;
};

}  // namespace NFT
}  // namespace Torvan::Wallet
