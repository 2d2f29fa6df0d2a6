/*
 * Turns the banner's size, worked out from the screen's density and safe area, into a bottom inset
 * for a panel, which starts without one and follows the placed event.
 */
#include "ads/SetPanelByBannerAd.h"

#include "ads/Advert.h"
#include "framework/DeviceTypeChecker.h"
#include "platform/Platform.h"
#include "runtime/Ui.h"

namespace Torvan {

float SetPanelByBannerAd::BannerHeight(float dpi, bool phone, float canvasHeight, int screenHeightPx) {
    if (screenHeightPx <= 0 || dpi <= 0) return 0;
    // At 320 dpi a phone's 50 dp are 100 pixels; with 1920 units over 1920 pixels that is 100
    // canvas units.
    return dpi / 160.0f * (phone ? 50.0f : 90.0f) * canvasHeight / static_cast<float>(screenHeightPx);
}

float SetPanelByBannerAd::BannerHeight() {
    const Platform::ScreenInfo screen = Platform::Screen();
    return BannerHeight(screen.dpi, DeviceTypeChecker::GetDeviceType(), 1920.0f, screen.height);
}

float SetPanelByBannerAd::SafeBottom() {
    const Platform::ScreenInfo screen = Platform::Screen();
    if (screen.height <= 0 || screen.safeBottom <= 0) return 0;
    return static_cast<float>(screen.safeBottom) * 1920.0f / static_cast<float>(screen.height);
}

void SetPanelByBannerAd::Awake() {
    _rect = Object().GetComponent<Runtime::UiRect>();
}

void SetPanelByBannerAd::Start() {
    SetPanel(false);
    // The banner comes and goes with the screens the settings name; the panel follows it.
    if (_showBannerAds) Listen(Advert::OnBannerPlaced, [this](bool placed) { SetPanel(placed); });
}

void SetPanelByBannerAd::SetPanel(bool showBannerAds) {
    if (!_rect) return;
    const float h = showBannerAds ? BannerHeight() + SafeBottom() : 0.0f;
    _inset = h;
    // Offsets: bottom-left (0, h), top-right (0, 0).
    _rect->SetAnchors({0, 0}, {1, 1});
    _rect->size = {0, -h};
    // The panel shrinks around its pivot, so this shift puts the top edge back: with pivot 0.5 and
    // h 100, it moves up by 50.
    _rect->SetAnchoredPosition({0, h * (1 - _rect->pivot.y)});
}

}  // namespace Torvan
