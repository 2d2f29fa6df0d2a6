#pragma once
// Colours a set of texts and images by the screen on top: the alternate colour on the listed
// screens, the default colour elsewhere, blended over a short time. The wallet badge uses it.
#include <vector>

#include "runtime/Hub.h"
#include "runtime/Math.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"
#include "screens/GameScreen.h"

namespace Runtime {
class Graphic;
}

namespace Torvan::Screens {

class WalletColorSwapper : public Runtime::Component {
public:
    struct Options {
        std::vector<ScreenType> screensToColor;
        Runtime::Color defaultColor = Runtime::Color::White();
        Runtime::Color alternateColor = Runtime::Color::Black();
        float colorLerpTime = 0.5f;
    };
    explicit WalletColorSwapper(Options options) : _options(std::move(options)) {}

    // The elements to colour (texts and images). The wallet display adds its own badge parts
    // through OnSwapperReady.
    void AddText(Runtime::Graphic* text) { _textsToColor.emplace_back(text); }
    void AddImage(Runtime::Graphic* image) { _imagesToColor.emplace_back(image); }
    void AddScreen(ScreenType type) { _options.screensToColor.push_back(type); }

    // Raised when a swapper is first activated, so that later packages (the wallet) can hand
    // it their elements.
    static inline Runtime::Signal<WalletColorSwapper*> OnSwapperReady{"WalletColorSwapper.OnSwapperReady"};

    void OnTransition(GameScreen* from, GameScreen* to);
    void Apply(Runtime::Color color);

protected:
    void OnEnable() override;

private:
    Runtime::Routine Blend(Runtime::Color from, Runtime::Color to);

    Options _options;
    std::vector<Runtime::Ref<Runtime::Graphic>> _textsToColor;
    std::vector<Runtime::Ref<Runtime::Graphic>> _imagesToColor;
    // Listening to screen transitions (from the first enable on).
    bool _listening = false;
};

}  // namespace Torvan::Screens
