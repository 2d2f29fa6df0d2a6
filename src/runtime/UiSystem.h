#pragma once
// The UI pass: lays out the canvases, raycasts the pointer and routes clicks, drags, wheel and text.
#include <functional>
#include <string>
#include <vector>

#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Runtime {

class Canvas;
class Input;
class InputField;
class Scene;
class Selectable;
class Text;
class UiRect;

// Measures text for layouts: the size a text needs within maxWidth (canvas units). The renderer
// installs a real one; without it an estimate from the font size is used.
using TextMeasurer = std::function<Vec2(const Text& text, float maxWidth)>;
// Finds the link id under a point of a text (own space, y-up) ("" when none); from the renderer.
using LinkResolver = std::function<std::string(const Text& text, Vec2 localPoint)>;
// The clipboard the text fields copy to and paste from; the platform installs the system's.
struct ClipboardHooks {
    std::function<std::string()> read;
    std::function<void(const std::string&)> write;
};

// Lays out the canvases, raycasts the pointer and routes clicks, drags, wheel and text.
class UiSystem {
public:
    explicit UiSystem(Scene& scene) : _scene(scene) {}

    // Computes every rectangle; elements in paint order are then in PaintOrder().
    void Layout();
    const std::vector<UiRect*>& PaintOrder() const { return _paintOrder; }
    // The screen canvases in paint order.
    std::vector<Canvas*> Canvases() const;

    // The top-most element under a screen point that catches the pointer (after Layout).
    UiRect* Raycast(Vec2 screen) const;
    // The element a press at this point goes to: the nearest selectable at or above the hit,
    // when it can be used now; null otherwise (also when something non-interactable is on top).
    Selectable* HandlerAt(Vec2 screen) const;

    void ProcessInput(const Input& input);
    // Whether this frame's press went to an element of the interface (something that catches
    // the pointer was under it), so that the world beneath must not take it too.
    bool PressCaughtThisFrame() const { return _pressCaughtThisFrame; }

    InputField* Focused() const { return _focused.Get(); }
    void SetFocus(InputField* field);

    float dragThreshold = 10;  // pixels before a press becomes a drag

    // Forgets the last pass (the scene calls it when it destroys things, so no stale element stays).
    void Invalidate() { _paintOrder.clear(); }

    static void SetTextMeasurer(TextMeasurer measurer);
    static Vec2 MeasureText(const Text& text, float maxWidth);
    static void SetLinkResolver(LinkResolver resolver);
    // Without hooks the fields share a clipboard of their own, inside the process.
    static void SetClipboard(ClipboardHooks hooks);
    static std::string ClipboardText();
    static void SetClipboardText(const std::string& text);

private:
    void LayoutNode(GameObject* node, UiRect* parentRect, const Affine& parentMatrix, const Rect& parentLocal,
                    Canvas* canvas, float alpha, bool interactable, bool blocks, bool hasClip, Rect clip);
    void ComputeRect(UiRect& r, const Rect& parentLocal, const Affine& parentMatrix);

    Scene& _scene;
    std::vector<UiRect*> _paintOrder;
    Ref<Selectable> _pressed;
    Ref<Selectable> _dragTarget;
    Ref<UiRect> _pressedHit;
    bool _pressCaughtThisFrame = false;
    Ref<InputField> _focused;
    Vec2 _pressPosition{};
    Vec2 _lastPosition{};
    bool _dragging = false;
};

}  // namespace Runtime
