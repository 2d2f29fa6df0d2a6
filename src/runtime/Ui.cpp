/*
 * Places UI rectangles, draws state into widgets and routes pointer and keyboard input to them.
 * Each ProcessInput call first runs Layout, which walks the canvases from parent to child, stores
 * matrices, clip and inherited state in every rectangle it reaches, and appends them to
 * _paintOrder. Hit tests then walk that list backwards, so what is painted last is found first.
 * Rectangles hold matrices in canvas units; Canvas::CanvasToScreen adds the step to screen pixels,
 * where y grows downwards. Scrolling changes only normalized positions, which the next layout pass
 * turns into content offsets.
 */
#include "runtime/Ui.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "runtime/Input.h"
#include "runtime/RichText.h"
#include "runtime/Scene.h"
#include "runtime/World.h"

namespace Runtime {

namespace {

Vec2 Mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

// A function-local static, built on first use and shared by every UiSystem, so setting a measurer
// affects them all.
TextMeasurer& Measurer() {
    static TextMeasurer measurer;
    return measurer;
}

LinkResolver& Resolver() {
    static LinkResolver resolver;
    return resolver;
}

// Number of bytes of the UTF-8 sequence that starts with this byte.
int Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

// Counts by lead byte and skips the bytes each one announces: "aé" is three bytes but counts as 2.
std::size_t CodepointCount(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += static_cast<std::size_t>(Utf8Length(static_cast<unsigned char>(s[i])))) ++n;
    return n;
}

}  // namespace

// ---- UiRect --------------------------------------------------------------------------------

void UiRect::Stretch(float inset) {
    // The anchors span the whole parent and the negative size shrinks that span. In a parent 100
    // wide, an inset of 10 gives 100 - 20 = 80, with equal margins when the pivot is centred.
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    size = {-2 * inset, -2 * inset};
    SetAnchoredPosition({0, 0});
}

// Canvas and screen steps are kept apart, so a moved camera or resized screen takes effect here
// without a new layout pass. Before a canvas is assigned, the stored matrix is used alone.
Affine UiRect::ScreenMatrix() const {
    if (!_canvas) return _canvasMatrix;
    return _canvas->CanvasToScreen() * _canvasMatrix;
}

Rect UiRect::ScreenBounds() const { return ScreenMatrix().ApplyBounds(_localRect); }

Vec2 UiRect::ScreenPivot() const { return ScreenMatrix().Apply({0, 0}); }

// Tests in the rectangle's own space, so a rotated or scaled rectangle is hit by its true shape
// and not by its ScreenBounds box.
bool UiRect::ContainsScreenPoint(Vec2 screen) const { return _localRect.Contains(ScreenToLocal(screen)); }

Vec2 UiRect::ScreenToLocal(Vec2 screen) const { return ScreenMatrix().Inverse().Apply(screen); }

// Reverses the sum in UiSystem::ComputeRect, where the pivot point is _anchorRef plus the anchored
// position. It relies on _parentMatrix and _anchorRef from the last layout pass.
void UiRect::SetScreenPosition(Vec2 screen) {
    Affine parentToScreen = _canvas ? _canvas->CanvasToScreen() * _parentMatrix : _parentMatrix;
    Vec2 inParent = parentToScreen.Inverse().Apply(screen);
    SetAnchoredPosition(inParent - _anchorRef);
    // Keep the computed matrix in step until the next pass.
    _canvasMatrix = _parentMatrix * Affine::Trs(inParent, GetTransform().localRotation, GetTransform().localScale.XY());
}

// ---- Canvas --------------------------------------------------------------------------------

void Canvas::Awake() {
    if (!Object().GetComponent<UiRect>()) Object().AddComponent<UiRect>();
}

void Canvas::SetWorldCamera(Camera* camera) { _camera = camera; }

// A null result also tells ScaleFactor and CanvasToScreen to fit the canvas to the screen, which
// covers a world canvas that finds no camera.
Camera* Canvas::WorldCamera() const {
    if (mode != CanvasMode::World) return nullptr;
    if (Camera* own = _camera.Get()) return own;
    return GetScene().MainCamera();
}

float Canvas::ScaleFactor() const {
    if (Camera* camera = WorldCamera()) return camera->PixelsPerUnit() * GetTransform().LossyScale().y;
    Vec2 screen = GetScene().ScreenSize();
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    // The smaller ratio keeps the whole canvas visible. A 1080 x 1920 reference on a 1080 x 2400
    // screen gives min(1, 1.25) = 1, and CanvasToScreen centres the spare height.
    return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
}

