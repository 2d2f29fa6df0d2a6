/*
 * Builds the list of draw commands for one frame of a scene, and compares two such lists to tell
 * whether the frame changed. World sprites and particle bursts come first, sorted by order and
 * depth, if there is a main camera; the UI elements follow in their paint order, so they lie later
 * in the list than the world. Shapes are worked out in y-up space, then both the matrix and the
 * rectangle are flipped for y-down painters, while bounds come from the unflipped pair.
 */
#include "runtime/DrawList.h"

#include <algorithm>

#include "runtime/Effects.h"
#include "runtime/Scene.h"
#include "runtime/World.h"

namespace Runtime {

namespace {

// Turns a y-up local space into the y-down one painters use.
const Affine kFlip{1, 0, 0, -1, 0, 0};

Rect FlipRect(const Rect& r) {
    // Mirrors the rectangle across the x axis: y 1 with height 2 spans 1 to 3 and becomes y -3,
    // spanning -3 to -1. Paired with kFlip in the matrix, the two flips cancel and the shape stays
    // where it was.
    return {r.x, -(r.y + r.height), r.width, r.height};
}

Color Multiply(Color a, Color b) {
    // Works channel by channel, so a factor of 1 leaves a channel as it is.
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// Appends one command per live particle, each a square centred on the particle.
void AddParticles(std::vector<DrawCommand>& out, const ParticleBurst& burst, const Affine& toScreenYUp,
                  float alpha, bool hasClip, const Rect& clip) {
    for (const auto& p : burst.Particles()) {
        float size = burst.SizeOf(p);
        if (size <= 0) continue;
        DrawCommand cmd;
        cmd.kind = DrawKind::Particle;
        Affine m = toScreenYUp * Affine::Trs(p.position, p.rotation, {size, size});
        cmd.transform = m * kFlip;
        // This square is centred on the origin, so flipping it would change nothing and FlipRect
        // is not needed.
        cmd.rect = {-0.5f, -0.5f, 1, 1};
        cmd.bounds = m.ApplyBounds({-0.5f, -0.5f, 1, 1});
        Color c = burst.ColorOf(p);
        c.a *= alpha;
        cmd.color = c;
        cmd.sprite = burst.sprite;
        cmd.hasClip = hasClip;
        cmd.clip = clip;
        cmd.source = &burst;
        out.push_back(std::move(cmd));
    }
}

}  // namespace

DrawList BuildDrawList(Scene& scene) {
    DrawList list;
    list.screenSize = scene.ScreenSize();
    // Only a first estimate: an object can give both an image and a text, and a burst gives one
    // command per visible particle.
    list.commands.reserve(scene.ObjectCount());
    UiSystem& ui = scene.Ui();
    ui.Layout();

    // Without a camera the world is left out, but the UI is still listed.
    if (Camera* camera = scene.MainCamera()) {
        list.hasCamera = true;
        list.background = camera->Background();
        Affine view = camera->WorldToScreenMatrix();

        // Exactly one of sprite and burst is set. The index records the order in which the objects
        // were found.
        struct Entry {
            int order;
            float z;
            std::size_t index;
            const SpriteRenderer* sprite;
            const ParticleBurst* burst;
        };
        std::vector<Entry> entries;
        std::size_t index = 0;
        for (SpriteRenderer* s : scene.FindObjectsOfType<SpriteRenderer>()) {
            if (s->GetComponent<UiRect>()) continue;
            entries.push_back({s->SortingOrder(), s->GetTransform().Position().z, index++, s, nullptr});
        }
        for (ParticleBurst* b : scene.FindObjectsOfType<ParticleBurst>()) {
            // Bursts under a Canvas are left to the UI loop, which adds those on the elements it
            // paints, with their clip and alpha.
            if (b->Object().GetComponentInParent<Canvas>()) continue;
            entries.push_back({b->sortingOrder, b->GetTransform().Position().z, index++, nullptr, b});
        }
        // The order decides first, then the distance, then the index. Entries with order 0 at z 5,
        // order 0 at z 2 and order 1 at z 9 are drawn in just that sequence.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.order != b.order) return a.order < b.order;
            if (a.z != b.z) return a.z > b.z;  // far first: smaller z is nearer the camera
            return a.index < b.index;
        });
        for (const Entry& e : entries) {
            if (e.burst) {
                AddParticles(list.commands, *e.burst, view * e.burst->GetTransform().WorldMatrix(), 1, false,
                             {});
                continue;
            }
            const SpriteRenderer& s = *e.sprite;
            Affine m = view * s.GetTransform().WorldMatrix();
            Rect local{-s.Size().x / 2, -s.Size().y / 2, s.Size().x, s.Size().y};
            DrawCommand cmd;
            cmd.kind = DrawKind::Sprite;
            cmd.transform = m * kFlip;
            cmd.rect = FlipRect(local);
            cmd.bounds = m.ApplyBounds(local);
            cmd.color = s.GetColor();
            cmd.sprite = s.Sprite();
            cmd.flipX = s.FlipX();
            cmd.source = &s;
            list.commands.push_back(std::move(cmd));
        }
    }

