#pragma once
// The base of what the UI paints.
#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Runtime {

// Something painted in the UI: a colour, an alpha, and whether it catches the pointer.
class Graphic : public Component {
public:
    Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }
    float Alpha() const { return _color.a; }
    void SetAlpha(float alpha) { _color.a = alpha; }
    bool RaycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool on) { _raycastTarget = on; }

protected:
    Color _color = Color::White();
    bool _raycastTarget = true;
};

}  // namespace Runtime