Affine Canvas::CanvasToScreen() const {
    if (Camera* camera = WorldCamera()) {
        // Moves the canvas middle onto the object's origin, so a world canvas turns and scales
        // about its centre and not its bottom-left corner.
        Affine centre{1, 0, 0, 1, -referenceResolution.x / 2, -referenceResolution.y / 2};
        return camera->WorldToScreenMatrix() * GetTransform().WorldMatrix() * centre;
    }
    Vec2 screen = GetScene().ScreenSize();
    float s = ScaleFactor();
    float ox = (screen.x - referenceResolution.x * s) / 2;
    float oy = (screen.y - referenceResolution.y * s) / 2;
    // The negative y scale flips y-up canvas units to y-down pixels. With scale 1, a 1920 high
    // canvas and a 2400 high screen, oy is 240: canvas y 0 lands at pixel 2160 and y 1920 at pixel
    // 240.
    return {s, 0, 0, -s, ox, oy + referenceResolution.y * s};
}

Vec2 Canvas::ScreenToCanvas(Vec2 screen) const { return CanvasToScreen().Inverse().Apply(screen); }

// ---- Selectable and widgets ----------------------------------------------------------------

bool Selectable::IsInteractableNow() const {
    if (!_interactable || !IsActiveAndEnabled()) return false;
    // Adds the state inherited from fading groups to the widget's own flag. An object without a
    // UiRect depends on its own flag alone.
    const UiRect* rect = GetComponent<UiRect>();
    return !rect || rect->EffectiveInteractable();
}

Color Selectable::CurrentTint() const {
    if (!IsInteractableNow()) return disabledColor;
    return _pressed ? pressedColor : normalColor;
}

bool Button::Press() {
    if (!IsInteractableNow()) return false;
    Scene::DeferDestruction guard(GetScene());  // handlers may destroy this button and go on
    onClick.Invoke();
    return true;
}

float Slider::Clamped(float value) const {
    // std::clamp needs its bounds in order, so a slider whose minValue is above its maxValue is
    // sorted here. NormalizedValue keeps the reversed direction: with 10 to 0, the value 10 maps
    // to 0.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    value = std::clamp(value, lo, hi);
    if (wholeNumbers) value = std::round(value);
    return value;
}

void Slider::SetValue(float value) {
    float v = Clamped(value);
    // Compares after clamping, so setting 15 on a 0 to 10 slider that already stands at 10 raises
    // no event. The visuals are updated first, so listeners find them in step with the value.
    bool changed = v != _value;
    _value = v;
    UpdateVisuals();
    if (changed) onValueChanged.Invoke(v);
}

void Slider::SetValueWithoutNotify(float value) {
    _value = Clamped(value);
    UpdateVisuals();
}

float Slider::NormalizedValue() const {
    // An empty range would divide by zero below.
    if (maxValue == minValue) return 0;
    return Clamp01((_value - minValue) / (maxValue - minValue));
}

void Slider::SetFromPointer(Vec2 screen) {
    const UiRect* rect = GetComponent<UiRect>();
    if (!rect || rect->LocalRect().width <= 0) return;
    Vec2 local = rect->ScreenToLocal(screen);
    // Local x is measured from the pivot, so the left edge is subtracted first. With width 200 and
    // a centred pivot the edge is at -100, and local x 50 gives 150 / 200 = 0.75.
    SetNormalizedValue((local.x - rect->LocalRect().x) / rect->LocalRect().width);
}

void Slider::UpdateVisuals() {
    float n = NormalizedValue();
    if (fillRect) {
        fillRect->anchorMin = {0, 0};
        fillRect->anchorMax = {n, 1};
        // With no extra size the fill is exactly its anchor span: at 0.25 in a parent 200 wide it
        // is 50 wide.
        fillRect->size = {0, 0};
        fillRect->SetAnchoredPosition({0, 0});
    }
    if (handleRect) {
        // Both horizontal anchors meet at one point, so the handle moves with the value but keeps
        // its own size.x.
        handleRect->anchorMin = {n, 0};
        handleRect->anchorMax = {n, 1};
        handleRect->SetAnchoredPosition({0, 0});
    }
}

