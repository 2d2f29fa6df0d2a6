#pragma once
// The UI builder kit every screen is made with: one theme (palette, type scale, spacing, shapes,
// font) and helpers that make panels, cards, labels, buttons, icon buttons and sheets in it.
// The shipped theme is the "ui" section of the scene values, read once; every value left out
// there keeps the default below, so a section that names nothing changes nothing.
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Runtime {
class GameObject;
class Image;
class Scene;
class Text;
}  // namespace Runtime

namespace Torvan::Screens::Kit {

// Every colour a screen paints, by role (docs/design.md names the roles).
struct Palette {
    Runtime::Color background = Runtime::Color::FromHex(0x17212b);  // behind full screens
    Runtime::Color panel = Runtime::Color::FromHex(0x223140);       // surface: cards, bars, pills
    Runtime::Color accent = Runtime::Color::FromHex(0x4cc38a);      // primary: the main action
    Runtime::Color onAccent = Runtime::Color::FromHex(0x0e2a1c);    // text and icons on primary
    Runtime::Color secondary = Runtime::Color::FromHex(0x2e4254);   // raised surface: other actions
    Runtime::Color text = Runtime::Color::FromHex(0xf3f6f9);
    Runtime::Color mutedText = Runtime::Color::FromHex(0x9db0c0);
    Runtime::Color highlight = Runtime::Color::FromHex(0xf2c14e);  // coin: the balance, the level
    Runtime::Color success = Runtime::Color::FromHex(0x5bd19a);    // what was earned
    Runtime::Color danger = Runtime::Color::FromHex(0xef6b6b);
    Runtime::Color disabledFill = Runtime::Color::FromHex(0x26323e);     // a control not usable now
    Runtime::Color disabledContent = Runtime::Color::FromHex(0x5d6e7d);  // its caption and icon
    Runtime::Color dim = Runtime::Color(0, 0, 0, 0.55f);                 // scrim: over what a popup covers
    // The wallet's sheets and badge.
    Runtime::Color confirm = Runtime::Color::FromHex(0x4cc38a);  // a sheet's buttons
    Runtime::Color backdrop = Runtime::Color(0, 0, 0, 0.55f);    // behind a sheet
    Runtime::Color sheet = Runtime::Color::FromHex(0x223140);    // a sheet's card
    Runtime::Color badge = Runtime::Color::FromHex(0x223140);    // behind the balance
    Runtime::Color info = Runtime::Color::FromHex(0x2e4254);     // the badge's info button
    Runtime::Color toast = Runtime::Color::FromHex(0x2e4254);    // the badge's reminder

    // The content colour on a fill: on-primary on light fills, text on dark ones.
    Runtime::Color ContentOn(Runtime::Color fill) const;
};

// Font sizes in canvas units (a portrait canvas is 1080 wide), largest first.
struct TypeScale {
    float display = 110;     // the game's title
    float cheer = 92;        // the win popup's headline
    float alert = 88;        // the lose banner's headline
    float screenTitle = 84;  // a full screen's heading
    float hero = 76;         // the play button, the level on the board screen
    float popupTitle = 68;
    float sheetTitle = 64;
    float primaryButton = 62;  // the win popup's next-level button
    float counter = 60;        // the lobby's level pill
    float largeButton = 54;
    float button = 52;
    float barButton = 48;
    float subtitle = 46;
    float body = 44;
    float small = 40;
    float hint = 38;
    float caption = 32;
    float sheetSubtitle = 30;
    float fine = 26;
};

// Distances and sizes in canvas units that the screens share.
struct Spacing {
    Runtime::Vec2 wideButton{620, 130};   // the lobby's and settings' buttons
    Runtime::Vec2 barButton{300, 150};    // the board screen's bottom bar: an icon over a caption
    Runtime::Vec2 topButton{250, 110};    // the board screen's top bar
    Runtime::Vec2 sheetButton{420, 120};  // the wallet's sheets
    Runtime::Vec2 sheetCard{900, 900};
    float sheetButtonY = -300;  // a sheet's bottom button, from the sheet's centre
    float sheetInset = 40;      // a sheet's texts, in from the card's sides
};

// The shapes of filled areas: a sprite stretched over the rectangle, when one is named; empty
// (the default) is a plain fill whose corners the renderer rounds at the theme's radii.
struct Shapes {
    std::string button;
    std::string card;
    std::string sheet;
    std::string sheetButton;
    std::string iconButton;
};

// Corner radii in canvas units; a radius over half a side makes a pill.
struct Corners {
    float small = 16;   // level cells, chips, the toast
    float medium = 32;  // buttons, cards, popups
    float large = 48;   // the top corners of a bottom sheet
    float pill = 1000;  // the badge, the level pill, the loading bar
};

struct Theme {
    Palette palette;
    TypeScale type;
    Spacing spacing;
    Shapes shapes;
    Corners corners;
    std::string font;  // empty: the renderer's default

    // The "ui" section of scene values (missing or unreadable keys keep the defaults; a
    // refused one is logged).
    static Theme Read(const nlohmann::json& section);
    // The shipped theme, read once from the scene values.
    static const Theme& Shipped();
};

// How a label looks.
struct LabelStyle {
    float size = 40;
    Runtime::Color colour = Runtime::Color::White();
    bool bold = false;
};

// How a button looks: its fill, its shape (a sprite, or empty for a fill rounded at `radius`),
// its caption and an icon (a sprite tinted in the caption's colour; none when empty), left of
// the caption or above it.
struct ButtonStyle {
    enum class Icon { Left, Above };
    Runtime::Color fill = Runtime::Color::White();
    std::string shape;
    LabelStyle caption;
    std::string icon;
    Icon iconPlace = Icon::Left;
    float radius = 0;
};

// The backdrop of a modal popup: a fill in a scrim colour over the whole of its parent. The
// builder marks every such fill with this component, so what floats over all screens (the ad
// banner) and what waits for the player's attention (a question asked after loading) know when
// a modal popup is open, whoever built it.
class Scrim : public Runtime::Component {
public:
    Scrim();
    ~Scrim() override;
    Scrim(const Scrim&) = delete;
    Scrim& operator=(const Scrim&) = delete;

