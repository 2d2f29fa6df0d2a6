#pragma once
// The UI toolkit: canvases with a reference resolution, rectangles, images, rich text, buttons,
// fading groups, sliders, input fields, scroll views and layout groups.
//
// Canvas units are y-up with the origin at the canvas's bottom-left; a screen canvas is
// 1080 x 1920 units by default, scaled to fit the screen and centred. A UiRect places its
// object inside the parent rectangle by anchors (fractions of the parent), a pivot (fraction of
// itself), a size (added to the anchored span) and the transform's local position (the offset of
// the pivot from its anchor point); the transform's rotation and scale turn and scale it about
// the pivot. The UI pass computes every rectangle each frame (UiSystem::Layout).
#include <functional>
#include <string>
#include <vector>

#include "runtime/Hub.h"
#include "runtime/Input.h"
#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Runtime {

class Camera;
class Canvas;
class Input;
class Selectable;
class InputField;
class Text;
class UiSystem;

enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class UiRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    // Added to the span between the anchors: the full size when both anchors are equal.
    Vec2 size{100, 100};

    Vec2 AnchoredPosition() const { return GetTransform().localPosition.XY(); }
    void SetAnchoredPosition(Vec2 p) {
        GetTransform().localPosition.x = p.x;
        GetTransform().localPosition.y = p.y;
    }
    void SetAnchors(Vec2 min, Vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    // Fills the parent, `inset` canvas units in from each edge.
    void Stretch(float inset = 0);

    // ---- computed by the UI pass (valid after UiSystem::Layout) ----
    // The rectangle in its own space: y-up, origin at the pivot, before rotation and scale.
    const Rect& LocalRect() const { return _localRect; }
    Vec2 RectSize() const { return _localRect.Size(); }
    // Own space to canvas units.
    const Affine& CanvasMatrix() const { return _canvasMatrix; }
    // Own space to screen pixels (y down).
    Affine ScreenMatrix() const;
    // The axis-aligned screen rectangle around it, in pixels.
    Rect ScreenBounds() const;
    Vec2 ScreenPivot() const;
    bool ContainsScreenPoint(Vec2 screen) const;
    // A screen point in this element's own space.
    Vec2 ScreenToLocal(Vec2 screen) const;
    // Moves the pivot onto a screen point (changes the local position).
    void SetScreenPosition(Vec2 screen);
    // Alpha of all enclosing fading groups multiplied.
    float EffectiveAlpha() const { return _alpha; }
    bool EffectiveInteractable() const { return _interactable; }
    bool EffectiveBlocksInput() const { return _blocks; }
    // The screen rectangle that clips it (scroll view viewports), if any.
    bool HasClip() const { return _hasClip; }
    const Rect& ClipRect() const { return _clip; }
    Canvas* GetCanvas() const { return _canvas; }
    // Whether the last UI pass reached it (active, under a canvas).
    bool IsLaidOut() const { return _laidOut; }

private:
    friend class UiSystem;
    Rect _localRect{-50, -50, 100, 100};
    Affine _canvasMatrix{};
    Affine _parentMatrix{};
    float _alpha = 1;
    bool _interactable = true;
    bool _blocks = true;
    bool _hasClip = false;
    Rect _clip{};
    Canvas* _canvas = nullptr;
    bool _laidOut = false;
    Vec2 _anchorRef{};  // the pivot's place in the parent when the local position is zero
};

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

// A label. With rich text on, the string may hold <b>, <i>, <color=#RRGGBB>, <size=50%>,
// <link="id">, <sprite=N> tags (see RichText.h). Does not catch the pointer unless asked to
// (it needs to for its links).
class Text : public Graphic {
public:
    Text() { _raycastTarget = false; }
    explicit Text(std::string text) : Text() { _text = std::move(text); }

    const std::string& GetText() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    float FontSize() const { return _fontSize; }
    void SetFontSize(float size) { _fontSize = size; }
    TextAlign Alignment() const { return _align; }
    void SetAlignment(TextAlign align) { _align = align; }
    bool Wrap() const { return _wrap; }
    void SetWrap(bool wrap) { _wrap = wrap; }
    bool RichText() const { return _richText; }
    void SetRichText(bool on) { _richText = on; }
    bool Bold() const { return _bold; }
    void SetBold(bool on) { _bold = on; }
    const std::string& Font() const { return _font; }
    void SetFont(std::string font) { _font = std::move(font); }

