#pragma once
// A sprite or a plain rectangle in a colour, optionally filled in part.
#include <string>

#include "runtime/Math.h"
#include "runtime/UiGraphic.h"

namespace Runtime {

enum class ImageFill { None, Horizontal, Vertical, Radial };

class Image : public Graphic {
public:
    Image() = default;
    explicit Image(std::string sprite) : _sprite(std::move(sprite)) {}
    const std::string& Sprite() const { return _sprite; }
    void SetSprite(std::string sprite) { _sprite = std::move(sprite); }
    bool PreserveAspect() const { return _preserveAspect; }
    void SetPreserveAspect(bool on) { _preserveAspect = on; }
    ImageFill Fill() const { return _fill; }
    float FillAmount() const { return _fillAmount; }
    void SetFill(ImageFill fill, float amount) {
        _fill = fill;
        _fillAmount = Clamp01(amount);
    }
    // Rounds the corners by this many units of the rectangle (at most half its smaller side,
    // which makes a pill). The renderer draws the round, so it stays round however the
    // rectangle is stretched, where the corners of a stretched sprite would not.
    float CornerRadius() const { return _cornerRadius; }
    void SetCornerRadius(float units) { _cornerRadius = units > 0 ? units : 0; }

private:
    std::string _sprite;  // empty: a plain rectangle in the colour
    float _cornerRadius = 0;
    bool _preserveAspect = false;
    ImageFill _fill = ImageFill::None;
    float _fillAmount = 1;
};

}  // namespace Runtime
