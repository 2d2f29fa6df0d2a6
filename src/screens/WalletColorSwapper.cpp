/*
 * Recolours registered texts and images when the top screen changes. OnEnable hooks the transition
 * signal, OnTransition picks the target colour and its opposite as the start, and Blend steps
 * between them frame by frame through Apply.
 */
#include "screens/WalletColorSwapper.h"

#include <algorithm>

#include "runtime/Log.h"
#include "runtime/Time.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"

namespace Torvan::Screens {

void WalletColorSwapper::OnEnable() {
    // Enabling again does nothing, so the listener and the ready signal happen once per swapper.
    if (_listening) return;
    _listening = true;
    Runtime::Ref<WalletColorSwapper> self(this);
    Listen(Screens::OnScreenTransition, [self](GameScreen* from, GameScreen* to) {
        if (auto* me = self.Get()) me->OnTransition(from, to);
    });
    OnSwapperReady(this);
}

void WalletColorSwapper::OnTransition(GameScreen* from, GameScreen* to) {
    Runtime::LogInfo("Received transition: " + (from ? from->ScreenName() : std::string("null")) + " " +
                     (to ? to->ScreenName() : std::string("null")));
    // With no next screen the colours stay as they are.
    if (!to) return;
    const auto& list = _options.screensToColor;
    bool alternate = std::find(list.begin(), list.end(), to->Type()) != list.end();
    Runtime::Color target = alternate ? _options.alternateColor : _options.defaultColor;
    Runtime::Color start = alternate ? _options.defaultColor : _options.alternateColor;
    // A zero or negative time skips the blend, which also keeps Blend from dividing by zero.
    if (_options.colorLerpTime <= 0) {
        Apply(target);
        return;
    }
    StartRoutine(Blend(start, target));
}

Runtime::Routine WalletColorSwapper::Blend(Runtime::Color from, Runtime::Color to) {
    float elapsed = 0;
    float duration = _options.colorLerpTime;
    while (true) {
        co_await Runtime::NextFrame();
        elapsed += static_cast<float>(GetTime().DeltaTime());
        // Leaving before Apply keeps the ratio at 1 or below: with 0.5 s, 0.25 s gives 0.5, while
        // 0.52 s ends the loop and the exact target is set below.
        if (elapsed > duration) break;
        Apply(Runtime::Lerp(from, to, elapsed / duration));
    }
    Apply(to);
}

void WalletColorSwapper::Apply(Runtime::Color color) {
    for (auto& text : _textsToColor)
        if (auto* t = text.Get()) t->SetColor(color);
    for (auto& image : _imagesToColor)
        if (auto* i = image.Get()) i->SetColor(color);
}

}  // namespace Torvan::Screens