    // Raised with the link id when a click lands on a <link> of this text.
    Signal<const std::string&> onLinkClicked{"Text.onLinkClicked", false};

private:
    std::string _text;
    float _fontSize = 40;
    TextAlign _align = TextAlign::MiddleCenter;
    bool _wrap = true;
    bool _richText = true;
    bool _bold = false;
    std::string _font;
};

// Fades everything under it and controls whether it can be used and hit.
class FadingGroup : public Component {
public:
    float Alpha() const { return _alpha; }
    void SetAlpha(float alpha) { _alpha = Clamp01(alpha); }
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool on) { _interactable = on; }
    // When false, the pointer passes through to what lies below.
    bool BlocksInput() const { return _blocksInput; }
    void SetBlocksInput(bool on) { _blocksInput = on; }
    // Shows or hides the whole group at once (alpha, interactable, hit by the pointer).
    void SetVisible(bool visible) {
        _alpha = visible ? 1.0f : 0.0f;
        _interactable = visible;
        _blocksInput = visible;
    }

private:
    float _alpha = 1;
    bool _interactable = true;
    bool _blocksInput = true;
};

struct PointerEvent {
    Vec2 position;       // screen pixels
    Vec2 delta;          // since the previous frame
    Vec2 pressPosition;  // where the press began
};

// A UI element that takes pointer input. Tints the Image on its own object by state.
class Selectable : public Component {
public:
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool on) { _interactable = on; }
    // Its own flag, every enclosing group, and active in the scene.
    bool IsInteractableNow() const;
    bool IsPressed() const { return _pressed; }

    Color normalColor = Color::White();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    Color CurrentTint() const;

    // Pointer handlers, called by the UI system.
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnClick(const PointerEvent&) {}
    // Whether a drag that begins on it belongs to it (otherwise the enclosing scroll view takes it).
    virtual bool WantsDrag() const { return false; }
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnEndDrag(const PointerEvent&) {}
    virtual void OnScroll(float /*notches*/) {}

private:
    friend class UiSystem;
    bool _interactable = true;
    bool _pressed = false;
};

class Button : public Selectable {
public:
    Signal<> onClick{"Button.onClick", false};
    // Presses the button as a click would (when it is interactable); for keyboard and tests.
    bool Press();

    void OnClick(const PointerEvent&) override { Press(); }
};

class Slider : public Selectable {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    UiRect* fillRect = nullptr;    // stretched from the left edge to the value
    UiRect* handleRect = nullptr;  // placed at the value
    Signal<float> onValueChanged{"Slider.onValueChanged", false};

    float Value() const { return _value; }
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    float NormalizedValue() const;
    void SetNormalizedValue(float normalized) {
        SetValue(minValue + (maxValue - minValue) * Clamp01(normalized));
    }

    bool WantsDrag() const override { return true; }
    void OnPointerDown(const PointerEvent& e) override { SetFromPointer(e.position); }
    void OnDrag(const PointerEvent& e) override { SetFromPointer(e.position); }

protected:
    void Awake() override { UpdateVisuals(); }

private:
    float Clamped(float value) const;
    void SetFromPointer(Vec2 screen);
    void UpdateVisuals();
    float _value = 0;
};

enum class ContentType { Standard, Integer, Decimal, Alphanumeric };

// Single-line text entry. Typed text reaches it while it has the focus (a click on it gives the
// focus; a click elsewhere, Enter or Escape ends the edit). Text goes in at the caret; Backspace,
// Delete, Left, Right, Home and End work as usual.
class InputField : public Selectable {
public:
    Text* textComponent = nullptr;
    Text* placeholder = nullptr;
    int characterLimit = 0;  // in characters; 0: no limit
    ContentType contentType = ContentType::Standard;
    Signal<const std::string&> onValueChanged{"InputField.onValueChanged", false};
    Signal<const std::string&> onEndEdit{"InputField.onEndEdit", false};

