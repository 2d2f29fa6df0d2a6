#pragma once
// The root of a UI tree: a screen canvas (1080 x 1920 units by default, scaled to fit the
// screen and centred) or a world canvas.
#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Runtime {

class Camera;

enum class CanvasMode { Screen, World };

// The root of a UI tree. A screen canvas is `referenceResolution` units, scaled to fit the screen
// and centred. A world canvas sits in the world: its object's origin is the centre of its
// rectangle (referenceResolution units of the object's space), seen through its camera (the main
// camera unless set), so an element anchored at the centre stands at its transform's world
// position. Canvases are painted over the world sprites, in sorting order.
class Canvas : public Component {
public:
    Vec2 referenceResolution{1080, 1920};
    int sortingOrder = 0;
    CanvasMode mode = CanvasMode::Screen;

    void SetWorldCamera(Camera* camera);
    // The camera of a world canvas (its own, else the scene's main camera); null for screen ones.
    Camera* WorldCamera() const;

    // Screen pixels per canvas unit (scaled to fit, keeping the aspect).
    float ScaleFactor() const;
    // Canvas units (y up) to screen pixels (y down).
    Affine CanvasToScreen() const;
    Vec2 ScreenToCanvas(Vec2 screen) const;

protected:
    void Awake() override;

private:
    Ref<Camera> _camera;
};

}  // namespace Runtime
