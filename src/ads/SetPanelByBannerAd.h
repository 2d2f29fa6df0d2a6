#pragma once
// Keeps a full-screen panel clear of the banner strip at the bottom of the screen: while the
// banner has its place there, the panel spans its parent except for the banner's height (and the
// safe area under it) at the bottom; otherwise the whole parent. Everything laid out in the
// panel, and the board that follows the board screen's panel, then stays above the banner.
#include "runtime/Object.h"

namespace Runtime {
class UiRect;
}

namespace Torvan {

class SetPanelByBannerAd : public Runtime::Component {
public:
    // `showBannerAds`: whether this panel makes way for the banner at all (an editor value).
    explicit SetPanelByBannerAd(bool showBannerAds = true) : _showBannerAds(showBannerAds) {}

    // The banner's height in canvas units: 50 dp on a phone, 90 on a tablet, at the screen's dots
    // per inch, over the canvas height in units per screen pixel.
    static float BannerHeight(float dpi, bool phone, float canvasHeight, int screenHeightPx);
    // The same for the platform's screen and a 1920-unit canvas.
    static float BannerHeight();
    // The unsafe area under the banner (a phone's gesture bar), in canvas units of a 1920-unit
    // canvas: networks put the banner on the bottom edge of the safe area.
    static float SafeBottom();

    // Lays the panel out with the banner shown (room kept at the bottom) or not.
    void SetPanel(bool showBannerAds);
    // The room kept at the bottom now, in canvas units.
    float Inset() const { return _inset; }

protected:
    void Awake() override;
    void Start() override;

private:
    bool _showBannerAds;
    float _inset = 0;
    Runtime::UiRect* _rect = nullptr;
};

}  // namespace Torvan
