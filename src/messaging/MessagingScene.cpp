/*
 * Turns the scene's messaging values into a controller that can build its own popups. AddMessaging
 * creates no popup itself: it hands the controller factories for the container, the picture popup
 * and the rating card, each run with the scene and parent given at that time. Both popup builders
 * end by giving their buttons to a TorvanMessagingPopup, so the controller deals with one type
 * whatever the layout.
 */
#include "messaging/MessagingScene.h"

#include "runtime/Resources.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"

namespace Torvan::Messaging {

namespace Kit = Torvan::Screens::Kit;
using Runtime::GameObject;

// Starts from the defaults in the struct, so a scene without a "messaging" object still gives
// usable texts. The theme is not read from the scene.
MessagingSceneValues MessagingSceneValues::FromScene(const nlohmann::json& sceneValues) {
    MessagingSceneValues v;
    auto section = sceneValues.find("messaging");
    if (section == sceneValues.end() || !section->is_object()) return v;
    Runtime::ReadValue(*section, "gameStoreUrl", v.gameStoreUrl);
    Runtime::ReadValue(*section, "ratingTitle", v.ratingTitle);
    Runtime::ReadValue(*section, "ratingBody", v.ratingBody);
    Runtime::ReadValue(*section, "rateButton", v.rateButton);
    Runtime::ReadValue(*section, "notNowButton", v.notNowButton);
    Runtime::ReadValue(*section, "collectFormat", v.collectFormat);
    Runtime::ReadValue(*section, "linkFormat", v.linkFormat);
    return v;
}

namespace {

// A card below the header on a dimmed backdrop: the close control in its top row, the message's
// picture (which carries the message's own words) and, under it, a button whose caption says
// what a tap does. The picture and the button do the same.
TorvanMessagingPopup* MakePicturePopup(Runtime::Scene& scene, GameObject* parent, const Kit::Theme& theme) {
    Kit::Builder b(scene, theme);
    const Kit::Palette& c = theme.palette;
    GameObject* root = b.Stretched(parent, "Message Popup");
    b.Fill(root, c.dim);  // catches the pointer: nothing behind it can be used
    // Below the header row (160 high) and a margin, like every popup.
    constexpr float header = 160, margin = 24, side = 40, inset = 40, closeRow = 144, action = 150;
    // The card is stretched with its pivot at the bottom, so the negative size is what it leaves
    // free: 160 + 24 + 40 = 224 of the height. With its bottom edge 40 up, the top edge lies 184
    // below the canvas top, just under header and margin.
    GameObject* card = b.Node(root, "Message Card", {0, 0}, {1, 1}, {0, side},
                              {-2 * side, -(header + margin + side)}, {0.5f, 0});
    b.Fill(card, c.sheet, theme.shapes.card, theme.corners.medium);
    // Offset and size add up to closeRow, 16 + 112 + 16 = 144, so a change to either needs a
    // change there too.
    GameObject* close = b.MakeIconButton(card, "Message Close Button", "icon_close", {1, 1}, {1, 1},
                                         {-16, -16}, {112, 112}, c.secondary);
    // Fills what the close row and the action button leave: it starts 40 + 150 + 40 = 230 above
    // the card's bottom and gives up 374 of its height, which puts its top edge at the lower end
    // of the close row.
    GameObject* picture = b.Node(card, "Message Button", {0, 0}, {1, 1}, {0, inset + action + inset},
                                 {-2 * inset, -(closeRow + inset + action + inset)}, {0.5f, 0});
    auto* image = picture->AddComponent<Runtime::Image>();
    // The picture's area follows the canvas size, so without this the image would be distorted to
    // fit it.
    image->SetPreserveAspect(true);
    image->SetCornerRadius(theme.corners.small);
    auto* button = picture->AddComponent<Runtime::Button>();
    Runtime::Text* caption = nullptr;
    // Built with an empty caption; the text object comes back through caption so that the popup
    // can be given it below.
    GameObject* actionButton = b.MakeRoundButton(card, "Message Action Button", "", {0, 0},
                                                 {620, action}, c.accent, theme.type.primaryButton, &caption);
    // A sheet's primary button: the card's width less its insets.
    auto* actionRect = actionButton->GetComponent<Runtime::UiRect>();
    // Replaces the fixed width of 620 by one that follows the card. On a canvas 1080 wide the card
    // is 1000 and the button 920.
    actionRect->anchorMin = {0, 0};
    actionRect->anchorMax = {1, 0};
    actionRect->pivot = {0.5f, 0};
    actionRect->size = {-2 * inset, action};
    actionRect->SetAnchoredPosition({0, inset});
    auto* popup = root->AddComponent<TorvanMessagingPopup>();
    popup->SetParts(button, image, close->GetComponent<Runtime::Button>());
    popup->SetActionButton(actionButton->GetComponent<Runtime::Button>(), caption);
    return popup;
}

TorvanMessagingPopup* MakeRatingPopup(Runtime::Scene& scene, GameObject* parent,
                                      const MessagingSceneValues& v) {
    const Kit::Theme& t = v.theme;
    Kit::Builder b(scene, t);
    Kit::Sheet sheet = b.MakeSheet(parent, "Rating Popup", t.palette.backdrop, {0, 0}, {900, 760},
                                   t.palette.sheet, t.shapes.card);
    const float width = 900 - 2 * t.spacing.sheetInset;
    // Offsets count from the card's middle. The title's box ends at 250 - 70 = 180, exactly where
    // the body's begins, 80 + 100, so a taller text box needs the others moved.
    b.MakeLabel(sheet.card, "Rating Title", "<b>" + v.ratingTitle + "</b>",
                Kit::LabelStyle{t.type.sheetTitle, t.palette.text, true}, {0, 250}, {width, 140});
    b.MakeLabel(sheet.card, "Rating Body", v.ratingBody,
                Kit::LabelStyle{t.type.body, t.palette.mutedText, false}, {0, 80}, {width, 200});
    GameObject* rate =
        b.MakeRoundButton(sheet.card, "Rate Button", v.rateButton, {0, -110},
                          t.spacing.sheetButton + Runtime::Vec2{200, 0}, t.palette.accent, t.type.button);
    GameObject* later =
        b.MakeRoundButton(sheet.card, "Not Now Button", v.notNowButton, {0, -270},
                          t.spacing.sheetButton + Runtime::Vec2{200, 0}, t.palette.secondary, t.type.button);
    auto* popup = sheet.root->AddComponent<TorvanMessagingPopup>();
    // Same order as in the picture popup: main button, image, closing button. This card has no
    // picture, hence the null.
    popup->SetParts(rate->GetComponent<Runtime::Button>(), nullptr, later->GetComponent<Runtime::Button>());
    return popup;
}

}  // namespace

TorvanMessagingController* AddMessaging(Runtime::Scene& scene, GameObject* canvas,
                                        const MessagingSceneValues& values) {
    TorvanMessagingController::Settings settings;
    settings._gameStoreUrl = values.gameStoreUrl;
    settings.collectFormat = values.collectFormat;
    settings.linkFormat = values.linkFormat;
    settings._parentHost = canvas;
    const Kit::Theme theme = values.theme;
    // The container is created inactive, so it shows nothing until it is switched on.
    settings._parentPrefab = Runtime::Template<>::Factory([](Runtime::Scene& s, GameObject* parent) {
        GameObject* container = s.CreateObject("Messages", parent);
        container->AddComponent<Runtime::UiRect>()->Stretch(0);
        container->SetActive(false);
        return container;
    });
    // The factories may run long after this function has returned, so they capture the theme and
    // the values by copy; a reference to the parameter could be dangling by then.
    settings._fullScreenImage = Runtime::Template<TorvanMessagingPopup>::Factory(
        [theme](Runtime::Scene& s, GameObject* parent) { return MakePicturePopup(s, parent, theme); });
    settings._ratingPopup = Runtime::Template<TorvanMessagingPopup>::Factory(
        [values](Runtime::Scene& s, GameObject* parent) { return MakeRatingPopup(s, parent, values); });
    return scene.CreateObject("MessagingController")
        ->AddComponent<TorvanMessagingController>(std::move(settings));
}

}  // namespace Torvan::Messaging
