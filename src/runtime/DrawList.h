#pragma once
// A frame as a flat list of draw commands in paint order, for the renderer: world sprites and
// world particle bursts through the main camera (sorting order, then far before near, then
// creation order), then the screen canvases in their sorting order, each element after its parent.
//
// Every command carries `transform`, mapping its local space (y down, units of the element) to
// screen pixels, and `rect` in that local space; a painter sets the transform and draws the rect,
// so rotation and scale come for free. `bounds` is the axis-aligned screen rectangle around it.
// Text font sizes are in local units too (the transform scales them).
#include <string>
#include <vector>

#include "runtime/Math.h"
#include "runtime/Ui.h"

namespace Runtime {

class Scene;
class Component;

enum class DrawKind { Sprite, Image, Text, Particle };

struct DrawCommand {
    DrawKind kind = DrawKind::Sprite;
    Affine transform;
    Rect rect;
    Rect bounds;
    Color color;         // final colour: alpha includes fading groups and button tints
    std::string sprite;  // empty: a plain rectangle in the colour
    bool flipX = false;
    // images
    bool preserveAspect = false;
    ImageFill fill = ImageFill::None;
    float fillAmount = 1;
    float cornerRadius = 0;  // local units; 0: square corners
    // texts
    std::string text;
    bool richText = true;
    float fontSize = 0;
    TextAlign align = TextAlign::MiddleCenter;
    bool wrap = true;
    bool bold = false;
    std::string font;
    // clipping by scroll views (screen pixels)
    bool hasClip = false;
    Rect clip;
    const Component* source = nullptr;
};

struct DrawList {
    Vec2 screenSize;
    bool hasCamera = false;
    Color background = Color::Black();
    std::vector<DrawCommand> commands;
};

// Lays the UI out and lists what the frame shows.
DrawList BuildDrawList(Scene& scene);

// Whether two frames would paint the same pixels: same screen, background and commands
// field by field. A window repaints only when this is false, so a still screen costs no painting.
bool SameFrame(const DrawList& a, const DrawList& b);

}  // namespace Runtime
