#pragma once
// The disabled look of a button (docs/design.md): while the button's own flag says it cannot be
// used, its fill and its content (caption, icon) take the disabled colours at full opacity,
// instead of the whole button fading to half its alpha, which reads as "still loading" rather
// than "not now". The colours they had are put back when it can be used again, so code that
// colours a caption while the button is usable keeps its say. Pressing keeps the button's tint.
#include <vector>

#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Runtime {
class Button;
class Graphic;
class Image;
}  // namespace Runtime

namespace Torvan::Screens {

class ButtonLook : public Runtime::Component {
public:
    struct Disabled {
        Runtime::Color fill;
        Runtime::Color content;
    };

    ButtonLook(Runtime::Button* button, Runtime::Image* fill, std::vector<Runtime::Graphic*> content,
               Disabled disabled);

    // Whether the disabled colours are on now.
    bool ShowsDisabled() const { return _showsDisabled; }
    // Puts the look in step with the button now (it also follows it every frame).
    void Apply();

protected:
    void Awake() override;
    void OnEnable() override { Apply(); }
    void LateUpdate() override { Apply(); }

private:
    struct Part {
        Runtime::Ref<Runtime::Graphic> graphic;
        Runtime::Color usable;
    };

    Runtime::Ref<Runtime::Button> _button;
    Part _fill;
    std::vector<Part> _content;
    Disabled _disabled;
    bool _showsDisabled = false;
};

}  // namespace Torvan::Screens
