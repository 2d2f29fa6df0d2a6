#include "screens/UiKit.h"

#include "runtime/Log.h"
#include "runtime/Resources.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"

namespace Torvan::Screens::Kit {

namespace {

using Runtime::Color;
using Runtime::GameObject;
using Runtime::Vec2;

template <typename T>
void Read(const nlohmann::json& section, const char* key, T& out) {
    if (Runtime::ReadValue(section, key, out) == Runtime::ValueRead::Refused)
        Runtime::LogWarning(std::string("ui: value \"") + key + "\" has the wrong type or is out of range");
}

void Read(const nlohmann::json& section, const char* key, Vec2& out) {
    std::vector<float> pair;
    Read(section, key, pair);
    if (pair.empty()) return;
    if (pair.size() != 2) {
        Runtime::LogWarning(std::string("ui: value \"") + key + "\" must be two numbers");
        return;
    }
    out = {pair[0], pair[1]};
}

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
    for (auto [key, colour] : {std::pair{"background", &c.background},
                               {"panel", &c.panel},
                               {"accent", &c.accent},
                               {"secondary", &c.secondary},
                               {"text", &c.text},
                               {"mutedText", &c.mutedText},
                               {"highlight", &c.highlight},
                               {"danger", &c.danger},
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

    Kit::Read(section, "font", t.font);
    return t;
}

const Theme& Theme::Shipped() {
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

Runtime::Image* Builder::Fill(GameObject* object, Color colour, const std::string& shape) const {
    auto* image = object->AddComponent<Runtime::Image>(shape);
    image->SetColor(colour);
    return image;
}

namespace {

Runtime::Text* Style(Runtime::Text* label, const LabelStyle& style, const std::string& font) {
    label->SetFontSize(style.size);
    label->SetColor(style.colour);
    label->SetBold(style.bold);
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

GameObject* Builder::MakeButton(GameObject* parent, const std::string& name, const std::string& caption,
                                Vec2 position, Vec2 size, const ButtonStyle& style,
                                Runtime::Text** captionOut) const {
    GameObject* object = Centered(parent, name, position, size);
    Fill(object, style.fill, style.shape);
    object->AddComponent<Runtime::Button>();
    Runtime::Text* text = MakeFillLabel(object, "Label", caption, style.caption);
    if (captionOut) *captionOut = text;
    return object;
}

GameObject* Builder::MakeRoundButton(GameObject* parent, const std::string& name, const std::string& caption,
                                     Vec2 position, Vec2 size, Color fill, float captionSize,
                                     Runtime::Text** captionOut) const {
    return MakeButton(parent, name, caption, position, size,
                      ButtonStyle{fill, _theme.shapes.button, {captionSize, _theme.palette.text, true}},
                      captionOut);
}

GameObject* Builder::MakeIconButton(GameObject* parent, const std::string& name, const std::string& glyph,
                                    Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size, Color fill,
                                    const LabelStyle& glyphStyle) const {
    GameObject* object =
        MakePanel(parent, name, anchor, pivot, position, size, fill, _theme.shapes.iconButton);
    object->AddComponent<Runtime::Button>();
    MakeFillLabel(object, "Glyph", glyph, glyphStyle);
    return object;
}

GameObject* Builder::MakePanel(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pivot,
                               Vec2 position, Vec2 size, Color fill, const std::string& shape) const {
    GameObject* object = Node(parent, name, anchor, anchor, position, size, pivot);
    Fill(object, fill, shape);
    return object;
}

GameObject* Builder::MakeCard(GameObject* parent, const std::string& name, Vec2 position, Vec2 size) const {
    GameObject* card = Centered(parent, name, position, size);
    Fill(card, _theme.palette.panel, _theme.shapes.card);
    return card;
}

GameObject* Builder::MakeScreen(GameObject* parent, const std::string& name, const Color* background) const {
    GameObject* object = Stretched(parent, name);
    if (background) Fill(object, *background);
    object->SetActive(false);
    return object;
}

Sheet Builder::MakeSheet(GameObject* parent, const std::string& name, Color backdrop, Vec2 cardPosition,
                         Vec2 cardSize, Color cardFill, const std::string& cardShape) const {
    Sheet sheet;
    sheet.root = Stretched(parent, name);
    Fill(sheet.root, backdrop);  // catches the pointer: nothing behind it can be used
    sheet.card = Centered(sheet.root, "Card", cardPosition, cardSize);
    Fill(sheet.card, cardFill, cardShape);
    return sheet;
}

}  // namespace Torvan::Screens::Kit