    for (UiRect* r : ui.PaintOrder()) {
        GameObject& o = r->Object();
        Affine m = r->ScreenMatrix();
        Rect local = r->LocalRect();
        Color tint = Color::White();
        if (auto* sel = o.GetComponent<Selectable>()) tint = sel->CurrentTint();
        // Fills what images and texts share. The colour is taken by value, so fading it does not
        // touch the component's own.
        auto base = [&](DrawKind kind, const Component* source, Color color) {
            DrawCommand cmd;
            cmd.kind = kind;
            cmd.transform = m * kFlip;
            cmd.rect = FlipRect(local);
            cmd.bounds = m.ApplyBounds(local);
            color.a *= r->EffectiveAlpha();
            cmd.color = color;
            cmd.hasClip = r->HasClip();
            cmd.clip = r->ClipRect();
            cmd.source = source;
            return cmd;
        };
        // Image, text and particles are added in this sequence, so an element's text lies over its
        // own image. The Selectable tint affects only the image.
        if (auto* image = o.GetComponent<Image>(); image && image->IsActiveAndEnabled()) {
            DrawCommand cmd = base(DrawKind::Image, image, Multiply(image->GetColor(), tint));
            cmd.sprite = image->Sprite();
            cmd.preserveAspect = image->PreserveAspect();
            cmd.fill = image->Fill();
            cmd.fillAmount = image->FillAmount();
            cmd.cornerRadius = image->CornerRadius();
            list.commands.push_back(std::move(cmd));
        }
        if (auto* text = o.GetComponent<Text>();
            text && text->IsActiveAndEnabled() && !text->GetText().empty()) {
            DrawCommand cmd = base(DrawKind::Text, text, text->GetColor());
            cmd.text = text->GetText();
            cmd.richText = text->RichText();
            cmd.fontSize = text->FontSize();
            cmd.align = text->Alignment();
            cmd.wrap = text->Wrap();
            cmd.bold = text->Bold();
            cmd.font = text->Font();
            list.commands.push_back(std::move(cmd));
        }
        // The element's screen matrix places the particles here, in place of the camera view and
        // world matrix used for world bursts.
        if (auto* burst = o.GetComponent<ParticleBurst>(); burst && burst->IsActiveAndEnabled())
            AddParticles(list.commands, *burst, m, r->EffectiveAlpha(), r->HasClip(), r->ClipRect());
    }
    return list;
}

namespace {

// Compares floats exactly, so even the smallest movement counts as a change.
bool SameAffine(const Affine& x, const Affine& y) {
    return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty;
}
bool SameRect(const Rect& x, const Rect& y) {
    return x.x == y.x && x.y == y.y && x.width == y.width && x.height == y.height;
}

// The clip rectangle counts only when clipping is on. Bounds and source are not compared, so equal
// commands from different objects match. A new field in DrawCommand that affects the picture must
// be added here, or its changes go unnoticed.
bool SameCommand(const DrawCommand& x, const DrawCommand& y) {
    return x.kind == y.kind && SameAffine(x.transform, y.transform) && SameRect(x.rect, y.rect) &&
           x.color == y.color && x.sprite == y.sprite && x.flipX == y.flipX &&
           x.preserveAspect == y.preserveAspect && x.fill == y.fill && x.fillAmount == y.fillAmount &&
           x.cornerRadius == y.cornerRadius && x.text == y.text && x.richText == y.richText &&
           x.fontSize == y.fontSize && x.align == y.align && x.wrap == y.wrap && x.bold == y.bold &&
           x.font == y.font && x.hasClip == y.hasClip && (!x.hasClip || SameRect(x.clip, y.clip));
}

}  // namespace

bool SameFrame(const DrawList& a, const DrawList& b) {
    if (a.screenSize.x != b.screenSize.x || a.screenSize.y != b.screenSize.y) return false;
    if (a.hasCamera != b.hasCamera || !(a.background == b.background)) return false;
    // Must come before the loop, which uses one index for both lists. Commands are compared by
    // position, so the same ones in another order make a different frame.
    if (a.commands.size() != b.commands.size()) return false;
    for (size_t i = 0; i < a.commands.size(); ++i) {
        if (!SameCommand(a.commands[i], b.commands[i])) return false;
    }
    return true;
}

}  // namespace Runtime
