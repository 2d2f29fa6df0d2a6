#pragma once
// The NFT status badge beside the wallet display: one state object per link status, the point
// NFT bonus coins fly from (given to the wallet only while the badge shows a verified NFT), and
// the glow played while they fly. Also the button that opens the NFT wallet screen.
#include <vector>

#include "framework/Record.h"
#include "nft/Events.h"
#include "runtime/Hub.h"
#include "runtime/Object.h"

namespace Runtime {
class Button;
class FadingGroup;
class UiRect;
}  // namespace Runtime

namespace Torvan::Wallet::NFT {

class NFTStatus : public Runtime::Component {
public:
    using Status = NFTStatusKind;
    struct DisplayState {
        Status status = Status::None;
        Runtime::GameObject* state = nullptr;
    };
    struct Parts {
        std::vector<DisplayState> displayStates;
        Runtime::UiRect* juiceStartPos = nullptr;
        Runtime::GameObject* juiceEffectGameObject = nullptr;
        Runtime::FadingGroup* juiceCanvasGroup = nullptr;
        float juiceScaleTo = 1.2f;
    };

    explicit NFTStatus(Parts parts) : _parts(std::move(parts)) {}

    void Refresh(Status status);
    Status CurrentStatus() const { return _currentStatus; }
    const Parts& GetParts() const { return _parts; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnJuiceStart();
    void OnJuiceEnd();

    Parts _parts;
    Status _currentStatus = Status::None;
    Runtime::Connection _onJuiceStart, _onJuiceEnd, _onStatus;
};

class NFTWalletButton : public Runtime::Component {
public:
    struct EnabledConfig {
        bool metamaskenabled = false;
        TORVAN_RECORD(EnabledConfig, metamaskenabled)
    };
    explicit NFTWalletButton(Runtime::Button* button) : _btn(button) {}

protected:
    void Awake() override;
    void OnEnable() override;

private:
    Runtime::Button* _btn;
    std::optional<EnabledConfig> _config;
};

}  // namespace Torvan::Wallet::NFT