namespace {

// Steps back over UTF-8 continuation bytes (10xxxxxx) to a lead byte, so the caret does not stop
// inside a character. For "é", index 2 goes to 0.
std::size_t PrevBoundary(const std::string& s, std::size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

std::size_t NextBoundary(const std::string& s, std::size_t i) {
    if (i >= s.size()) return s.size();
    // The min keeps the result inside the string when the last sequence is cut short.
    return std::min(s.size(), i + static_cast<std::size_t>(Utf8Length(static_cast<unsigned char>(s[i]))));
}

}  // namespace

void InputField::SetText(std::string text) {
    if (characterLimit > 0 && CodepointCount(text) > static_cast<std::size_t>(characterLimit)) {
        std::size_t i = 0, n = 0;
        // Advances by whole characters, so the cut never splits one. With a limit of 3, "aéio" is
        // cut after 4 bytes, leaving "aéi".
        while (i < text.size() && n < static_cast<std::size_t>(characterLimit)) {
            i = NextBoundary(text, i);
            ++n;
        }
        text.resize(i);
    }
    // Read before the move: the order in which call arguments are evaluated is not fixed, so
    // text.size() in the call itself could see the emptied string.
    std::size_t caret = text.size();
    Change(std::move(text), caret);
}

void InputField::Change(std::string text, std::size_t caret) {
    _caret = std::min(caret, text.size());
    // A move of the caret alone redraws the field but raises no onValueChanged.
    if (text == _text) {
        UpdateVisuals();
        return;
    }
    _text = std::move(text);
    UpdateVisuals();
    onValueChanged.Invoke(_text);
}

void InputField::SetTextWithoutNotify(std::string text) {
    _text = std::move(text);
    _caret = _text.size();
    UpdateVisuals();
}

void InputField::Focus() {
    // Goes through the UiSystem, so the field that had focus ends its edit first.
    if (IsInteractableNow()) GetScene().Ui().SetFocus(this);
}

void InputField::EndEdit() {
    if (!_focused) return;
    // Cleared before SetFocus, which calls EndEdit on the field losing focus. That nested call
    // returns at the check above, so onEndEdit fires once per edit.
    _focused = false;
    if (GetScene().Ui().Focused() == this) GetScene().Ui().SetFocus(nullptr);
    UpdateVisuals();
    onEndEdit.Invoke(_text);
}

// A disabled field gives up focus and still reports its text through onEndEdit.
void InputField::OnDisable() { EndEdit(); }

// Judges one character against the text it would join. cp must not be empty, since its first byte
// is read at once.
bool InputField::Accepts(const std::string& text, std::size_t caret, const std::string& cp) const {
    unsigned char c = static_cast<unsigned char>(cp[0]);
    if (cp.size() == 1 && (c < 0x20 || c == 0x7F)) return false;  // control characters
    if (characterLimit > 0 && CodepointCount(text) >= static_cast<std::size_t>(characterLimit)) return false;
    bool digit = cp.size() == 1 && c >= '0' && c <= '9';
    // A minus is taken only at the very start and only once: "12" with the caret at 0 becomes
    // "-12", and a second minus is refused.
    bool leadingMinus = c == '-' && caret == 0 && text.find('-') == std::string::npos;
    switch (contentType) {
        case ContentType::Standard: return true;
        case ContentType::Integer: return digit || leadingMinus;
        case ContentType::Decimal: return digit || leadingMinus || (c == '.' && text.find('.') == std::string::npos);
        // Only single-byte characters pass, so accented letters stored as several bytes are
        // refused. std::isalnum needs the unsigned value; a negative char would be undefined
        // behaviour.
        case ContentType::Alphanumeric: return cp.size() == 1 && std::isalnum(c);
    }
    return true;
}

// Edits a copy, first with the typed characters and then with the keys, and commits it once
// through Change. A frame with several keystrokes thus raises at most one onValueChanged.
void InputField::ReceiveInput(const std::string& typed, const std::vector<Key>& keys) {
    if (!_focused) return;
    std::string next = _text;
    std::size_t caret = std::min(_caret, next.size());
    for (std::size_t i = 0; i < typed.size();) {
        std::size_t end = NextBoundary(typed, i);
        std::string cp = typed.substr(i, end - i);
        i = end;
        // The check sees characters accepted earlier in the same batch. Typing "1.2.3" into an
        // empty Decimal field gives "1.23", as the second dot is refused.
        if (!Accepts(next, caret, cp)) continue;
        next.insert(caret, cp);
        caret += cp.size();
    }
    bool finish = false;
    for (Key key : keys) {
        switch (key) {
            case Key::Backspace:
                if (caret > 0) {
                    std::size_t prev = PrevBoundary(next, caret);
                    next.erase(prev, caret - prev);
                    caret = prev;
                }
                break;
            case Key::Delete:
                // Erases ahead of the caret, so the caret keeps its index.
                if (caret < next.size()) next.erase(caret, NextBoundary(next, caret) - caret);
                break;
            case Key::Left: caret = PrevBoundary(next, caret); break;
            case Key::Right: caret = NextBoundary(next, caret); break;
            case Key::Home: caret = 0; break;
            case Key::End: caret = next.size(); break;
            case Key::Enter:
            // Escape keeps the edited text, just like Enter. Later keys in the batch are still
            // applied.
            case Key::Escape: finish = true; break;
            case Key::Tab: break;
        }
    }
    Change(std::move(next), caret);
    // Must follow Change, so onEndEdit receives the text with this frame's edits in it.
    if (finish) EndEdit();
}

void InputField::UpdateVisuals() {
    if (textComponent) {
        textComponent->SetRichText(false);  // what the user types is shown as typed, never as markup
        // The blinking caret bar goes into this copy, so _text and the events never carry it. It
        // shows for the first half of each second.
        std::string shown = _text;
        if (_focused && std::fmod(GetTime().RealtimeSinceStartup(), 1.0) < 0.5) shown.insert(std::min(_caret, shown.size()), "|");
        textComponent->SetText(std::move(shown));
    }
    if (placeholder) placeholder->Object().SetActive(_text.empty());
}

// 1 is the top of the content and 0 the bottom. Setting the current value again, also after
// clamping, raises no event.
void ScrollView::SetVerticalNormalizedPosition(float value) {
    value = Clamp01(value);
    if (value == _normalized.y) return;
    _normalized.y = value;
    onValueChanged.Invoke(_normalized);
}

void ScrollView::SetHorizontalNormalizedPosition(float value) {
    value = Clamp01(value);
    if (value == _normalized.x) return;
    _normalized.x = value;
    onValueChanged.Invoke(_normalized);
}

// Takes canvas units and turns them into a share of _range, which ApplyToContent measures. With a
// range of 400 and the view at the top, delta.y 100 gives an offset of 100 and a position of 0.75.
// An axis whose content fits has range 0 and is skipped, which also avoids dividing by zero.
void ScrollView::ScrollBy(Vec2 delta) {
    if (vertical && _range.y > 0) {
        float offset = _range.y * (1 - _normalized.y) + delta.y;
        SetVerticalNormalizedPosition(1 - offset / _range.y);
    }
    if (horizontal && _range.x > 0) {
        float offset = _range.x * _normalized.x - delta.x;
        SetHorizontalNormalizedPosition(offset / _range.x);
    }
}

void ScrollView::OnDrag(const PointerEvent& e) {
    const UiRect* rect = GetComponent<UiRect>();
    // Pointer movement is in pixels, so dividing by the canvas scale keeps the content under the
    // pointer. At scale 2, a drag of 50 pixels upwards moves the content 25 units on.
    float scale = rect && rect->GetCanvas() ? rect->GetCanvas()->ScaleFactor() : 1;
    if (scale <= 0) scale = 1;
    ScrollBy({e.delta.x / scale, -e.delta.y / scale});
}

// Positive notches move the view towards the top.
void ScrollView::OnScroll(float notches) { ScrollBy({0, -notches * scrollSensitivity}); }

void ScrollView::ApplyToContent(const Rect& viewport) {
    if (!content) return;
    Rect c = content->LocalRect();
    // The range is how far the content sticks out of the viewport: 1000 in a viewport of 600 gives
    // 400, and position 0.75 then lifts the content by 100. An axis that does not scroll keeps its
    // own position.
    _range = {std::max(0.0f, c.width - viewport.width), std::max(0.0f, c.height - viewport.height)};
    Vec2 p = content->AnchoredPosition();
    if (vertical) p.y = _range.y * (1 - _normalized.y);
    if (horizontal) p.x = -_range.x * _normalized.x;
    content->SetAnchoredPosition(p);
}

// ---- Layout groups -------------------------------------------------------------------------

namespace {
std::vector<UiRect*> LayoutChildren(UiRect& self) {
    std::vector<UiRect*> out;
    for (GameObject* child : self.Object().Children()) {
        // Inactive children are left out, so they leave no gap in a layout.
        if (!child->ActiveSelf() || child->IsDestroyed()) continue;
        if (UiRect* r = child->GetComponent<UiRect>()) out.push_back(r);
    }
    return out;
}

void FitHeight(UiRect& self, float content) {
    float span = self.LocalRect().height - self.size.y;
    self.size.y = content - span;
}

float HorizontalStart(TextAlign align, float inner, float used) {
    switch (align) {
        case TextAlign::UpperLeft:
        case TextAlign::MiddleLeft:
        case TextAlign::LowerLeft: return 0;
        case TextAlign::UpperRight:
        case TextAlign::MiddleRight:
        case TextAlign::LowerRight: return inner - used;
        default: return (inner - used) / 2;
    }
}
}  // namespace

float VerticalLayout::Arrange(UiRect& self) {
    const Rect r = self.LocalRect();
    float cursor = padding.top;
    int n = 0;
    for (UiRect* c : LayoutChildren(self)) {
        float h = c->size.y;
        c->anchorMin.y = c->anchorMax.y = 1;
        // Children hang from the parent's top edge, so y is negative. With the cursor at 20,
        // height 100 and a centred pivot, y is -70 and the child covers -20 to -120.
        float y = -cursor - (1 - c->pivot.y) * h;
        float x;
        if (controlChildWidth) {
            c->anchorMin.x = 0;
            c->anchorMax.x = 1;
            c->size.x = -(padding.left + padding.right);
            // Shifts the pivot to suit unequal padding. With left 10, right 30, a centred pivot
            // and a parent 200 wide, x is -10: the child is 160 wide and runs from 10 to 170.
            x = padding.left - c->pivot.x * (padding.left + padding.right);
        } else {
            c->anchorMin.x = c->anchorMax.x = 0;
            float inner = r.width - padding.left - padding.right;
            float left = padding.left + HorizontalStart(childAlignment, inner, c->size.x);
            x = left + c->pivot.x * c->size.x;
        }
        c->SetAnchoredPosition({x, y});
        cursor += h + spacing;
        ++n;
    }
    // Takes off the gap added after the last child. Three children of 50 with spacing 10 and
    // padding 5 at both ends give 185 - 10 + 5 = 180.
    float content = (n > 0 ? cursor - spacing : cursor) + padding.bottom;
    if (fitContentHeight) FitHeight(self, content);
    return content;
}

float GridLayout::Arrange(UiRect& self) {
    const Rect r = self.LocalRect();
    auto children = LayoutChildren(self);
    float inner = r.width - padding.left - padding.right;
    int cols = columns;
    // One spacing is added to the width because n columns have only n - 1 gaps: 320 wide with
    // cells of 100 and spacing 10 gives 330 / 110 = 3. At least one column is kept, since the
    // column count is a divisor below.
    if (cols <= 0) cols = std::max(1, static_cast<int>(std::floor((inner + spacing.x) / (cellSize.x + spacing.x))));
    float used = cols * cellSize.x + (cols - 1) * spacing.x;
    float start = padding.left + (centerHorizontally ? (inner - used) / 2 : 0);
    int i = 0;
    for (UiRect* c : children) {
        int col = i % cols, row = i / cols;
        c->anchorMin = c->anchorMax = {0, 1};
        c->size = cellSize;
        float left = start + col * (cellSize.x + spacing.x);
        float top = padding.top + row * (cellSize.y + spacing.y);
        c->SetAnchoredPosition({left + c->pivot.x * cellSize.x, -top - (1 - c->pivot.y) * cellSize.y});
        ++i;
    }
    // Rounds up, so a part-filled last row counts: 7 children in 3 columns make 3 rows.
    int rows = (static_cast<int>(children.size()) + cols - 1) / cols;
    float content = padding.top + padding.bottom + (rows > 0 ? rows * cellSize.y + (rows - 1) * spacing.y : 0);
    if (fitContentHeight) FitHeight(self, content);
    return content;
}

// ---- UiSystem ------------------------------------------------------------------------------

void UiSystem::SetTextMeasurer(TextMeasurer measurer) { Measurer() = std::move(measurer); }
void UiSystem::SetLinkResolver(LinkResolver resolver) { Resolver() = std::move(resolver); }

// Uses the installed measurer if there is one, and otherwise a rough estimate that needs no font.
Vec2 UiSystem::MeasureText(const Text& text, float maxWidth) {
    if (Measurer()) return Measurer()(text, maxWidth);
    // Estimate: half the font size per character, 1.2 font sizes per line.
    std::string plain = text.RichText() ? StripRichText(text.GetText()) : text.GetText();
    float lineHeight = text.FontSize() * 1.2f;
    float widest = 0;
    int lines = 0;
    std::size_t start = 0;
    // The <= lets empty text count as one line, and a trailing newline adds an empty one.
    while (start <= plain.size()) {
        std::size_t end = plain.find('\n', start);
        if (end == std::string::npos) end = plain.size();
        float w = static_cast<float>(CodepointCount(plain.substr(start, end - start))) * text.FontSize() * 0.5f;
        int wrapped = 1;
        if (text.Wrap() && maxWidth > 0 && w > maxWidth) {
            // 30 characters at size 20 are estimated at 300 wide; with maxWidth 120 that is
            // ceil(2.5) = 3 lines, or 72 high.
            wrapped = static_cast<int>(std::ceil(w / maxWidth));
            w = maxWidth;
        }
        widest = std::max(widest, w);
        lines += wrapped;
        start = end + 1;
    }
    return {widest, lines * lineHeight};
}

std::vector<Canvas*> UiSystem::Canvases() const {
    std::vector<Canvas*> out;
    for (Canvas* c : _scene.FindObjectsOfType<Canvas>()) {
        bool nested = false;
        // A canvas below another canvas is no root of its own; LayoutNode reaches it as part of
        // the outer canvas's tree.
        for (GameObject* p = c->Object().Parent(); p && !nested; p = p->Parent()) nested = p->GetComponent<Canvas>();
        if (!nested) out.push_back(c);
    }
    // Stable, so canvases with equal sortingOrder keep the order in which they were found.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

// Turns anchors, size and pivot into a matrix and a local rectangle whose origin is the pivot. In
// a parent 1000 wide, anchors 0.25 and 0.75 with size.x 100 give a width of 500 + 100 = 600; a
// centred pivot sits at 500 and the local rectangle starts at -300.
void UiSystem::ComputeRect(UiRect& r, const Rect& parentLocal, const Affine& parentMatrix) {
    Vec2 pmin = parentLocal.Min(), psize = parentLocal.Size();
    Vec2 amin = pmin + Mul(psize, r.anchorMin);
    Vec2 amax = pmin + Mul(psize, r.anchorMax);
    float w = amax.x - amin.x + r.size.x;
    float h = amax.y - amin.y + r.size.y;
    r._anchorRef = amin + Mul(amax - amin, r.pivot);
    Vec2 pivotPoint = r._anchorRef + r.AnchoredPosition();
    const Transform& t = r.GetTransform();
    r._parentMatrix = parentMatrix;
    r._canvasMatrix = parentMatrix * Affine::Trs(pivotPoint, t.localRotation, t.localScale.XY());
    r._localRect = {-r.pivot.x * w, -r.pivot.y * h, w, h};
}

void UiSystem::Layout() {
    // Clears the mark from the last pass, so a rectangle this pass does not reach stays marked as
    // not laid out.
    for (UiRect* r : _paintOrder) r->_laidOut = false;
    _paintOrder.clear();
    for (Canvas* canvas : Canvases()) {
        GameObject& root = canvas->Object();
        UiRect* rect = root.GetComponent<UiRect>();
        Vec2 ref = canvas->referenceResolution;
        Rect local{0, 0, ref.x, ref.y};
        float alpha = 1;
        bool interactable = true, blocks = true;
        if (FadingGroup* g = root.GetComponent<FadingGroup>(); g && g->IsActiveAndEnabled()) {
            alpha = g->Alpha();
            interactable = g->Interactable();
            blocks = g->BlocksInput();
        }
        if (rect) {
            rect->_localRect = local;
            // The root is canvas space itself, so its matrix is the identity. A world canvas's own
            // transform is applied later, in CanvasToScreen.
            rect->_canvasMatrix = rect->_parentMatrix = Affine{};
            rect->_anchorRef = {};
            rect->_alpha = alpha;
            rect->_interactable = interactable;
            rect->_blocks = blocks;
            rect->_hasClip = false;
            rect->_canvas = canvas;
            rect->_laidOut = true;
            _paintOrder.push_back(rect);
        }
        // Loops over a copy of the child list, so a change to that list during the pass cannot
        // invalidate the loop.
        for (GameObject* child : std::vector<GameObject*>(root.Children()))
            LayoutNode(child, rect, Affine{}, local, canvas, alpha, interactable, blocks, false, {});
    }
}

// The inherited state is passed by value, so what a node changes reaches its own subtree but not
// its siblings.
void UiSystem::LayoutNode(GameObject* node, UiRect* parentRect, const Affine& parentMatrix, const Rect& parentLocal,
                          Canvas* canvas, float alpha, bool interactable, bool blocks, bool hasClip,
                          Rect clip) {
    if (!node->ActiveSelf() || node->IsDestroyed()) return;
    if (FadingGroup* g = node->GetComponent<FadingGroup>(); g && g->Enabled()) {
        // Nested groups multiply: 0.5 inside 0.5 draws at 0.25. The two flags can only be switched
        // off on the way down, never back on.
        alpha *= g->Alpha();
        interactable = interactable && g->Interactable();
        blocks = blocks && g->BlocksInput();
    }
    Affine matrix;
    Rect local;
    UiRect* rect = node->GetComponent<UiRect>();
    if (rect) {
        ScrollView* parentScroll = parentRect ? parentRect->Object().GetComponent<ScrollView>() : nullptr;
        bool isContent = parentScroll && parentScroll->Enabled() && parentScroll->content == rect;
        // Content that scrolls only vertically is pinned to the viewport's top and takes its full
        // width, so ApplyToContent can read its y position as the distance scrolled.
        if (isContent && parentScroll->vertical && !parentScroll->horizontal) {
            rect->anchorMin = {0, 1};
            rect->anchorMax = {1, 1};
            rect->pivot = {0.5f, 1};
            rect->size.x = 0;
        }
        ComputeRect(*rect, parentLocal, parentMatrix);
        bool resized = false;
        if (auto* v = node->GetComponent<VerticalLayout>(); v && v->Enabled()) {
            v->Arrange(*rect);
            resized = v->fitContentHeight;
        } else if (auto* grid = node->GetComponent<GridLayout>(); grid && grid->Enabled()) {
            grid->Arrange(*rect);
            resized = grid->fitContentHeight;
        }
        // Arrange may have changed size.y through FitHeight, so the rectangle is computed again
        // before scrolling measures it.
        if (resized) ComputeRect(*rect, parentLocal, parentMatrix);
        if (isContent) {
            // Needs the final content height, so it follows the layout groups. It moves the
            // content, hence another ComputeRect before children use the matrix.
            parentScroll->ApplyToContent(parentLocal);
            ComputeRect(*rect, parentLocal, parentMatrix);
        }
        rect->_alpha = alpha;
        rect->_interactable = interactable;
        rect->_blocks = blocks;
        rect->_hasClip = hasClip;
        rect->_clip = clip;
        rect->_canvas = canvas;
        rect->_laidOut = true;
        _paintOrder.push_back(rect);
        matrix = rect->_canvasMatrix;
        local = rect->_localRect;
        if (ScrollView* sv = node->GetComponent<ScrollView>(); sv && sv->Enabled()) {
            // ScreenBounds reads _canvas and _canvasMatrix, so those must be set first. The new
            // clip applies to descendants only, as this rectangle's own _clip is already stored;
            // nested scroll views narrow it further.
            Rect bounds = rect->ScreenBounds();
            clip = hasClip ? clip.Intersect(bounds) : bounds;
            hasClip = true;
        }
        parentRect = rect;
    } else {
        // An object without a UiRect adds its transform but passes on the parent's rectangle, so
        // anchors below it still refer to that.
        matrix = parentMatrix * node->transform.LocalMatrix();
        local = parentLocal;
    }
    for (GameObject* child : std::vector<GameObject*>(node->Children()))
        LayoutNode(child, parentRect, matrix, local, canvas, alpha, interactable, blocks, hasClip, clip);
}

UiRect* UiSystem::Raycast(Vec2 screen) const {
    for (auto it = _paintOrder.rbegin(); it != _paintOrder.rend(); ++it) {
        UiRect* r = *it;
        // A group that does not block input lets the pointer through to whatever lies behind.
        if (r->IsDestroyed() || !r->_blocks) continue;
        if (r->_hasClip && !r->_clip.Contains(screen)) continue;
        GameObject& o = r->Object();
        bool catches = false;
        for (Graphic* g : o.GetComponents<Graphic>())
            if (g->IsActiveAndEnabled() && g->RaycastTarget()) catches = true;
        // An enabled Selectable catches the pointer even when no Graphic on its object does.
        if (!catches)
            for (Selectable* s : o.GetComponents<Selectable>())
                if (s->IsActiveAndEnabled()) catches = true;
        if (catches && r->ContainsScreenPoint(screen)) return r;
    }
    return nullptr;
}

Selectable* UiSystem::HandlerAt(Vec2 screen) const {
    UiRect* hit = Raycast(screen);
    if (!hit) return nullptr;
    for (GameObject* o = &hit->Object(); o; o = o->Parent()) {
        // The first active Selectable going up decides. If it is not interactable the search ends
        // with null, so a press on a disabled button does not reach a widget around it.
        for (Selectable* s : o->GetComponents<Selectable>())
            if (s->IsActiveAndEnabled()) return s->IsInteractableNow() ? s : nullptr;
    }
    return nullptr;
}

void UiSystem::SetFocus(InputField* field) {
    InputField* current = _focused.Get();
    if (current == field) return;
    // Stored before the old field's EndEdit, which clears the focus only if it still holds it;
    // otherwise it would wipe out the new field.
    _focused = field;
    if (current) current->EndEdit();
    if (field) {
        field->_focused = true;
        field->UpdateVisuals();
    }
}

void UiSystem::ProcessInput(const Input& input) {
    // Runs first, so hit tests use this frame's rectangles.
    Layout();
    Vec2 p = input.PointerPosition();
    PointerEvent event{p, p - _lastPosition, _pressPosition};

    _pressCaughtThisFrame = false;
    if (input.PrimaryDown()) {
        UiRect* hit = Raycast(p);
        // Set for a hit on a plain panel too, even when no handler takes the press.
        _pressCaughtThisFrame = hit != nullptr;
        Selectable* handler = HandlerAt(p);
        auto* field = dynamic_cast<InputField*>(handler);
        // A press outside the focused field ends its edit; a press on that same field leaves it
        // running.
        if (_focused && _focused.Get() != field) _focused->EndEdit();
        if (field) SetFocus(field);
        _pressed = handler;
        _pressedHit = hit;
        _pressPosition = p;
        _dragging = false;
        _dragTarget = nullptr;
        event.pressPosition = p;
        if (handler) {
            handler->_pressed = true;
            handler->OnPointerDown(event);
        }
    }

    if (input.PrimaryHeld() && _pressedHit) {
        // Small movements stay a click. A move of 3 by 4 pixels has length 5, and only a length
        // above dragThreshold starts a drag.
        if (!_dragging && (p - _pressPosition).Length() > dragThreshold) {
            _dragging = true;
            Selectable* pressed = _pressed.Get();
            if (pressed && pressed->WantsDrag()) {
                _dragTarget = pressed;
            } else {
                // If the pressed widget does not want the drag, the nearest interactable scroll
                // view around the hit takes it, so a list can be dragged by its buttons.
                for (GameObject* o = &_pressedHit->Object(); o; o = o->Parent()) {
                    auto* sv = o->GetComponent<ScrollView>();
                    if (sv && sv->IsInteractableNow()) {
                        _dragTarget = sv;
                        break;
                    }
                }
            }
            if (_dragTarget) _dragTarget->OnBeginDrag(event);
        }
        if (_dragging && _dragTarget && event.delta != Vec2{}) _dragTarget->OnDrag(event);
    }

    // Follows the press step in the same call, so a tap that goes down and up within one frame
    // still clicks.
    if (input.PrimaryUp()) {
        Selectable* pressed = _pressed.Get();
        if (_dragging && _dragTarget) _dragTarget->OnEndDrag(event);
        if (pressed) {
            pressed->_pressed = false;
            pressed->OnPointerUp(event);
            bool clickStillOn = HandlerAt(p) == pressed;
            // A drag cancels the click only if something took it. A button with no scroll view
            // around it still clicks after the pointer wandered, provided it is released over the
            // same widget.
            if (clickStillOn && !(_dragging && _dragTarget)) pressed->OnClick(event);
        }
        UiRect* hit = _pressedHit.Get();
        // Links are stricter than clicks: no drag at all, and the release must hit the same
        // rectangle as the press.
        if (hit && !_dragging && Raycast(p) == hit && Resolver()) {
            if (Text* text = hit->Object().GetComponent<Text>(); text && text->RaycastTarget()) {
                std::string link = Resolver()(*text, hit->ScreenToLocal(p));
                if (!link.empty()) text->onLinkClicked.Invoke(link);
            }
        }
        _pressed = nullptr;
        _pressedHit = nullptr;
        _dragTarget = nullptr;
        _dragging = false;
    }

    if (input.ScrollDelta() != 0) {
        if (UiRect* hit = Raycast(p)) {
            // The wheel goes to the nearest interactable scroll view at or above the hit, and to
            // that one alone.
            for (GameObject* o = &hit->Object(); o; o = o->Parent()) {
                auto* sv = o->GetComponent<ScrollView>();
                if (sv && sv->IsInteractableNow()) {
                    sv->OnScroll(input.ScrollDelta());
                    break;
                }
            }
        }
    }

    // Comes after the pointer steps, so a field focused by this frame's press already receives
    // this frame's typing. A field that is no longer interactable loses focus instead.
    if (InputField* field = _focused.Get()) {
        if (!field->IsInteractableNow()) {
            field->EndEdit();
        } else if (!input.TypedText().empty() || !input.Keys().empty()) {
            field->ReceiveInput(input.TypedText(), input.Keys());
        }
    }
    // Stored last, as the next call's delta is measured from it.
    _lastPosition = p;
}

}  // namespace Runtime
