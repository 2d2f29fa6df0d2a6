#pragma once
// Keeps a full-screen panel clear of the banner strip at the bottom of the screen: the panel
// spans its parent except for the banner's height at the bottom.
#include "runtime/Object.h"

namespace Runtime {
class UiRect;
}

namespace Torvan {

class SetPanelByBannerAd : public Runtime::Component {
public:
    explicit SetPanelByBannerAd(bool showBannerAds) : _showBannerAds(showBannerAds) {}

    // The banner's height in canvas units: 50 dp on a phone, 90 on a tablet, at the screen's dots
    // per inch, over the canvas height in units per screen pixel.
    static float BannerHeight(float dpi, bool phone, float canvasHeight, int screenHeightPx);
    // The same for the platform's screen and a 1920-unit canvas.
    static float BannerHeight();

    void SetPanel(bool showBannerAds);

protected:
    void Awake() override;
    void Start() override { SetPanel(_showBannerAds); }

private:
    bool _showBannerAds;
    Runtime::UiRect* _rect = nullptr;
};

}  // namespace Torvan
