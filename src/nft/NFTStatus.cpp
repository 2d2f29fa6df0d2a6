#include "nft/NFTStatus.h"

#include "framework/TorvanCommon.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"
#include "wallet/Event.h"

namespace Torvan::Wallet::NFT {

namespace {
constexpr float kJuiceTweenSeconds = 0.2f;
}

void NFTStatus::OnEnable() {
    _onJuiceStart = Event::OnWalletSetJuiceStart_NFT.Connect([this](float, float) { OnJuiceStart(); });
    _onJuiceEnd = Event::OnWalletSetJuiceComplete_NFT.Connect([this](float, float) { OnJuiceEnd(); });
    _onStatus = Events::OnNFTStatusUpdated.Connect([this](Status status) { Refresh(status); });
    // Changes sent while the badge was disabled were missed, so the current status is asked for
    // here, with None as the fallback.
    Refresh(Events::GetNFTStatus.AskOr(Status::None));
}

void NFTStatus::OnDisable() {
    _onJuiceStart.Disconnect();
    _onJuiceEnd.Disconnect();
    _onStatus.Disconnect();
}

// Goes through the whole list without stopping, so several objects may share a status, and a
// status with no entry leaves them all off.
void NFTStatus::Refresh(Status status) {
    _currentStatus = status;
    for (const DisplayState& display : _parts.displayStates)
        if (display.state) display.state->SetActive(display.status == status);
    // Bonus coins fly only from a badge that shows a verified NFT.
    Event::SetWalletJuiceStartPosition_NFT(status == Status::Connected ? _parts.juiceStartPos : nullptr);
}

void NFTStatus::OnJuiceStart() {
    if (_currentStatus != Status::Connected) return;
    Runtime::Tweens::Scale(GetTransform(), _parts.juiceScaleTo, kJuiceTweenSeconds);
    // Made transparent before it is switched on, so the glow fades in from nothing instead of
    // flashing at its old alpha.
    if (_parts.juiceCanvasGroup) _parts.juiceCanvasGroup->SetAlpha(0);
    if (_parts.juiceEffectGameObject) _parts.juiceEffectGameObject->SetActive(true);
    if (_parts.juiceCanvasGroup) Runtime::Tweens::Fade(*_parts.juiceCanvasGroup, 1, kJuiceTweenSeconds);
}

void NFTStatus::OnJuiceEnd() {
    if (_currentStatus != Status::Connected) return;
    Runtime::Tweens::Scale(GetTransform(), 1.0f, kJuiceTweenSeconds);
    if (!_parts.juiceCanvasGroup) {
        if (_parts.juiceEffectGameObject) _parts.juiceEffectGameObject->SetActive(false);
        return;
    }
    // Copied to a local so that the callback, which runs when the fade ends, captures only this
    // pointer and not the badge.
    Runtime::GameObject* glow = _parts.juiceEffectGameObject;
    Runtime::Tweens::Fade(*_parts.juiceCanvasGroup, 0, kJuiceTweenSeconds)->OnComplete([glow] {
        if (glow) glow->SetActive(false);
    });
}

void NFTWalletButton::Awake() {
    // Wired to the transition's subscribers as they are now (the wallet controller's).
    AddAction(
        _btn, [] { Event::Transition::GoToNFTWallet(); }, true);
}

void NFTWalletButton::OnEnable() {
    TorvanCommon::GetGameConfig(Guard([this](const std::string& text) {
                                    _config = Json::Parse<EnabledConfig>(text).ValueOr(std::nullopt);
                                    if (!_config || !_config->metamaskenabled) Object().SetActive(false);
                                }),
                                this);
}

}  // namespace Torvan::Wallet::NFT