    // Whether the backdrop is on screen now: active, laid out and not faded out.
    bool Showing() const;
    // Whether any modal popup's backdrop of this scene is on screen now.
    static bool AnyShowing(const Runtime::Scene& scene);
};

// The parts of a sheet: the full-screen root with its backdrop, and the card on it.
struct Sheet {
    Runtime::GameObject* root = nullptr;
    Runtime::GameObject* card = nullptr;
};

// Makes UI objects in one theme. Positions are offsets of an element's pivot from its anchor
// point, in canvas units; "centred" elements are anchored and pivoted at their middle.
class Builder {
public:
    Builder(Runtime::Scene& scene, const Theme& theme) : _scene(scene), _theme(theme) {}
    const Theme& GetTheme() const { return _theme; }
    const Palette& Colours() const { return _theme.palette; }
    const TypeScale& Type() const { return _theme.type; }
    const Spacing& Space() const { return _theme.spacing; }
    Runtime::Scene& GetScene() const { return _scene; }

    // ---- placement ----
    Runtime::GameObject* Node(Runtime::GameObject* parent, const std::string& name, Runtime::Vec2 anchorMin,
                              Runtime::Vec2 anchorMax, Runtime::Vec2 position, Runtime::Vec2 size,
                              Runtime::Vec2 pivot = {0.5f, 0.5f}) const;
    Runtime::GameObject* Centered(Runtime::GameObject* parent, const std::string& name,
                                  Runtime::Vec2 position, Runtime::Vec2 size) const;
    Runtime::GameObject* Stretched(Runtime::GameObject* parent, const std::string& name,
                                   float inset = 0) const;
    // An image over the object's rectangle: a colour, through a shape sprite when one is given,
    // its corners rounded at `radius` (canvas units). A fill in the palette's scrim colours
    // (`dim`, `backdrop`) over the whole of its parent is a modal popup's backdrop and gets a
    // Scrim.
    Runtime::Image* Fill(Runtime::GameObject* object, Runtime::Color colour, const std::string& shape = {},
                         float radius = 0) const;

    // ---- elements ----
    // A text centred at `position` in a box of `size`.
    Runtime::Text* MakeLabel(Runtime::GameObject* parent, const std::string& name, const std::string& text,
                             const LabelStyle& style, Runtime::Vec2 position, Runtime::Vec2 size) const;
    // A text over the whole of its parent.
    Runtime::Text* MakeFillLabel(Runtime::GameObject* parent, const std::string& name,
                                 const std::string& text, const LabelStyle& style) const;
    // A filled, clickable box with a caption (and icon) over it; returns the box (it holds the
    // Button). While it cannot be used it shows the palette's disabled look.
    Runtime::GameObject* MakeButton(Runtime::GameObject* parent, const std::string& name,
                                    const std::string& caption, Runtime::Vec2 position, Runtime::Vec2 size,
                                    const ButtonStyle& style, Runtime::Text** captionOut = nullptr) const;
    // A button in the theme's rounded shape with a bold caption in the fill's content colour,
    // and an icon left of it when one is named.
    Runtime::GameObject* MakeRoundButton(Runtime::GameObject* parent, const std::string& name,
                                         const std::string& caption, Runtime::Vec2 position,
                                         Runtime::Vec2 size, Runtime::Color fill, float captionSize,
                                         Runtime::Text** captionOut = nullptr,
                                         const std::string& icon = {}) const;
    // A square button anchored and pivoted where asked, showing only an icon (a sprite) in the
    // fill's content colour; its name says what it does.
    Runtime::GameObject* MakeIconButton(Runtime::GameObject* parent, const std::string& name,
                                        const std::string& icon, Runtime::Vec2 anchor, Runtime::Vec2 pivot,
                                        Runtime::Vec2 position, Runtime::Vec2 size,
                                        Runtime::Color fill) const;
    // A rectangle anchored and pivoted where asked, filled with a colour (and shape), its corners
    // rounded at `radius`.
    Runtime::GameObject* MakePanel(Runtime::GameObject* parent, const std::string& name, Runtime::Vec2 anchor,
                                   Runtime::Vec2 pivot, Runtime::Vec2 position, Runtime::Vec2 size,
                                   Runtime::Color fill, const std::string& shape = {},
                                   float radius = 0) const;
    // A centred card in the theme's card shape and panel colour.
    Runtime::GameObject* MakeCard(Runtime::GameObject* parent, const std::string& name,
                                  Runtime::Vec2 position, Runtime::Vec2 size) const;
    // A full screen over the whole canvas with an opaque background (none: see-through),
    // inactive until shown.
    Runtime::GameObject* MakeScreen(Runtime::GameObject* parent, const std::string& name,
                                    const Runtime::Color* background) const;
    // A full-screen backdrop that catches the pointer, with a card centred on it (corners at the
    // theme's medium radius).
    Sheet MakeSheet(Runtime::GameObject* parent, const std::string& name, Runtime::Color backdrop,
                    Runtime::Vec2 cardPosition, Runtime::Vec2 cardSize, Runtime::Color cardFill,
                    const std::string& cardShape) const;

private:
    Runtime::Scene& _scene;
    const Theme& _theme;
};

}  // namespace Torvan::Screens::Kit
