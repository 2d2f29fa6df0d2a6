/*
 * Lays the canvases out into a flat list of rectangles and routes each frame's pointer, wheel and
 * keyboard input through it. Layout walks each outermost canvas depth first and stores matrices,
 * clips and group state on the UiRects. Raycast and HandlerAt read those stored values, so they
 * answer for the last pass and need Layout to have run. ProcessInput runs it first, then handles
 * press, drag, release, wheel and text in that order. A press lives in members from one frame to
 * the next until its release clears it.
 */
#include "runtime/UiSystem.h"

#include <algorithm>
#include <cmath>

#include "runtime/Input.h"
#include "runtime/RichText.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "runtime/Utf8.h"
#include "runtime/World.h"

namespace Runtime {

namespace {

Vec2 Mul(Vec2 a, Vec2 b) {
    return {a.x * b.x, a.y * b.y};
}

TextMeasurer& Measurer() {
    static TextMeasurer measurer;
    return measurer;
}

LinkResolver& Resolver() {
    static LinkResolver resolver;
    return resolver;
}

}  // namespace

void UiSystem::SetTextMeasurer(TextMeasurer measurer) {
    Measurer() = std::move(measurer);
}
namespace {
ClipboardHooks& Clipboard() {
    static ClipboardHooks hooks;
    return hooks;
}
std::string& OwnClipboard() {
    static std::string text;
    return text;
}
}  // namespace

void UiSystem::SetClipboard(ClipboardHooks hooks) {
    Clipboard() = std::move(hooks);
}

std::string UiSystem::ClipboardText() {
    return Clipboard().read ? Clipboard().read() : OwnClipboard();
}

void UiSystem::SetClipboardText(const std::string& text) {
    if (Clipboard().write)
        Clipboard().write(text);
    else
        OwnClipboard() = text;
}

void UiSystem::SetLinkResolver(LinkResolver resolver) {
    Resolver() = std::move(resolver);
}

// Uses the installed measurer when there is one. Otherwise each line is estimated by itself: 30
// characters at size 40 are 600 wide, which within 250 wraps to three lines, giving 250 by 144.
Vec2 UiSystem::MeasureText(const Text& text, float maxWidth) {
    if (Measurer()) return Measurer()(text, maxWidth);
    // Estimate: half the font size per character, 1.2 font sizes per line.
    std::string plain = text.RichText() ? StripRichText(text.GetText()) : text.GetText();
    float lineHeight = text.FontSize() * 1.2f;
    float widest = 0;
    int lines = 0;
    std::size_t start = 0;
    // The <= gives an empty text one line and counts the empty line after a trailing newline.
    while (start <= plain.size()) {
        std::size_t end = plain.find('\n', start);
        if (end == std::string::npos) end = plain.size();
        float w =
            static_cast<float>(CodepointCount(plain.substr(start, end - start))) * text.FontSize() * 0.5f;
        int wrapped = 1;
        if (text.Wrap() && maxWidth > 0 && w > maxWidth) {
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
        // A canvas under another is laid out as part of the outer one's tree, so it must not count
        // as a root too.
        for (GameObject* p = c->Object().Parent(); p && !nested; p = p->Parent())
            nested = p->GetComponent<Canvas>();
        if (!nested) out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

// Places r inside its parent's rectangle. Size is added to the span between the anchors: in a
// parent 1000 wide, anchors at 0 and 1 with size.x -40 give 960, while two equal anchors leave
// size.x as the whole width.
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
    // The element's own space has its origin at the pivot, so a width of 200 with pivot 0.5 runs
    // from -100 to 100, and rotation and scale act about the pivot.
    r._localRect = {-r.pivot.x * w, -r.pivot.y * h, w, h};
}

void UiSystem::Layout() {
    // Cleared before the walk, which skips inactive branches, so an element that has dropped out
    // does not keep the mark of the previous pass.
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
        for (GameObject* child : std::vector<GameObject*>(root.Children()))
            LayoutNode(child, rect, Affine{}, local, canvas, alpha, interactable, blocks, false, {});
    }
}

// Lays out one node and then its children. A parent enters _paintOrder before its descendants and
// earlier siblings before later ones, so later entries lie on top. Group state and clip are passed
// by value, so changes made here reach this node's subtree but not its siblings.
void UiSystem::LayoutNode(GameObject* node, UiRect* parentRect, const Affine& parentMatrix,
                          const Rect& parentLocal, Canvas* canvas, float alpha, bool interactable,
                          bool blocks, bool hasClip, Rect clip) {
    if (!node->ActiveSelf() || node->IsDestroyed()) return;
    if (FadingGroup* g = node->GetComponent<FadingGroup>(); g && g->Enabled()) {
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
        if (isContent && parentScroll->vertical && !parentScroll->horizontal) {
            rect->anchorMin = {0, 1};
            rect->anchorMax = {1, 1};
            rect->pivot = {0.5f, 1};
            rect->size.x = 0;
        }
        // Arrange needs a rectangle to work in, but a fitted height or the scroll view's
        // adjustment can make it stale, so it is computed again after each of those steps. The
        // children below are placed from the final one.
        ComputeRect(*rect, parentLocal, parentMatrix);
        bool resized = false;
        if (auto* v = node->GetComponent<VerticalLayout>(); v && v->Enabled()) {
            v->Arrange(*rect);
            resized = v->fitContentHeight;
        } else if (auto* grid = node->GetComponent<GridLayout>(); grid && grid->Enabled()) {
            grid->Arrange(*rect);
            resized = grid->fitContentHeight;
        }
        if (resized) ComputeRect(*rect, parentLocal, parentMatrix);
        if (isContent) {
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
        // Comes after the rect took its inherited clip, so the view itself is cut only by outer
        // views, while its descendants are cut to the overlap of its bounds and theirs.
        if (ScrollView* sv = node->GetComponent<ScrollView>(); sv && sv->Enabled()) {
            Rect bounds = rect->ScreenBounds();
            clip = hasClip ? clip.Intersect(bounds) : bounds;
            hasClip = true;
        }
        parentRect = rect;
    } else {
        // A node without a UiRect adds its transform but no rectangle, so its children still
        // anchor to the one handed down from above.
        matrix = parentMatrix * node->transform.LocalMatrix();
        local = parentLocal;
    }
    for (GameObject* child : std::vector<GameObject*>(node->Children()))
        LayoutNode(child, parentRect, matrix, local, canvas, alpha, interactable, blocks, hasClip, clip);
}

UiRect* UiSystem::Raycast(Vec2 screen) const {
    for (auto it = _paintOrder.rbegin(); it != _paintOrder.rend(); ++it) {
        UiRect* r = *it;
        if (r->IsDestroyed() || !r->_blocks) continue;
        if (r->_hasClip && !r->_clip.Contains(screen)) continue;
        GameObject& o = r->Object();
        bool catches = false;
        for (Graphic* g : o.GetComponents<Graphic>())
            if (g->IsActiveAndEnabled() && g->RaycastTarget()) catches = true;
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
    // The climb stops at the first active selectable, usable or not: a disabled button inside a
    // scroll view yields null, not the view.
    for (GameObject* o = &hit->Object(); o; o = o->Parent()) {
        for (Selectable* s : o->GetComponents<Selectable>())
            if (s->IsActiveAndEnabled()) return s->IsInteractableNow() ? s : nullptr;
    }
    return nullptr;
}

void UiSystem::SetFocus(InputField* field) {
    InputField* current = _focused.Get();
    if (current == field) return;
    _focused = field;
    if (current) current->EndEdit();
    if (field) {
        field->_focused = true;
        field->UpdateVisuals();
    }
}

void UiSystem::ProcessInput(const Input& input) {
    Layout();
    Vec2 p = input.PointerPosition();
    PointerEvent event{p, p - _lastPosition, _pressPosition};

    _pressCaughtThisFrame = false;
    if (input.PrimaryDown()) {
        UiRect* hit = Raycast(p);
        _pressCaughtThisFrame = hit != nullptr;
        Selectable* handler = HandlerAt(p);
        auto* field = dynamic_cast<InputField*>(handler);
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
        // Strictly greater: with the default threshold of 10, a move of (6, 8) is still a press,
        // and one of (9, 12), 15 pixels long, begins a drag.
        if (!_dragging && (p - _pressPosition).Length() > dragThreshold) {
            _dragging = true;
            Selectable* pressed = _pressed.Get();
            if (pressed && pressed->WantsDrag()) {
                _dragTarget = pressed;
            } else {
                // The search starts from the element hit, not from the handler, so a drag that
                // begins on a plain image with no handler can still move the scroll view around
                // it.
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

    if (input.PrimaryUp()) {
        Selectable* pressed = _pressed.Get();
        if (_dragging && _dragTarget) _dragTarget->OnEndDrag(event);
        if (pressed) {
            pressed->_pressed = false;
            pressed->OnPointerUp(event);
            // Asked again after OnPointerUp, so a control disabled by that callback gets no click.
            // A drag cancels the click only if it had a target: a button outside any scroll view
            // still clicks after a 15-pixel slide that ends on it.
            bool clickStillOn = HandlerAt(p) == pressed;
            if (clickStillOn && !(_dragging && _dragTarget)) pressed->OnClick(event);
        }
        UiRect* hit = _pressedHit.Get();
        // Links are stricter than clicks: any drag past the threshold rules them out, with or
        // without a target, and the release must hit the very element that was pressed.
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

    // The wheel needs no press. A scroll view that cannot be used now is passed over for one
    // further out.
    if (input.ScrollDelta() != 0) {
        if (UiRect* hit = Raycast(p)) {
            for (GameObject* o = &hit->Object(); o; o = o->Parent()) {
                auto* sv = o->GetComponent<ScrollView>();
                if (sv && sv->IsInteractableNow()) {
                    sv->OnScroll(input.ScrollDelta());
                    break;
                }
            }
        }
    }

    // Read after the press was handled, so a field focused this frame also gets this frame's
    // typing. A field that can no longer be used has its edit ended and receives none of it.
    if (InputField* field = _focused.Get()) {
        if (!field->IsInteractableNow()) {
            field->EndEdit();
        } else if (!input.TypedText().empty() || !input.Keys().empty()) {
            field->ReceiveInput(input.TypedText(), input.Keys());
        }
    }
    _lastPosition = p;
}

}  // namespace Runtime
