/*
 * Turns a JSON section into a theme and builds UI objects styled by it. Theme::Read starts from
 * the defaults and overwrites fields key by key; a Builder keeps a reference to its theme, which
 * must outlive it. The Make functions place an object first, then give it a fill, text and button
 * parts. Fill also marks full-parent backdrops with a Scrim, and the scrims register themselves in
 * a process-wide list that AnyShowing searches by scene.
 */
#include "screens/UiKit.h"

#include <algorithm>
#include <vector>

#include "runtime/Log.h"
#include "runtime/Resources.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/ButtonLook.h"

namespace Torvan::Screens::Kit {

namespace {

using Runtime::Color;
using Runtime::GameObject;
using Runtime::Vec2;

// Callers pass a field that already holds its default, so `out` is meaningful even when the key is
// missing.
template <typename T>
void Read(const nlohmann::json& section, const char* key, T& out) {
    Runtime::ReadValueOrWarn(section, key, out, "ui");
}

// As a non-template, this overload is chosen for Vec2 fields, while its own call below, with a
// vector, goes to the template. For example, [620, 130] becomes {620, 130}, but [620] logs a
// warning and leaves the default.
void Read(const nlohmann::json& section, const char* key, Vec2& out) {
    std::vector<float> pair;
    Read(section, key, pair);
    // A missing key leaves the vector empty, which is no mistake and gets no warning; an explicit
    // [] is treated the same way.
    if (pair.empty()) return;
    if (pair.size() != 2) {
        Runtime::LogWarning(std::string("ui: value \"") + key + "\" must be two numbers");
        return;
    }
    out = {pair[0], pair[1]};
}

// Returns a reference into `parent`, or to one static empty object when the key is absent or its
// value is not an object. The static outlives the call, so the caller can look up keys in the
// result without a check, and each keeps its default.
const nlohmann::json& Section(const nlohmann::json& parent, const char* key) {
    static const nlohmann::json empty = nlohmann::json::object();
    auto it = parent.is_object() ? parent.find(key) : parent.end();
    return it != parent.end() && it->is_object() ? *it : empty;
}

}  // namespace

Theme Theme::Read(const nlohmann::json& section) {
    Theme t;
    const nlohmann::json& p = Section(section, "palette");
    Palette& c = t.palette;
    // Each entry pairs a key with a pointer into `t`; a new palette field needs an entry here, or
    // its value is not read. The first entry spells out std::pair so the type of the list can be
    // deduced and the others can be plain braces. Kit::Read is qualified because plain Read would
    // find Theme::Read here.
    for (auto [key, colour] : {std::pair{"background", &c.background},
                               {"panel", &c.panel},
                               {"accent", &c.accent},
                               {"onAccent", &c.onAccent},
                               {"secondary", &c.secondary},
                               {"text", &c.text},
                               {"mutedText", &c.mutedText},
                               {"highlight", &c.highlight},
                               {"success", &c.success},
                               {"danger", &c.danger},
                               {"disabledFill", &c.disabledFill},
                               {"disabledContent", &c.disabledContent},
                               {"dim", &c.dim},
                               {"confirm", &c.confirm},
                               {"backdrop", &c.backdrop},
                               {"sheet", &c.sheet},
                               {"badge", &c.badge},
                               {"info", &c.info},
                               {"toast", &c.toast}})
        Kit::Read(p, key, *colour);

    const nlohmann::json& ty = Section(section, "type");
    TypeScale& s = t.type;
    for (auto [key, size] : {std::pair{"display", &s.display},
                             {"cheer", &s.cheer},
                             {"alert", &s.alert},
                             {"screenTitle", &s.screenTitle},
                             {"hero", &s.hero},
                             {"popupTitle", &s.popupTitle},
                             {"sheetTitle", &s.sheetTitle},
                             {"primaryButton", &s.primaryButton},
                             {"counter", &s.counter},
                             {"largeButton", &s.largeButton},
                             {"button", &s.button},
                             {"barButton", &s.barButton},
                             {"subtitle", &s.subtitle},
                             {"body", &s.body},
                             {"small", &s.small},
                             {"hint", &s.hint},
                             {"caption", &s.caption},
                             {"sheetSubtitle", &s.sheetSubtitle},
                             {"fine", &s.fine}})
        Kit::Read(ty, key, *size);

    const nlohmann::json& sp = Section(section, "spacing");
    Spacing& d = t.spacing;
    for (auto [key, size] : {std::pair{"wideButton", &d.wideButton},
                             {"barButton", &d.barButton},
                             {"topButton", &d.topButton},
                             {"sheetButton", &d.sheetButton},
                             {"sheetCard", &d.sheetCard}})
        Kit::Read(sp, key, *size);
    // These two are single floats, so they cannot share the list of Vec2 pointers above.
    Kit::Read(sp, "sheetButtonY", d.sheetButtonY);
    Kit::Read(sp, "sheetInset", d.sheetInset);

    const nlohmann::json& sh = Section(section, "shapes");
    Shapes& f = t.shapes;
    for (auto [key, shape] : {std::pair{"button", &f.button},
                              {"card", &f.card},
                              {"sheet", &f.sheet},
                              {"sheetButton", &f.sheetButton},
                              {"iconButton", &f.iconButton}})
        Kit::Read(sh, key, *shape);

    const nlohmann::json& co = Section(section, "corners");
    Corners& r = t.corners;
    for (auto [key, radius] :
         {std::pair{"small", &r.small}, {"medium", &r.medium}, {"large", &r.large}, {"pill", &r.pill}})
        Kit::Read(co, key, *radius);

    Kit::Read(section, "font", t.font);
    return t;
}

// Weighs the channels, from 0 to 1, by how bright they look. The default accent (0x4cc38a) gives
// about 0.65 and gets onAccent; the default secondary (0x2e4254) gives about 0.25 and gets text.
// Exactly 0.45 counts as dark. Alpha is left out, so a see-through fill is judged as if it were
// opaque.
Color Palette::ContentOn(Color fill) const {
    const float luminance = 0.2126f * fill.r + 0.7152f * fill.g + 0.0722f * fill.b;
    return luminance > 0.45f ? onAccent : text;
}

const Theme& Theme::Shipped() {
    // The first call fixes the theme for the rest of the process, so the scene values must be in
    // place before it. Without a "ui" section an empty object is read, which leaves the defaults.
    static const Theme theme = [] {
        const nlohmann::json* section = Runtime::Resources::Find("ui");
        return Read(section ? *section : nlohmann::json::object());
    }();
    return theme;
}

GameObject* Builder::Node(GameObject* parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax,
                          Vec2 position, Vec2 size, Vec2 pivot) const {
    GameObject* object = _scene.CreateObject(name, parent);
    auto* rect = object->AddComponent<Runtime::UiRect>();
    rect->SetAnchors(anchorMin, anchorMax);
    rect->pivot = pivot;
    rect->size = size;
    rect->SetAnchoredPosition(position);
    return object;
}

GameObject* Builder::Centered(GameObject* parent, const std::string& name, Vec2 position, Vec2 size) const {
    return Node(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
}

GameObject* Builder::Stretched(GameObject* parent, const std::string& name, float inset) const {
    GameObject* object = _scene.CreateObject(name, parent);
    object->AddComponent<Runtime::UiRect>()->Stretch(inset);
    return object;
}

Runtime::Image* Builder::Fill(GameObject* object, Color colour, const std::string& shape,
                              float radius) const {
    // Each call adds an Image, so an object is meant to be filled once.
    auto* image = object->AddComponent<Runtime::Image>(shape);
    image->SetColor(colour);
    image->SetCornerRadius(radius);
    const auto* rect = object->GetComponent<Runtime::UiRect>();
    // The anchors are read now: an object must be stretched before it is filled, since stretching
    // it afterwards adds no Scrim. The colour must equal a palette colour, alpha included, so a
    // dim with a changed alpha is not marked either.
    const bool fullParent = rect && rect->anchorMin == Vec2{0, 0} && rect->anchorMax == Vec2{1, 1};
    if (fullParent && (colour == _theme.palette.dim || colour == _theme.palette.backdrop) &&
        !object->GetComponent<Scrim>())
        object->AddComponent<Scrim>();
    return image;
}

// ---- scrims --------------------------------------------------------------------------------

namespace {

// Every live scrim of the process (scenes are few; a popup's backdrop is made once).
std::vector<const Scrim*>& LiveScrims() {
    // Built on first use, so it exists before the first scrim registers. It has no lock: scrims
    // must be created, destroyed and queried on one thread.
    static std::vector<const Scrim*> live;
    return live;
}

}  // namespace

Scrim::Scrim() {
    // Registers whether or not the object is active; Showing decides that at each query.
    LiveScrims().push_back(this);
}

Scrim::~Scrim() {
    auto& live = LiveScrims();
    // The list holds raw pointers, so a scrim has to leave it before its memory goes.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

bool Scrim::Showing() const {
    if (!IsActiveAndEnabled()) return false;
    const auto* rect = Object().GetComponent<Runtime::UiRect>();
    if (!rect) return false;
    const auto* image = Object().GetComponent<Runtime::Image>();
    // Without an image the scrim counts as opaque, and only the alpha from the layout can hide it.
    float alpha = image ? image->GetColor().a : 1.0f;
    if (rect->IsLaidOut()) {
        // Includes the fading inherited from above: a 0.55 backdrop at an effective alpha of 0.5
        // gives 0.275 and shows, while at 0.01 it gives 0.0055 and does not.
        alpha *= rect->EffectiveAlpha();
    } else {
        // Opened this frame, before the UI pass: it shows in this frame's picture when a
        // canvas holds it.
        bool underCanvas = false;
        // Starts at the object itself and climbs until a canvas is found or the parents run out.
        for (const Runtime::GameObject* o = &Object(); o && !underCanvas; o = o->Parent())
            underCanvas = o->GetComponent<Runtime::Canvas>() != nullptr;
        if (!underCanvas) return false;
    }
    return alpha > 0.01f;
}

bool Scrim::AnyShowing(const Runtime::Scene& scene) {
    // The list spans all scenes, so the scene is compared first and scrims elsewhere do not count.
    for (const Scrim* scrim : LiveScrims())
        if (&scrim->GetScene() == &scene && scrim->Showing()) return true;
    return false;
}

namespace {

Runtime::Text* Style(Runtime::Text* label, const LabelStyle& style, const std::string& font) {
    label->SetFontSize(style.size);
    label->SetColor(style.colour);
    label->SetBold(style.bold);
    // An empty name means the theme sets no font, so the label keeps the one it has.
    if (!font.empty()) label->SetFont(font);
    return label;
}

}  // namespace

Runtime::Text* Builder::MakeLabel(GameObject* parent, const std::string& name, const std::string& text,
                                  const LabelStyle& style, Vec2 position, Vec2 size) const {
    GameObject* object = Centered(parent, name, position, size);
    return Style(object->AddComponent<Runtime::Text>(text), style, _theme.font);
}

Runtime::Text* Builder::MakeFillLabel(GameObject* parent, const std::string& name, const std::string& text,
                                      const LabelStyle& style) const {
    GameObject* object = Stretched(parent, name);
    return Style(object->AddComponent<Runtime::Text>(text), style, _theme.font);
}

// Builds from back to front: the fill on the object itself, then the caption and the optional icon
// as children. ButtonLook comes last because it needs the complete content list to switch the
// caption and icon to the disabled colour together.
GameObject* Builder::MakeButton(GameObject* parent, const std::string& name, const std::string& caption,
                                Vec2 position, Vec2 size, const ButtonStyle& style,
                                Runtime::Text** captionOut) const {
    GameObject* object = Centered(parent, name, position, size);
    Runtime::Image* fill = Fill(object, style.fill, style.shape, style.radius);
    auto* button = object->AddComponent<Runtime::Button>();
    Runtime::Text* text = MakeFillLabel(object, "Label", caption, style.caption);
    std::vector<Runtime::Graphic*> content{text};
    // The icon's side is a share of the button's height, capped at 1.3 times the caption size so
    // that a small caption does not get a huge icon.
    if (!style.icon.empty()) {
        // The icon and the caption share the button: beside each other, or stacked.
        const float side = std::min(size.y * (style.iconPlace == ButtonStyle::Icon::Above ? 0.42f : 0.46f),
                                    style.caption.size * 1.3f);
        auto* captionRect = text->GetComponent<Runtime::UiRect>();
        Vec2 iconAt;
        if (style.iconPlace == ButtonStyle::Icon::Above) {
            // For a button 150 high with a 48 caption, the side is min(63, 62.4) = 62.4 and the
            // icon's centre lies 24 above the middle. It spans about 68 to 130 from the bottom,
            // clear of the caption's lowest 42 percent, which ends at 63.
            iconAt = {0, size.y * 0.16f};
            captionRect->SetAnchors({0, 0}, {1, 0.42f});
            captionRect->size = {0, 0};
        } else {
            // The caption takes the room right of the icon, centred in it.
            const float inset = std::max(24.0f, size.y * 0.28f), gap = 12;
            // For a 620 by 130 button with a 52 caption, side is 59.8 and inset 36.4, so the icon
            // is centred at -243.7 and ends at -213.8. The caption is narrowed by 144.6 and moved
            // right by 35.9, so it runs from -201.8, one gap after the icon, to 273.6, one inset
            // before the right edge.
            iconAt = {-size.x / 2 + inset + side / 2, 0};
            captionRect->size = {-(2 * inset + side + gap), 0};
            captionRect->SetAnchoredPosition({(side + gap) / 2, 0});
        }
        GameObject* icon = Centered(object, "Icon", iconAt, {side, side});
        auto* iconImage = Fill(icon, style.caption.colour, style.icon);
        iconImage->SetPreserveAspect(true);
        // The icon leaves the pointer to the button's own fill beneath it.
        iconImage->SetRaycastTarget(false);
        content.push_back(iconImage);
    }
    object->AddComponent<ButtonLook>(
        button, fill, content,
        ButtonLook::Disabled{_theme.palette.disabledFill, _theme.palette.disabledContent});
    if (captionOut) *captionOut = text;
    return object;
}

GameObject* Builder::MakeRoundButton(GameObject* parent, const std::string& name, const std::string& caption,
                                     Vec2 position, Vec2 size, Color fill, float captionSize,
                                     Runtime::Text** captionOut, const std::string& icon) const {
    // The caption's colour is worked out from the fill once, here; a fill recoloured later does
    // not change it.
    ButtonStyle style{fill, _theme.shapes.button, {captionSize, _theme.palette.ContentOn(fill), true}};
    style.icon = icon;
    style.radius = _theme.corners.medium;
    return MakeButton(parent, name, caption, position, size, style, captionOut);
}

GameObject* Builder::MakeIconButton(GameObject* parent, const std::string& name, const std::string& icon,
                                    Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size, Color fill) const {
    GameObject* object = MakePanel(parent, name, anchor, pivot, position, size, fill,
                                   _theme.shapes.iconButton, _theme.corners.medium);
    auto* button = object->AddComponent<Runtime::Button>();
    // Taken from the shorter side so the icon fits a box that is not square: 110 by 110 gives
    // 61.6.
    const float side = std::min(size.x, size.y) * 0.56f;
    GameObject* glyph = Centered(object, "Icon", {0, 0}, {side, side});
    auto* image = Fill(glyph, _theme.palette.ContentOn(fill), icon);
    image->SetPreserveAspect(true);
    image->SetRaycastTarget(false);
    // The image fetched from `object` is the panel's fill; the glyph's image is on the child and
    // is passed as content.
    object->AddComponent<ButtonLook>(
        button, object->GetComponent<Runtime::Image>(), std::vector<Runtime::Graphic*>{image},
        ButtonLook::Disabled{_theme.palette.disabledFill, _theme.palette.disabledContent});
    return object;
}

GameObject* Builder::MakePanel(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pivot,
                               Vec2 position, Vec2 size, Color fill, const std::string& shape,
                               float radius) const {
    // One anchor serves as both minimum and maximum, which pins the panel to a point. It therefore
    // cannot count as full-parent in Fill, and gets no Scrim even in the dim colour.
    GameObject* object = Node(parent, name, anchor, anchor, position, size, pivot);
    Fill(object, fill, shape, radius);
    return object;
}

GameObject* Builder::MakeCard(GameObject* parent, const std::string& name, Vec2 position, Vec2 size) const {
    GameObject* card = Centered(parent, name, position, size);
    Fill(card, _theme.palette.panel, _theme.shapes.card, _theme.corners.medium);
    return card;
}

GameObject* Builder::MakeScreen(GameObject* parent, const std::string& name, const Color* background) const {
    GameObject* object = Stretched(parent, name);
    // The colour is copied, so the pointer need only be valid during this call. With null no image
    // is added at all.
    if (background) Fill(object, *background);
    object->SetActive(false);
    return object;
}

Sheet Builder::MakeSheet(GameObject* parent, const std::string& name, Color backdrop, Vec2 cardPosition,
                         Vec2 cardSize, Color cardFill, const std::string& cardShape) const {
    Sheet sheet;
    sheet.root = Stretched(parent, name);
    // The sheet counts for Scrim::AnyShowing only if `backdrop` equals the palette's dim or
    // backdrop colour. Unlike MakeScreen, this leaves the root active, so a caller that wants it
    // closed at first must deactivate it.
    Fill(sheet.root, backdrop);  // catches the pointer: nothing behind it can be used
    // A child of the root, so hiding the root hides the card with its backdrop.
    sheet.card = Centered(sheet.root, "Card", cardPosition, cardSize);
    Fill(sheet.card, cardFill, cardShape, _theme.corners.medium);
    return sheet;
}

}  // namespace Torvan::Screens::Kit
