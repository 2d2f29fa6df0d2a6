/*
 * Builds the interface for the NFT bonus in code: the wallet sheet with its two popups, the sheet
 * for picking an NFT, the extra views on the withdraw screen and the status badge. Each builder
 * creates objects under a parent, gathers pointers to them in a Parts struct and hands that to the
 * component that runs the view. FromScene reads the settings, AddStatusBadge leaves a hook that
 * makes the badge later, and AddNFT builds the rest and creates the download handler and the
 * controller. Positions are offsets from the parent's centre with y upwards, unless a node sets
 * its own anchors.
 */
#include "nft/NFTScene.h"

#include "nft/ConnectText.h"
#include "nft/NFTDownloadHandler.h"
#include "nft/NFTScreens.h"
#include "nft/NFTStatus.h"
#include "runtime/Resources.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "wallet/WalletLinksController.h"
#include "wallet/WalletScene.h"
#include "wallet/screens/TorvanScreen.h"
#include "wallet/screens/WithdrawScreen.h"

namespace Torvan::Wallet::NFT {

namespace {

namespace Kit = Torvan::Screens::Kit;
using Runtime::Color;
using Runtime::GameObject;
using Runtime::Vec2;

// Also used to keep titles clear of the close icon: they give up this width on both sides to stay
// centred, so a 960 card leaves 960 - 2 * 112 - 80 = 656 for its title.
constexpr float kCloseSide = 112;
constexpr float kHeader = 160;  // the header row: popups start below it

Runtime::Text* Label(const Kit::Builder& b, GameObject* parent, const std::string& name,
                     const std::string& text, float size, Color colour, Vec2 position, Vec2 box,
                     bool bold = false) {
    return b.MakeLabel(parent, name, text, {size, colour, bold}, position, box);
}

// The builder's button calls return the object, while the Parts structs want its Button; a null
// object or one without a Button gives null.
Runtime::Button* ButtonOf(GameObject* object) {
    return object ? object->GetComponent<Runtime::Button>() : nullptr;
}

Runtime::Button* CloseIcon(const Kit::Builder& b, GameObject* card, const std::string& name) {
    // The corner values {1, 1} with the offset {-24, -24} place the icon 24 units inside the
    // card's top right corner, whatever the card's size.
    return ButtonOf(b.MakeIconButton(card, name, "icon_close", {1, 1}, {1, 1}, {-24, -24},
                                     {kCloseSide, kCloseSide}, b.Colours().secondary));
}

Runtime::Button* SecondaryButton(const Kit::Builder& b, GameObject* parent, const std::string& name,
                                 const std::string& caption, Vec2 position, Vec2 size) {
    const Kit::Theme& t = b.GetTheme();
    // The caption's colour is derived from the fill through ContentOn, so a theme that changes the
    // secondary colour changes both together.
    Kit::ButtonStyle style{t.palette.secondary,
                           t.shapes.sheetButton,
                           {t.type.small, t.palette.ContentOn(t.palette.secondary), true}};
    style.radius = t.corners.medium;
    return ButtonOf(b.MakeButton(parent, name, caption, position, size, style));
}

// An icon (a sprite tinted in `colour`) centred at `position`.
Runtime::Image* Icon(const Kit::Builder& b, GameObject* parent, const std::string& name,
                     const std::string& sprite, Color colour, Vec2 position, float side) {
    GameObject* object = b.Centered(parent, name, position, {side, side});
    Runtime::Image* image = b.Fill(object, colour, sprite);
    // The icon must not take taps, because it often lies over a tile or an item that is itself a
    // button.
    image->SetRaycastTarget(false);
    return image;
}

// A sheet under the header row: a scrim over the whole screen and a card below the header.
Kit::Sheet Sheet(const Kit::Builder& b, GameObject* parent, const std::string& name, Vec2 card) {
    const Kit::Theme& t = b.GetTheme();
    // Assumes a canvas 1920 high with its origin in the middle. The card's top edge is at 960 -
    // 160 - 24 = 776, so a 1690 high card is centred at 776 - 845 = -69 and ends at -914, still
    // above the canvas edge at -960. A much taller card would run off the bottom.
    const float top = 1920.0f / 2 - kHeader - 24;
    return b.MakeSheet(parent, name, t.palette.backdrop, {0, top - card.y / 2}, card, t.palette.sheet,
                       t.shapes.sheet);
}

// An NFT (or guild) tile: the picture, a mark in its corner and the line under it.
NFTDisplay* MakeTile(const Kit::Builder& b, GameObject* parent, const std::string& name, Vec2 position,
                     const std::string& defaultLogo) {
    const Kit::Theme& t = b.GetTheme();
    const Kit::Palette& c = t.palette;
    GameObject* tile = b.Centered(parent, name, position, {340, 400});
    b.Fill(tile, c.secondary, t.shapes.card, t.corners.medium);
    // The picture spans y -90 to 150 and the line of text below it -185 to -115, so the two stay
    // 25 units apart.
    GameObject* picture = b.Centered(tile, "Logo", {0, 30}, {240, 240});
    Runtime::Image* logo = picture->AddComponent<Runtime::Image>(defaultLogo);
    logo->SetPreserveAspect(true);
    logo->SetCornerRadius(t.corners.small);
    logo->SetRaycastTarget(false);
    NFTDisplay::Parts p;
    p.logo = logo;
    p.defaultLogo = defaultLogo;
    // Icon returns the Image, but the part is the object that carries it, so that the whole icon
    // can be switched on and off.
    p.loadingIcon = &Icon(b, tile, "Loading Icon", "icon_busy", c.mutedText, {0, 30}, 96)->Object();
    p.loadingIcon->SetActive(false);
    // This mark and the next one take the same place and would cover each other if both were
    // shown. At 48 units wide they end at x 162 and y 194, just inside the tile's corner at 170
    // and 200.
    p.verifiedStatus = &Icon(b, tile, "Verified Status", "icon_check", c.success, {138, 170}, 48)->Object();
    p.notConnectedStatus =
        &Icon(b, tile, "Not Connected Status", "icon_lock", c.mutedText, {138, 170}, 48)->Object();
    p.bottomText = Label(b, tile, "Bottom Text", "", t.type.small, c.highlight, {0, -150}, {320, 70}, true);
    return tile->AddComponent<NFTDisplay>(p);
}

// ---- the NFT wallet screen --------------------------------------------------------------------

Runtime::Template<> WalletItemTemplate(const Kit::Theme& theme) {
    // The body runs when an item is made, not when the template is, and it reads the theme through
    // a reference. The caller must pass a theme that outlives the template; a temporary one would
    // dangle.
    return Runtime::Template<>([&theme](Runtime::Scene& s, GameObject* parent) {
        const Kit::Builder b(s, theme);
        const Kit::Palette& c = theme.palette;
        GameObject* item = b.Centered(parent, "Wallet Item", {0, 0}, {250, 290});
        b.Fill(item, c.secondary, theme.shapes.card, theme.corners.medium);
        ChooseWalletItem::Parts p;
        p.canvasGroup = item->AddComponent<Runtime::FadingGroup>();
        p.button = item->AddComponent<Runtime::Button>();
        // The selection frame is two fills: accent at 250 x 290 and the item's own colour at 238 x
        // 278 on top, which leaves a 6 unit border. It is made before the logo and the name, which
        // have to lie over the inner fill.
        GameObject* mark = b.Centered(item, "Selected", {0, 0}, {250, 290});
        Runtime::Image* outline = b.Fill(mark, c.accent, {}, theme.corners.medium);
        outline->SetRaycastTarget(false);
        GameObject* inner = b.Centered(mark, "Selected Fill", {0, 0}, {238, 278});
        b.Fill(inner, c.secondary, {}, theme.corners.medium)->SetRaycastTarget(false);
        p.selected = mark;
        mark->SetActive(false);
        GameObject* logoObject = b.Centered(item, "Logo", {0, 35}, {150, 150});
        p.logo = logoObject->AddComponent<Runtime::Image>("wallet_generic");
        p.logo->SetPreserveAspect(true);
        p.logo->SetRaycastTarget(false);
        p.loadingIcon = &Icon(b, item, "Loading Icon", "icon_busy", c.mutedText, {0, 35}, 80)->Object();
        p.loadingIcon->SetActive(false);
        p.nameText = Label(b, item, "Name", "", theme.type.fine, c.text, {0, -95}, {230, 80});
        item->AddComponent<ChooseWalletItem>(p);
        return item;
    });
}

ChooseWallet* MakeChooser(const Kit::Builder& b, GameObject* parent, const Kit::Theme& theme) {
    const Kit::Palette& c = theme.palette;
    const Vec2 card{960, 1000};
    Kit::Sheet sheet = Sheet(b, parent, "Choose Wallet", card);
    Label(b, sheet.card, "Title", "<b>Choose a wallet</b>", theme.type.sheetTitle, c.text,
          {0, card.y / 2 - 90}, {card.x - 2 * kCloseSide - 80, 110});
    ChooseWallet::Parts p;
    p.closeBtn = CloseIcon(b, sheet.card, "Close Chooser Button");
    GameObject* items = b.Centered(sheet.card, "Wallet Items", {0, 10}, {card.x - 80, 600});
    // Three columns need 3 * 250 + 2 * 24 = 798 units and the container has 880; wider cells or a
    // fourth column would not fit.
    auto* grid = items->AddComponent<Runtime::GridLayout>();
    grid->cellSize = {250, 290};
    grid->spacing = {24, 24};
    grid->columns = 3;
    p.itemsContainer = items;
    p.walletItemPrefab = WalletItemTemplate(theme);
    // The button's centre is the card's bottom edge plus a 40 unit margin plus half its height of
    // 150: -500 + 40 + 75 = -385. The other sheets place their main button by the same sum, so
    // changing its height means changing the 75 as well.
    p.connectBtn =
        ButtonOf(b.MakeRoundButton(sheet.card, "Connect Wallet Button", "Connect", {0, -card.y / 2 + 40 + 75},
                                   {card.x - 80, 150}, c.accent, theme.type.button));
    // The component sits on the sheet's root, so switching its object off takes the scrim away
    // along with the card.
    return sheet.root->AddComponent<ChooseWallet>(p);
}

GameObject* MakeErrorPopup(const Kit::Builder& b, GameObject* parent, const Kit::Theme& theme) {
    const Kit::Palette& c = theme.palette;
    const Vec2 card{900, 760};
    Kit::Sheet sheet = Sheet(b, parent, "Connection Error", card);
    // From here down the parts are stacked without touching: the icon ends at 222, the title spans
    // 115 to 205, the body -130 to 110, and the button starts at -190. A longer body text has to
    // fit its 240 units.
    Icon(b, sheet.card, "Alert Icon", "icon_alert", c.danger, {0, 270}, 96);
    Label(b, sheet.card, "Title", "<b>Wallet not linked</b>", theme.type.sheetTitle, c.text, {0, 160},
          {820, 90});
    Label(b, sheet.card, "Body",
          "We could not link your wallet. Open your wallet app, approve the connection request and come back "
          "to try again.",
          theme.type.body, c.mutedText, {0, -10}, {820, 240});
    Runtime::Button* continueButton =
        ButtonOf(b.MakeRoundButton(sheet.card, "Continue Button", "Continue", {0, -card.y / 2 + 40 + 75},
                                   {card.x - 80, 150}, c.accent, theme.type.button));
    sheet.root->AddComponent<NFTConnectionError>(continueButton);
    // The root object is returned and not the component, because WalletScreen's parts take this
    // popup as an object.
    return sheet.root;
}

WalletScreen* MakeWalletScreen(const Kit::Builder& b, GameObject* canvas, const Kit::Theme& theme) {
    const Kit::Palette& c = theme.palette;
    const Kit::TypeScale& type = theme.type;
    const Vec2 card{960, 1690};
    Kit::Sheet sheet = Sheet(b, canvas, "NFT Wallet", card);
    GameObject* panel = sheet.card;
    // The upper parts hang from this edge, at 845, while the main text and the busy row have fixed
    // offsets from the centre. If the card's height changes, the two groups move against each
    // other and the gaps need checking.
    const float top = card.y / 2;
    const float width = card.x - 80;
    WalletScreen::Parts p;
    Label(b, panel, "Title", "<b>NFT bonus</b>", type.sheetTitle, c.text, {0, top - 90},
          {width - 2 * kCloseSide, 110});
    p.closeButton = CloseIcon(b, panel, "Close Button");

    // The linked wallet app: its logo and name.
    GameObject* nameRow = b.Centered(panel, "Wallet Name", {0, top - 200}, {width, 80});
    // The icon covers x -298 to -226 and the name starts at -198, so a short name still begins
    // next to its icon.
    GameObject* nameIcon = b.Node(nameRow, "Icon", {0.5f, 0.5f}, {0.5f, 0.5f}, {-262, 0}, {72, 72});
    Runtime::Image* nameImage = nameIcon->AddComponent<Runtime::Image>("wallet_generic");
    nameImage->SetPreserveAspect(true);
    Runtime::Text* nameText = Label(b, nameRow, "Name", "", type.small, c.text, {82, 0}, {560, 72});
    nameText->SetAlignment(Runtime::TextAlign::MiddleLeft);
    p.walletName = nameRow->AddComponent<IconAndText>(nameImage, nameText);
    // The row starts hidden because it has neither a wallet name nor a chosen logo yet.
    nameRow->SetActive(false);

    // The two tiles are 340 wide with centres at -190 and 190, which leaves 40 units between them.
    p.nftDisplay = MakeTile(b, panel, "NFT Display", {-190, top - 480}, "nft_default");
    p.guildDisplay = MakeTile(b, panel, "Guild Display", {190, top - 480}, "nft_default");

    p.mainText = Label(b, panel, "Main Text", "", type.caption, c.text, {0, -140}, {width, 560});
    // The text has to receive taps for its links to work, and WalletLinksController is added to
    // the same object and given the text.
    p.mainText->SetRaycastTarget(true);
    p.mainText->Object().AddComponent<WalletLinksController>(p.mainText);

    GameObject* busy = b.Centered(panel, "Loading Container", {0, -470}, {width, 80});
    Icon(b, busy, "Busy Icon", "icon_busy", c.mutedText, {-250, 0}, 64);
    Label(b, busy, "Busy Text", "Checking your wallet...", type.small, c.mutedText, {40, 0}, {520, 70});
    // Switched off until a check runs; its place, -510 to -430, is just under the main text, which
    // ends at -420, so both can be seen together.
    busy->SetActive(false);
    p.loadingContainer = busy;

    // Both button groups are placed at this height, -845 + 115 = -730, one over the other. Only
    // one may be active at a time; the screen starts with the connect button shown and the
    // connected pair off.
    const float buttonsY = -top + 40 + 75;
    GameObject* disconnected = b.Centered(panel, "Disconnected CTA", {0, buttonsY}, {width, 150});
    p.connectButton = ButtonOf(b.MakeRoundButton(disconnected, "Connect Button", "Connect wallet", {0, 0},
                                                 {width, 150}, c.accent, type.button));
    p.disconnectedCTAState = disconnected;
    GameObject* connected = b.Centered(panel, "Connected CTA", {0, buttonsY}, {width, 150});
    // Two halves and a 24 unit gap fill the width: (880 - 24) / 2 = 428, with centres at -226 and
    // 226, so the buttons cover -440 to -12 and 12 to 440.
    const float half = (width - 24) / 2;
    p.switchNFTButton =
        SecondaryButton(b, connected, "Switch NFT Button", "Switch NFT", {-(half + 24) / 2, 0}, {half, 130});
    p.disconnectButton =
        SecondaryButton(b, connected, "Disconnect Button", "Disconnect", {(half + 24) / 2, 0}, {half, 130});
    p.connectedCTAState = connected;
    connected->SetActive(false);

    // The popups are children of the sheet's root and not of its card, and are made after the
    // card, so their scrims can cover the whole wallet sheet.
    p.chooseWalletPopup = MakeChooser(b, sheet.root, theme);
    p.connectionErrorPopup = MakeErrorPopup(b, sheet.root, theme);

    // The sheet is switched off before WalletScreen is added, so the component starts on an
    // inactive object; MakeSelectScreen keeps the same order.
    sheet.root->SetActive(false);
    return sheet.root->AddComponent<WalletScreen>(p);
}

// ---- the NFT select screen ----------------------------------------------------------------------

Runtime::Template<> NFTItemTemplate(const Kit::Theme& theme) {
    // As in WalletItemTemplate, the theme is held by reference and must outlive the template.
    return Runtime::Template<>([&theme](Runtime::Scene& s, GameObject* parent) {
        const Kit::Builder b(s, theme);
        const Kit::Palette& c = theme.palette;
        GameObject* item = b.Centered(parent, "NFT Item", {0, 0}, {400, 500});
        ChooseNFTItem::Parts p;
        // The outline is larger than the body made after it, 400 x 500 against 384 x 484, so
        // switching it on shows an 8 unit accent border. The body hides the rest of it, which is
        // why the outline has to come first.
        GameObject* outline = b.Centered(item, "Outline", {0, 0}, {400, 500});
        b.Fill(outline, c.accent, {}, theme.corners.medium)->SetRaycastTarget(false);
        outline->SetActive(false);
        p.outline = outline;
        GameObject* body = b.Centered(item, "Body", {0, 0}, {384, 484});
        b.Fill(body, c.secondary, theme.shapes.card, theme.corners.medium);
        // The fading group and the button are on the item itself and not on the body, so they act
        // on the outline, the icon and the texts together.
        p.canvasGroup = item->AddComponent<Runtime::FadingGroup>();
        p.selectButton = item->AddComponent<Runtime::Button>();
        GameObject* icon = b.Centered(item, "NFT Icon", {0, 60}, {320, 320});
        p.nftIcon = icon->AddComponent<Runtime::Image>("nft_default");
        p.nftIcon->SetPreserveAspect(true);
        p.nftIcon->SetCornerRadius(theme.corners.small);
        p.nftIcon->SetRaycastTarget(false);
        p.loadingIcon = &Icon(b, item, "Loading Icon", "icon_busy", c.mutedText, {0, 60}, 96)->Object();
        p.loadingIcon->SetActive(false);
        p.idText = Label(b, item, "ID Text", "", theme.type.sheetSubtitle, c.mutedText, {0, -140}, {360, 50});
        p.bonusText =
            Label(b, item, "Bonus Text", "", theme.type.small, c.highlight, {0, -200}, {360, 60}, true);
        item->AddComponent<ChooseNFTItem>(p);
        return item;
    });
}

NFTSelect* MakeSelectScreen(const Kit::Builder& b, GameObject* canvas, const Kit::Theme& theme) {
    const Kit::Palette& c = theme.palette;
    const Vec2 card{960, 1400};
    Kit::Sheet sheet = Sheet(b, canvas, "NFT Select", card);
    Label(b, sheet.card, "Title", "<b>Choose your NFT</b>", theme.type.sheetTitle, c.text,
          {0, card.y / 2 - 90}, {card.x - 2 * kCloseSide - 80, 110});
    Label(b, sheet.card, "Subtitle",
          "Your wallet holds several NFTs: pick the one whose bonus you play with.", theme.type.small,
          c.mutedText, {0, card.y / 2 - 210}, {card.x - 80, 110});
    NFTSelect::Parts p;
    p.closeBtn = CloseIcon(b, sheet.card, "Close Button");
    // The list spans y -400 to 360, between the subtitle, which ends at 435, and the apply button,
    // which starts at -510.
    GameObject* scroll = b.Centered(sheet.card, "NFT Scroll", {0, -20}, {card.x - 80, 760});
    auto* view = scroll->AddComponent<Runtime::ScrollView>();
    // Anchored to both top corners with its pivot at the top, so the width of 0 means the width of
    // the scroll area and any added height extends downwards.
    GameObject* content = b.Node(scroll, "NFT Container", {0, 1}, {1, 1}, {0, 0}, {0, 760}, {0.5f, 1});
    auto* grid = content->AddComponent<Runtime::GridLayout>();
    grid->cellSize = {400, 500};
    grid->spacing = {32, 32};
    // Two columns take 2 * 400 + 32 = 832 of the 880 units available.
    grid->columns = 2;
    // The content must grow with its rows or there would be nothing to scroll: five items make
    // three rows, 3 * 500 + 2 * 32 = 1564 units against the 760 in view.
    grid->fitContentHeight = true;
    // The scroll view has to be told which rectangle it moves.
    view->content = content->GetComponent<Runtime::UiRect>();
    p.nftContainer = content;
    p.nftPrefab = NFTItemTemplate(theme);
    p.applyBtn = ButtonOf(b.MakeRoundButton(sheet.card, "Apply Button", "Apply", {0, -card.y / 2 + 40 + 75},
                                            {card.x - 80, 150}, c.accent, theme.type.button));
    sheet.root->SetActive(false);
    return sheet.root->AddComponent<NFTSelect>(p);
}

// ---- the withdraw screen's NFT views ------------------------------------------------------------

// A row: a label on the left (two lines when `height` allows) and its value on the right.
Runtime::Text* Row(const Kit::Builder& b, GameObject* parent, const std::string& name,
                   const std::string& label, float y, float width, bool strong,
                   Runtime::Text** labelOut = nullptr, float height = 52) {
    const Kit::Theme& t = b.GetTheme();
    // The label gets 72 percent and the value the rest. For a width of 820 that is 590.4 and
    // 229.6, with centres at -114.8 and 295.2, so the outer edges land exactly on -410 and 410.
    const float labelWidth = width * 0.72f, valueWidth = width - labelWidth;
    GameObject* row = b.Centered(parent, name, {0, y}, {width, height});
    Runtime::Text* left =
        Label(b, row, "Label", label, t.type.hint, strong ? t.palette.text : t.palette.mutedText,
              {(labelWidth - width) / 2, 0}, {labelWidth, height}, strong);
    left->SetAlignment(Runtime::TextAlign::MiddleLeft);
    Runtime::Text* right =
        Label(b, row, "Value", "", t.type.hint, strong ? t.palette.highlight : t.palette.text,
              {(width - valueWidth) / 2, 0}, {valueWidth, height}, strong);
    right->SetAlignment(Runtime::TextAlign::MiddleRight);
    // For callers whose label is written later. The value is what is returned, and its parent is
    // the whole row, which callers use to show or hide label and value together.
    if (labelOut) *labelOut = left;
    return right;
}

NFTWithdrawContext* MakeWithdrawContext(const Kit::Builder& b, WithdrawScreen* withdraw,
                                        const std::string& guildTakeFormat) {
    // Nothing is created for the frame itself: the withdraw screen's own context object is
    // resized, moved and filled, so that screen has to be built first.
    GameObject* context = withdraw->GetParts().nftEarningContext;
    auto* rect = context->GetComponent<Runtime::UiRect>();
    const float width = rect->size.x;
    // The room between the download button and the withdraw button: three rows (the guild's
    // on two lines) over the breakdown button, none over another.
    rect->size = {width, 300};
    rect->SetAnchoredPosition({0, -305});
    // The breakdown button is optional, and the rows are built without it as well.
    if (Runtime::Button* breakdown = withdraw->GetParts().breakdownInfoButton) {
        auto* buttonRect = breakdown->Object().GetComponent<Runtime::UiRect>();
        buttonRect->size = {320, 92};
        buttonRect->SetAnchoredPosition({0, -104});
    }
    NFTWithdrawContext::Parts p;
    p.guildTakeFormat = guildTakeFormat;
    // Base and total earnings share the row at 126, and the NFT bonus and the guild's take share
    // the one at 58. Of each pair only one may be visible, which is why every row is also handed
    // over as an element to switch.
    p.baseEarningsText = Row(b, context, "Base Earnings", "Base earnings", 126, width, false, nullptr, 48);
    p.baseEarningsElement = p.baseEarningsText->Object().Parent();
    p.totalEarnedText = Row(b, context, "Total Earned", "Total earned", 126, width, false, nullptr, 48);
    p.totalEarnedElement = p.totalEarnedText->Object().Parent();
    p.nftEarningsText = Row(b, context, "NFT Earnings", "NFT bonus", 58, width, false, nullptr, 48);
    p.nftEarningsElement = p.nftEarningsText->Object().Parent();
    // The label starts empty and is handed over too, since its text depends on the guild. At 80
    // high the row spans 18 to 98, which still clears the rows at 126 and -12.
    p.guildTakeText = Row(b, context, "Guild Take", "", 58, width, false, &p.guildTakeLabel, 80);
    p.guildTakeElement = p.guildTakeText->Object().Parent();
    p.totalText = Row(b, context, "Total", "You receive", -12, width, true, nullptr, 48);
    return context->AddComponent<NFTWithdrawContext>(p);
}

NFTCashoutBreakdown* MakeBreakdown(const Kit::Builder& b, WithdrawScreen* withdraw) {
    const Kit::Theme& t = b.GetTheme();
    const Kit::Palette& c = t.palette;
    GameObject* root = withdraw->GetParts().breakdownInfo;
    // The plain explanation the withdraw screen was built with gives way to the breakdown.
    std::vector<GameObject*> old = root->Children();
    // The loop runs over a copy of the child list, because destroying a child may change the
    // root's own list.
    for (GameObject* child : old) {
        // Switched off first, so the old text does not show beside the new card even if its
        // removal takes effect later.
        child->SetActive(false);
        child->Destroy();
    }
    const Vec2 card{900, 1260};
    GameObject* panel = b.Centered(root, "Breakdown Card", {0, 0}, card);
    b.Fill(panel, c.sheet, t.shapes.sheet, t.corners.medium);
    const float width = card.x - 80;
    float y = card.y / 2 - 90;
    Label(b, panel, "Title", "<b>Your cash-out</b>", t.type.sheetTitle, c.text, {0, y},
          {width - 2 * kCloseSide, 110});
    NFTCashoutBreakdown::Parts p;
    p.closeButton = CloseIcon(b, panel, "Breakdown Close Button");
    // Makes a row and puts the element that formats its number on the value text. rowY is measured
    // from the parent passed in, so rows inside a sub-panel use that panel's centre. In .NET
    // notation the default format groups thousands and keeps at most two decimals: 1234.5 reads
    // 1,234.5.
    auto element = [&](GameObject* parent, const std::string& name, const std::string& label, float rowY,
                       bool strong, const std::string& format = "{0:#,##0.##}") {
        Runtime::Text* value = Row(b, parent, name, label, rowY, width, strong);
        return value->Object().AddComponent<NFTCashoutBreakdownElement>(value, format);
    };
    // The position starts over here and no longer follows the title; the heading is at 330 and its
    // two rows at 260 and 190.
    y = 330;
    Label(b, panel, "Connected Heading", "<b>Earned with your NFT</b>", t.type.small, c.text, {0, y},
          {width, 60});
    p.nftConnectedBase = element(panel, "Connected Base", "Base", y - 70, false);
    p.nftConnectedBonus = element(panel, "Connected Bonus", "NFT bonus", y - 140, false);

    // A panel of its own, so the heading and its row disappear together when there is nothing to
    // list. It spans -10 to 130, below the last row above it, which ends at 164.
    GameObject* additional = b.Centered(panel, "Additional Earnings", {0, 60}, {width, 140});
    Label(b, additional, "Heading", "<b>Earned before your NFT</b>", t.type.small, c.text, {0, 35},
          {width, 60});
    p.nftDisconnectedEarnings = element(additional, "Disconnected Earnings", "Base", -35, false);
    p.additionalEarningsPanel = additional;

    GameObject* guild = b.Centered(panel, "Guild Panel", {0, -120}, {width, 140});
    p.guildName = element(guild, "Guild Name", "Guild", 35, false);
    // The percent sign is outside the braces, so it is plain text and nothing is multiplied: the
    // value must already be in percent, 12.5 for "12.5%".
    p.guildCut = element(guild, "Guild Cut", "Guild's share", -35, false, "{0:0.##}%");
    p.guildPanel = guild;
    // Kept apart from the guild panel so that either can be hidden without the other.
    GameObject* guildTake = b.Centered(panel, "Guild Take Panel", {0, -240}, {width, 70});
    p.totalGuildTake = element(guildTake, "Total Guild Take", "The guild receives", 0, false);
    p.guildTakePanel = guildTake;
    // The only row drawn strong, with a coin sprite in front of the number through the text's
    // sprite tag.
    p.totalUserTake =
        element(panel, "Total User Take", "You receive", -330, true, "<sprite=coin> {0:#,##0.##}");

    p.acceptButton =
        ButtonOf(b.MakeRoundButton(panel, "Breakdown Accept Button", "OK", {0, -card.y / 2 + 40 + 75},
                                   {width, 150}, c.accent, t.type.button));
    return root->AddComponent<NFTCashoutBreakdown>(p);
}

}  // namespace

NFTSceneValues NFTSceneValues::FromScene(const nlohmann::json& sceneValues) {
    NFTSceneValues v;
    auto section = sceneValues.find("nft");
    // A missing section, or one that is not an object, is no error: the defaults of NFTSceneValues
    // are returned as they are.
    if (section == sceneValues.end() || !section->is_object()) return v;
    const nlohmann::json& n = *section;
    using Runtime::ReadValue;
    ReadValue(n, "productName", v.productName);
    ReadValue(n, "guildLogosURL", v.guildLogosURL);
    ReadValue(n, "registryBase", v.registryBase);
    ReadValue(n, "fakeAddress", v.fakeAddress);
    ReadValue(n, "returnCheckSeconds", v.returnCheckSeconds);
    ReadValue(n, "proofTimeoutSeconds", v.proofTimeoutSeconds);
    ReadValue(n, "guildTakeFormat", v.guildTakeFormat);
    // Wallet app name -> logo sprite.
    if (auto logos = n.find("walletLogos"); logos != n.end() && logos->is_object()) {
        // A configured list replaces the default one and is not added to it, so an empty object
        // leaves no logos, while a missing key keeps the defaults. Entries that are not strings
        // are skipped. nlohmann::json sorts its keys, so the logos come in name order and not in
        // the order they were written.
        v.walletLogos.clear();
        for (const auto& [name, sprite] : logos->items())
            if (sprite.is_string()) v.walletLogos.push_back({name, sprite.get<std::string>()});
    }
    return v;
}

void AddStatusBadge(WalletSceneValues& wallet, const NFTSceneValues& values) {
    // Copied and then captured by value, because the hook runs later, when the values passed in
    // may be gone.
    const Kit::Theme theme = values.theme;
    // Only stores the function; the badge is made when the hook is called with a display. An
    // earlier decorateDisplay is replaced, not chained.
    wallet.decorateDisplay = [theme](Runtime::Scene& scene, GameObject* display) {
        const Kit::Builder b(scene, theme);
        const Kit::Palette& c = theme.palette;
        // Left of the balance badge and its info button, in the header row.
        GameObject* badge =
            b.Node(display, "NFT Status", {0, 0.5f}, {0, 0.5f}, {-132, 0}, {120, 120}, {1, 0.5f});
        // The glow is 150 wide around a 120 wide badge, so 15 units show on each side when it is
        // switched on.
        GameObject* glow = b.Centered(badge, "NFT Glow", {0, 0}, {150, 150});
        b.Fill(glow, c.highlight.WithAlpha(0.35f), {}, theme.corners.pill)->SetRaycastTarget(false);
        auto* glowGroup = glow->AddComponent<Runtime::FadingGroup>();
        glow->SetActive(false);
        b.Fill(badge, c.badge, {}, theme.corners.pill);
        NFTStatus::Parts p;
        p.juiceStartPos = badge->GetComponent<Runtime::UiRect>();
        p.juiceEffectGameObject = glow;
        p.juiceCanvasGroup = glowGroup;
        struct Look {
            NFTStatusKind status;
            const char* name;
            const char* sprite;
            Color colour;
        };
        // Built on each call because the colours come from the captured theme. A new status needs
        // a line here, or NFTStatus has no object to show for it.
        const Look looks[] = {{NFTStatusKind::None, "NFT Not Linked", "icon_nft", c.mutedText},
                              {NFTStatusKind::Disconnected, "NFT Checking", "icon_busy", c.mutedText},
                              {NFTStatusKind::Connected, "NFT Verified", "icon_nft", c.highlight},
                              {NFTStatusKind::Error, "NFT Not Found", "icon_alert", c.danger}};
        // All the looks lie in the same place and start switched off, so nothing is drawn inside
        // the badge until one of them is activated.
        for (const Look& look : looks) {
            GameObject* state = b.Centered(badge, look.name, {0, 0}, {120, 120});
            Icon(b, state, "Icon", look.sprite, look.colour, {0, 0}, 64);
            state->SetActive(false);
            p.displayStates.push_back({look.status, state});
        }
        // One button serves the badge whatever its status, as the look objects carry icons that do
        // not take taps.
        auto* button = badge->AddComponent<Runtime::Button>();
        badge->AddComponent<NFTStatus>(p);
        badge->AddComponent<NFTWalletButton>(button);
    };
}

// Expects the canvas, and the withdraw screen if there is one, to exist already. The returned
// parts point to components owned by the scene's objects, so the caller does not delete them.
NFTSceneParts AddNFT(Runtime::Scene& scene, GameObject* canvas, const NFTSceneValues& values,
                     WithdrawScreen* withdraw) {
    NFTSceneParts parts;
    // This text and RegistryBase are shared by the whole process and not passed through Parts.
    // They are set before any screen is built, and a second call replaces them for the first scene
    // as well.
    ConnectText::Build(values.productName);
    ChooseWalletItem::RegistryBase = values.registryBase;
    // The templates keep a reference to the theme: it lives as long as the scene.
    static Kit::Theme theme;
    // Assigned in a separate statement because a static's initialiser runs only once: a later call
    // with another theme would otherwise keep the first one.
    theme = values.theme;
    const Kit::Builder b(scene, theme);

    parts.walletScreen = MakeWalletScreen(b, canvas, theme);
    // The wrapper goes on the same object as the screen it is given, so both are switched on and
    // off together; the select screen below is paired in the same way.
    parts.walletScreen->Object().AddComponent<Screens::WalletConnectScreen>(parts.walletScreen);
    parts.selectScreen = MakeSelectScreen(b, canvas, theme);
    parts.selectScreen->Object().AddComponent<Screens::NFTSelectWrapper>(parts.selectScreen);
    // Without a withdraw screen the context and the breakdown are not built, so callers must be
    // ready for those two parts to be unset.
    if (withdraw) {
        parts.withdrawContext = MakeWithdrawContext(b, withdraw, values.guildTakeFormat);
        parts.breakdown = MakeBreakdown(b, withdraw);
    }

    // The handler starts listening for GetNFTSprite in its Awake, so it is created before the
    // controller; a request sent earlier would not reach it.
    parts.downloads = scene.CreateObject("NFTDownloadHandler")->AddComponent<NFTDownloadHandler>();
    MetamaskController::Options options;
    options.walletLogos = values.walletLogos;
    options.fakeAddress = values.fakeAddress;
    options.guildLogosURL = values.guildLogosURL;
    options.returnCheckSeconds = values.returnCheckSeconds;
    options.proofTimeoutSeconds = values.proofTimeoutSeconds;
    // Created last, when the screens and the download handler are already in place.
    parts.controller = scene.CreateObject("MetamaskController")->AddComponent<MetamaskController>(options);
    return parts;
}

}  // namespace Torvan::Wallet::NFT