    const std::string& GetText() const { return _text; }
    // Replaces the text (cut to the limit) and puts the caret at its end.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);
    // Caret position in bytes of the UTF-8 text (always on a character boundary).
    std::size_t Caret() const { return _caret; }
    bool IsFocused() const { return _focused; }
    void Focus();
    void EndEdit();
    // Typed text and keys while focused (the UI system calls this each frame).
    void ReceiveInput(const std::string& typed, const std::vector<Key>& keys);

protected:
    void LateUpdate() override { UpdateVisuals(); }
    void OnDisable() override;

private:
    friend class UiSystem;
    bool Accepts(const std::string& text, std::size_t caret, const std::string& character) const;
    void Change(std::string text, std::size_t caret);
    void UpdateVisuals();
    std::string _text;
    std::size_t _caret = 0;
    bool _focused = false;
};

// A viewport (its own rectangle, which clips) over a larger content rectangle that the pointer
// drags and the wheel scrolls. Normalized positions: vertical 1 is the top, horizontal 0 the left.
class ScrollView : public Selectable {
public:
    UiRect* content = nullptr;
    bool vertical = true;
    bool horizontal = false;
    float scrollSensitivity = 80;  // canvas units per wheel notch
    Signal<Vec2> onValueChanged{"ScrollView.onValueChanged", false};

    float VerticalNormalizedPosition() const { return _normalized.y; }
    void SetVerticalNormalizedPosition(float value);
    float HorizontalNormalizedPosition() const { return _normalized.x; }
    void SetHorizontalNormalizedPosition(float value);

    bool WantsDrag() const override { return true; }
    void OnDrag(const PointerEvent& e) override;
    void OnScroll(float notches) override;

private:
    friend class UiSystem;
    // Moves the content to the normalized position (the UI pass calls it once sizes are known).
    void ApplyToContent(const Rect& viewport);
    void ScrollBy(Vec2 canvasUnits);
    Vec2 _normalized{0, 1};
    Vec2 _range{0, 0};  // how far the content can move, in canvas units
};

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Places the active children top to bottom.
class VerticalLayout : public Component {
public:
    Padding padding;
    float spacing = 0;
    // Children span the width (minus the padding); otherwise they keep their width and align.
    bool controlChildWidth = true;
    TextAlign childAlignment = TextAlign::UpperCenter;
    // The own height grows or shrinks to fit the children.
    bool fitContentHeight = false;

    // Returns the content height.
    float Arrange(UiRect& self);
};

// Places the active children in a grid of equal cells, row by row from the top left.
class GridLayout : public Component {
public:
    Padding padding;
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    int columns = 0;  // 0: as many as fit the width
    bool centerHorizontally = true;
    bool fitContentHeight = false;

    float Arrange(UiRect& self);
};

// Measures text for layouts: the size a text needs within maxWidth (canvas units). The renderer
// installs a real one; without it an estimate from the font size is used.
using TextMeasurer = std::function<Vec2(const Text& text, float maxWidth)>;
// Finds the link id under a point of a text (own space, y-up) ("" when none); from the renderer.
using LinkResolver = std::function<std::string(const Text& text, Vec2 localPoint)>;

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

    InputField* Focused() const { return _focused.Get(); }
    void SetFocus(InputField* field);

    float dragThreshold = 10;  // pixels before a press becomes a drag

    // Forgets the last pass (the scene calls it when it destroys things, so no stale element stays).
    void Invalidate() { _paintOrder.clear(); }

    static void SetTextMeasurer(TextMeasurer measurer);
    static Vec2 MeasureText(const Text& text, float maxWidth);
    static void SetLinkResolver(LinkResolver resolver);

private:
    void LayoutNode(GameObject* node, UiRect* parentRect, const Affine& parentMatrix, const Rect& parentLocal,
                    Canvas* canvas, float alpha, bool interactable, bool blocks, bool hasClip, Rect clip);
    void ComputeRect(UiRect& r, const Rect& parentLocal, const Affine& parentMatrix);

    Scene& _scene;
    std::vector<UiRect*> _paintOrder;
    Ref<Selectable> _pressed;
    Ref<Selectable> _dragTarget;
    Ref<UiRect> _pressedHit;
    Ref<InputField> _focused;
    Vec2 _pressPosition{};
    Vec2 _lastPosition{};
    bool _dragging = false;
};

}  // namespace Runtime
