/*
 * Builds the wallet's part of a scene in code: the sheets, the coin spawner, the withdrawal burst
 * and the controller that uses them. FromScene turns the scene's JSON into values, and AddWallet
 * hands those values to one helper after another and collects the results in WalletSceneParts. The
 * sheets are made at once and kept inactive, while coins and the badge are made later through
 * templates, which therefore carry their own copies of the values. Some objects find each other by
 * name or by sibling order, so names and the order of the steps matter.
 */
#include "wallet/WalletScene.h"

#include "platform/Emulator.h"
#include "runtime/Effects.h"
#include "runtime/Resources.h"
#include "runtime/Scene.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"
#include "wallet/NativeReview.h"
#include "wallet/WalletLinksController.h"

namespace Torvan::Wallet {

namespace {

using Runtime::Color;
using Runtime::GameObject;
using Runtime::UiRect;
using Runtime::Vec2;

namespace Kit = Torvan::Screens::Kit;

// A sheet's close button: an icon button in the card's top-right corner, beside the title.
constexpr float kCloseSide = 104;

// A centred label in the wallet's style (regular weight, wrapped rich text).
Runtime::Text* Label(const Kit::Builder& b, const char* name, GameObject* parent, Vec2 size, Vec2 position,
                     const std::string& text, float fontSize, Color colour) {
    // The builder takes position before size, the reverse of this helper's own parameters. Both
    // are Vec2, so a mix-up would compile.
    return b.MakeLabel(parent, name, text, {fontSize, colour, false}, position, size);
}

// A sheet's button: the primary action in the confirm colour, another one in the secondary.
Runtime::Button* SheetButton(const Kit::Builder& b, const char* name, GameObject* parent, Vec2 size,
                             Vec2 position, const std::string& caption, bool primary = true) {
    const Kit::Theme& t = b.GetTheme();
    // The caption colour is derived from the fill through ContentOn, so a theme that changes a
    // button's fill gets a caption colour chosen for it.
    const Color fill = primary ? t.palette.confirm : t.palette.secondary;
    Kit::ButtonStyle style{fill, t.shapes.sheetButton, {t.type.body, t.palette.ContentOn(fill), true}};
    style.radius = t.corners.medium;
    GameObject* button = b.MakeButton(parent, name, caption, position, size, style);
    return button->GetComponent<Runtime::Button>();
}

// Shorthand for a button in the theme's sheet size, centred horizontally; the caller chooses just
// the height on the sheet.
Runtime::Button* SheetButton(const Kit::Builder& b, const char* name, GameObject* parent, float y,
                             const std::string& caption, bool primary = true) {
    return SheetButton(b, name, parent, b.Space().sheetButton, {0, y}, caption, primary);
}

// A full-screen sheet: a dimmed backdrop, a card with a title and a body text. With a close
// button, the title keeps clear of the card's top corners, where the button goes.
GameObject* Panel(const Kit::Builder& b, const char* name, GameObject* parent, const std::string& title,
                  const std::string& body, Runtime::Text** bodyOut, bool closeButton = false) {
    const Kit::Theme& t = b.GetTheme();
    const Vec2 card = t.spacing.sheetCard;
    // The inset is taken off on both sides. For a card 900 wide with an inset of 60, the text is
    // 780 wide.
    const float width = card.x - 2 * t.spacing.sheetInset;
    Kit::Sheet sheet =
        b.MakeSheet(parent, name, t.palette.backdrop, {0, 0}, card, t.palette.sheet, t.shapes.sheet);
    // The close button sits on one side, but its width is taken off both, so the title stays
    // centred. In the example of 780, that leaves 780 - 2 * 104 = 572. The title's centre lies 120
    // below the card's top edge.
    Label(b, "Title", sheet.card, {closeButton ? width - 2 * kCloseSide : width, 140}, {0, card.y / 2 - 120},
          "<b>" + title + "</b>", t.type.sheetTitle, t.palette.text);
    Runtime::Text* text =
        Label(b, "Body", sheet.card, {width, 420}, {0, 40}, body, t.type.body, t.palette.text);
    // The body is handed out for callers that rearrange it, as AddWelcome does; AddInfo passes
    // null because it leaves the layout as it is.
    if (bodyOut) *bodyOut = text;
    // The root is returned rather than the card, so that switching it on or off covers the
    // backdrop too. Callers attach their buttons to this root and place them from its centre.
    return sheet.root;
}

}  // namespace

WalletSceneValues WalletSceneValues::FromScene(const nlohmann::json& sceneValues) {
    WalletSceneValues v;
    auto section = sceneValues.find("wallet");
    // A missing "wallet" section, or one that is not an object, is no error: the caller gets the
    // defaults of the struct.
    if (section == sceneValues.end() || !section->is_object()) return v;
    const nlohmann::json& w = *section;
    using Runtime::ReadValue;
    ReadValue(w, "coinSprite", v.coinSprite);
    ReadValue(w, "coinColor", v.coinColor);
    ReadValue(w, "iconSprite", v.iconSprite);
    ReadValue(w, "badgeSprite", v.badgeSprite);
    ReadValue(w, "defaultColor", v.defaultColor);
    ReadValue(w, "alternateColor", v.alternateColor);
    // The same list has three spellings on its way: this JSON key, alternateColorLocations here,
    // and loactionsToUseAlternateColor in the badge's Parts. Search for all of them when changing
    // it.
    ReadValue(w, "locationsToUseAlternateColor", v.alternateColorLocations);
    ReadValue(w, "colorLerpTime", v.colorLerpTime);
    ReadValue(w, "immediateShowDelay", v.immediateShowDelay);
    ReadValue(w, "delayBetweenSpawns", v.delayBetweenSpawns);
    ReadValue(w, "moveTime", v.moveTime);
    ReadValue(w, "maxSpawns", v.maxSpawns);
    ReadValue(w, "defaultWalletLink", v.defaultWalletLink);
    ReadValue(w, "welcomeTitle", v.welcomeTitle);
    ReadValue(w, "welcomeBody", v.welcomeBody);
    ReadValue(w, "infoTitle", v.infoTitle);
    ReadValue(w, "infoBody", v.infoBody);
    ReadValue(w, "homePage", v.homePage);
    ReadValue(w, "withdrawParticleSprite", v.withdrawParticleSprite);
    ReadValue(w, "withdrawParticleDuration", v.withdrawParticleDuration);
    ReadValue(w, "emulatorVerdict", v.emulatorVerdict);
    // The theme's colours go in before the "withdraw" section is read, so that colours given there
    // win. Moved below that block, these lines would overwrite them.
    v.withdraw.validColor = v.theme.palette.text;
    v.withdraw.invalidColor = v.theme.palette.danger;
    v.withdraw.reasonColor = v.theme.palette.mutedText;
    auto withdraw = w.find("withdraw");
    // This section is optional as well. If it is absent or not an object, the texts keep their
    // defaults and the theme colours set above.
    if (withdraw != w.end() && withdraw->is_object()) {
        const nlohmann::json& d = *withdraw;
        // A reference into the result, so the reads below fill v.withdraw directly.
        WithdrawScreen::Texts& t = v.withdraw;
        ReadValue(d, "amountTextFormat", t.amountTextFormat);
        ReadValue(d, "validColor", t.validColor);
        ReadValue(d, "invalidColor", t.invalidColor);
        ReadValue(d, "zebedeeInputPrompt", t.zebedeeInputPrompt);
        ReadValue(d, "zebedeeInputPlaceholder", t.zebedeeInputPlaceholder);
        ReadValue(d, "zebedeeDownloadPrompt", t.zebedeeDownloadPrompt);
        ReadValue(d, "lightningInputPrompt", t.lightningInputPrompt);
        ReadValue(d, "lightningInputPlaceholder", t.lightningInputPlaceholder);
        ReadValue(d, "lightningDownloadPrompt", t.lightningDownloadPrompt);
        ReadValue(d, "title", t.title);
        ReadValue(d, "submitCaption", t.submitCaption);
        ReadValue(d, "downloadCaption", t.downloadCaption);
        ReadValue(d, "breakdownCaption", t.breakdownCaption);
        ReadValue(d, "standardContext", t.standardContext);
        ReadValue(d, "breakdownText", t.breakdownText);
        ReadValue(d, "nothingToCashOut", t.nothingToCashOut);
        ReadValue(d, "belowMinimumFormat", t.belowMinimumFormat);
        ReadValue(d, "reasonColor", t.reasonColor);
    }
    return v;
}

namespace {

// The coin spawner covers the canvas; coins fly above everything else.
UI::Juice::JuiceSpawner* AddCoinSpawner(Runtime::Scene& scene, GameObject* canvas, const WalletSceneValues& values) {
    // MakeBadge looks this child up by the name "JuiceSpawner" to bring it to the front again.
    // Renaming it here alone would leave the badge drawn over the coins.
    GameObject* spawnerObject = scene.CreateObject("JuiceSpawner", canvas);
    spawnerObject->AddComponent<UiRect>()->Stretch();
    UI::Juice::JuiceSpawner::Options spawnerOptions;
    spawnerOptions.delayBetweenSpawns = values.delayBetweenSpawns;
    spawnerOptions.moveTime = values.moveTime;
    spawnerOptions.maxSpawns = values.maxSpawns;
    // Copied into locals for the lambda to capture by value: coins are made long after this
    // function has returned, when the reference to values may no longer be valid.
    std::string coinSprite = values.coinSprite;
    Color coinColor = values.coinColor;
    spawnerOptions.spawnItemPrefab =
        Runtime::Template<>([coinSprite, coinColor](Runtime::Scene& s, GameObject* parent) {
            GameObject* coin = s.CreateObject("Coin", parent);
            coin->AddComponent<UiRect>()->size = {72, 72};
            auto* image = coin->AddComponent<Runtime::Image>(coinSprite);
            image->SetColor(coinColor);
            // Coins pass over buttons as they fly, so they must not catch the taps meant for what
            // lies beneath.
            image->SetRaycastTarget(false);
            coin->AddComponent<UI::Juice::JuiceItem>();
            return coin;
        });
    return spawnerObject->AddComponent<UI::Juice::JuiceSpawner>(spawnerOptions);
}

// The welcome sheet (inactive until shown).
GameObject* AddWelcome(const Kit::Builder& b, GameObject* canvas, const WalletSceneValues& values) {
    const float bottom = values.theme.spacing.sheetButtonY;
    Runtime::Text* body = nullptr;
    GameObject* welcome = Panel(b, "WalletWelcome", canvas, values.welcomeTitle, values.welcomeBody, &body);
    auto* welcomeContinue = SheetButton(b, "Continue", welcome, bottom, "Continue");
    // Stacked 140 above the Continue button and drawn in the secondary colour. With a sheetButtonY
    // of -400, the two sit at -400 and -260.
    auto* welcomeMore = SheetButton(b, "MoreInfo", welcome, bottom + 140, "More info", false);
    // Between the one-line title and the short text: the wallet's coin, what the welcome is
    // about, and the text closes up under it instead of floating in an empty band.
    if (GameObject* card = body->Object().Parent()) {
        // Measured down from the card's top edge, the title covers 50 to 190, the coin 196 to 324
        // and the shortened body 330 to 510. That leaves gaps of 6, so a change to one size or
        // offset means checking the other two.
        const float cardHalf = values.theme.spacing.sheetCard.y / 2;
        GameObject* coin = b.Centered(card, "Welcome Coin", {0, cardHalf - 260}, {128, 128});
        b.Fill(coin, values.coinColor, values.iconSprite);
        auto* bodyRect = body->GetComponent<UiRect>();
        // Keeps the width Panel worked out from the card and its inset, and replaces the height of
        // 420.
        bodyRect->size = {bodyRect->size.x, 180};
        bodyRect->SetAnchoredPosition({0, cardHalf - 420});
    }
    welcome->AddComponent<UI::WelcomeScreen>(welcomeContinue, welcomeMore);
    welcome->SetActive(false);
    // Returned because the controller reaches this sheet through a template; the info sheet has a
    // proxy on its own object instead.
    return welcome;
}

// The info sheet with its proxy (inactive until shown).
void AddInfo(const Kit::Builder& b, GameObject* canvas, const WalletSceneValues& values) {
    GameObject* info = Panel(b, "WalletInfo", canvas, values.infoTitle, values.infoBody, nullptr, true);
    const Vec2 card = values.theme.spacing.sheetCard;
    // Half the normal inset, so the button sits closer to the corner than the text does. For a 900
    // by 1200 card and an inset of 60, its centre is at 450 - 30 - 52 = 368 and 600 - 30 - 52 =
    // 518, which leaves 30 to both edges.
    const float inset = values.theme.spacing.sheetInset / 2;
    auto* infoClose =
        b.MakeIconButton(info, "Close", "icon_close", {0.5f, 0.5f}, {0.5f, 0.5f},
                         {card.x / 2 - inset - kCloseSide / 2, card.y / 2 - inset - kCloseSide / 2},
                         {kCloseSide, kCloseSide}, values.theme.palette.secondary)
            ->GetComponent<Runtime::Button>();
    auto* infoContinue = SheetButton(b, "Continue", info, values.theme.spacing.sheetButtonY, "Got it");
    auto* infoScreen = info->AddComponent<UI::InfoScreen>(infoClose, infoContinue);
    // The proxy is given the InfoScreen, so that component has to be created first.
    info->AddComponent<Screens::RulesScreen>(infoScreen);
    info->SetActive(false);
}

// The burst a successful withdrawal plays over the screen.
Runtime::ParticleBurst* AddWithdrawParticles(const Kit::Builder& b, GameObject* canvas,
                                             const WalletSceneValues& values) {
    // The object is a small emitter 300 above the canvas centre; the particles spread far beyond
    // its own size of 10 by 10.
    GameObject* particlesObject = b.Centered(canvas, "WithdrawParticles", {0, 300}, {10, 10});
    auto* particles = particlesObject->AddComponent<Runtime::ParticleBurst>();
    particles->sprite = values.withdrawParticleSprite;
    particles->count = 40;
    particles->lifetime = 1.2f;
    particles->speedMin = 500;
    particles->speedMax = 1100;
    // Negative because y grows upwards here: the particles are thrown out and then fall.
    particles->gravity = -1400;
    particles->sizeStart = 70;
    particles->sizeEnd = 20;
    particles->colorStart = values.coinColor;
    // The same colour at zero alpha, so the particles fade out without shifting towards another
    // colour.
    particles->colorEnd = values.coinColor.WithAlpha(0);
    particles->duration = values.withdrawParticleDuration;
    return particles;
}

// The badge's reminder: it drops into the free band under the header, centred on the screen,
// covering neither the level and move counters above it nor the board below.
struct Reminder {
    // Hands the parts made by AddReminder back to MakeBadge, which copies them into the display's
    // Parts. The pointers are not owned.
    UiRect* rect = nullptr;
    Runtime::Text* title = nullptr;
    Runtime::Text* subtitle = nullptr;
};
Reminder AddReminder(const Kit::Builder& k, GameObject* badge, const WalletSceneValues& v) {
    const Kit::Palette& c = v.theme.palette;
    // Comes to 300: half of a canvas 1080 wide, less the badge's right margin of 40 and half its
    // width of 400. The reminder is a child of the badge, so shifting it left by 300 centres it on
    // the screen. A change to the badge's margin or width in MakeBadge must be repeated here.
    constexpr float kBadgeCentreFromMiddle = 1080.0f / 2 - 40 - 200;
    GameObject* reminderObject = k.MakePanel(badge, "Reminder", {0.5f, 0}, {0.5f, 1},
                                             {-kBadgeCentreFromMiddle, -168}, {760, 150}, c.toast, {},
                                             v.theme.corners.small);
    Reminder reminder;
    reminder.rect = reminderObject->GetComponent<UiRect>();
    reminder.title = Label(k, "Title", reminderObject, {720, 60}, {0, 30}, "", v.theme.type.small, c.text);
    reminder.subtitle =
        Label(k, "Subtitle", reminderObject, {720, 50}, {0, -30}, "", v.theme.type.sheetSubtitle, c.mutedText);
    auto* player = reminderObject->AddComponent<Runtime::AnimationPlayer>();
    // The name must equal Parts::reminderAnimation, which MakeBadge leaves at its default of
    // "show".
    player->AddClip("show", [](GameObject& target) {
        auto sequence = Runtime::Tweens::NewSequence(target);
        // Set directly when the clip is built, because the previous run ended at scale 0. The
        // reminder then grows for 0.25 s, stays for 2.5 s and shrinks for 0.2 s, 2.95 s in all.
        target.transform.localScale = {0.2f, 0.2f, 1};
        sequence->Append(Runtime::Tweens::Scale(target.transform, 1.0f, 0.25f));
        sequence->AppendInterval(2.5f);
        sequence->Append(Runtime::Tweens::Scale(target.transform, 0.0f, 0.2f));
        return sequence;
    });
    return reminder;
}

// The wallet badge, made when the wallet first shows it: in the header row's right end
// (docs/design.md), where nothing else is drawn and above which no popup starts.
GameObject* MakeBadge(Runtime::Scene& s, GameObject* parent, const WalletSceneValues& v) {
    // A builder of its own, since this runs from a template after AddWallet and its local builder
    // are gone.
    const Kit::Builder k(s, v.theme);
    const Kit::Palette& c = v.theme.palette;
    const Kit::TypeScale& type = v.theme.type;
    // Pinned to the parent's top-right corner. On a canvas 1080 wide, the badge covers 640 to 1040
    // across, with its top 32 below the edge. AddReminder relies on this width and margin.
    GameObject* object = k.Node(parent, "WalletDisplay", {1, 1}, {1, 1}, {-40, -32}, {400, 120}, {1, 1});
    auto* group = object->AddComponent<Runtime::FadingGroup>();
    k.Fill(object, c.badge, v.badgeSprite, v.theme.corners.pill);
    auto* button = object->AddComponent<Runtime::Button>();
    auto* icon = k.Node(object, "Icon", {0, 0.5f}, {0, 0.5f}, {62, 0}, {84, 84})->GetComponent<UiRect>();
    auto* iconImage = k.Fill(&icon->Object(), v.coinColor, v.iconSprite);
    // The icon is decoration on top of the badge's button, so it is taken out of hit testing.
    iconImage->SetRaycastTarget(false);
    // Created empty; the text comes from WalletDisplay once it has an amount to show.
    Runtime::Text* value = Label(k, "Value", object, {280, 64}, {56, 14}, "", type.button, v.defaultColor);
    value->SetAlignment(Runtime::TextAlign::MiddleLeft);
    value->SetBold(true);
    Runtime::Text* min = Label(k, "MinCashout", object, {280, 34}, {56, -30}, "", type.fine, c.mutedText);
    min->SetAlignment(Runtime::TextAlign::MiddleLeft);
    // Hangs outside the badge on its left. The centre is 64 from the badge's edge and half the
    // button is 52, so a gap of 12 separates the two tap areas.
    GameObject* moreInfo =
        k.MakeIconButton(object, "MoreInfo", "icon_info", {0, 0.5f}, {0.5f, 0.5f}, {-64, 0}, {104, 104}, c.info);
    moreInfo->AddComponent<UI::Button_ShowInfo>();
    const Reminder reminder = AddReminder(k, object, v);

    // Fields not assigned below, such as the number formats and the reminder's clip name, keep the
    // defaults from WalletDisplay.h.
    UI::WalletDisplay::Parts p;
    p.iconRectTransform = icon;
    p.canvasGroup = group;
    p.valueText = value;
    p.button = button;
    p.minWithdrawText = min;
    p.reminderObject = &reminder.rect->Object();
    p.reminderTitle = reminder.title;
    p.reminderSubtitle = reminder.subtitle;
    p.immediateShowDelay = v.immediateShowDelay;
    p.moreInfoButton = moreInfo;
    p.defaultColor = v.defaultColor;
    p.alternateColor = v.alternateColor;
    p.textsToColor = {value, min};
    p.imagesToColor = {};  // the icon keeps its coin colour
    p.colorLerpTime = v.colorLerpTime;
    p.loactionsToUseAlternateColor = v.alternateColorLocations;
    // Added after the parts exist, because the component receives them through its constructor.
    object->AddComponent<UI::WalletDisplay>(p);
    // An optional hook for extra decoration. It runs once the WalletDisplay is attached, so it can
    // find that component on the object.
    if (v.decorateDisplay) v.decorateDisplay(s, object);
    // Coins fly over the badge.
    if (parent)
        if (GameObject* spawner = parent->FindChild("JuiceSpawner")) spawner->SetAsLastSibling();
    return object;
}

}  // namespace

WalletSceneParts AddWallet(Runtime::Scene& scene, GameObject* canvas, const WalletSceneValues& values,
                           bool withOverride) {
    WalletSceneParts parts;
    // Comes first because the controller's options below need the spawner. Its place in the
    // drawing order is corrected at the end of this function.
    parts.spawner = AddCoinSpawner(scene, canvas, values);

    // The screens the wallet owns, each with its proxy on the same object (inactive until shown).
    const Kit::Builder b(scene, values.theme);
    // Kept for the welcome template below, which ignores its arguments and returns this one
    // object. Asking the template twice yields the same sheet, not a second copy.
    GameObject* welcome = AddWelcome(b, canvas, values);
    AddInfo(b, canvas, values);
    // A static shared by the whole process. It is set while the scene is built because
    // WalletLinksController copies it into marketplaceUrl on construction, so later changes do not
    // reach existing instances.
    WalletLinksController::HomePage = values.homePage;
    WithdrawScreen* withdrawScreen = WithdrawScreen::Build(b, canvas, values.withdraw);
    // Two classes share the name WithdrawScreen: the wallet's own screen, built above, and the
    // proxy in Screens, which wraps it and sits on the same object.
    withdrawScreen->Object().AddComponent<Screens::WithdrawScreen>(withdrawScreen);
    parts.withdrawScreen = withdrawScreen;
    parts.withdrawParticles = AddWithdrawParticles(b, canvas, values);

    // Just the exact words "emulated" and "device" force a verdict. With any other value neither
    // call is made.
    if (values.emulatorVerdict == "emulated") Platform::ForceEmulatorVerdict(true);
    if (values.emulatorVerdict == "device") Platform::ForceEmulatorVerdict(false);
    scene.CreateObject("NativeReview")->AddComponent<NativeReview>();

    GameObject* controllerObject = scene.CreateObject("TorvanWalletController");
    TorvanWalletController::Options options;
    options.juiceSpawner = parts.spawner;
    options.juiceSprite = values.coinSprite;
    options.parent = canvas;
    // Captures a full copy of the values, since the badge is made when the wallet first shows it
    // and the caller's values may be gone by then.
    options.walletDisplayTemplate = Runtime::Template<>(
        [v = values](Runtime::Scene& s, GameObject* parent) { return MakeBadge(s, parent, v); });
    options.defaultWalletLink = values.defaultWalletLink;
    options.withdrawParticleSystem = parts.withdrawParticles;
    // The welcome screen is reached through the template path: it has no proxy.
    options.welcomeScreenTemplate =
        Runtime::Template<>([welcome](Runtime::Scene&, GameObject*) { return welcome; });
    // The options are passed on creation, so the spawner, the particles and both templates have to
    // be filled in before this line.
    parts.controller = controllerObject->AddComponent<TorvanWalletController>(options);
    parts.screensWrapper =
        scene.CreateObject("TorvanScreensWrapper")->AddComponent<Screens::TorvanScreensWrapper>();
    // Without the override, parts.override_ is left as the struct initialises it, so callers that
    // pass false should not expect a component there.
    if (withOverride) parts.override_ = scene.CreateObject("WalletOverride")->AddComponent<WalletOverride>();
    // The spawner is drawn last so coins fly over the badge.
    parts.spawner->Object().SetAsLastSibling();
    return parts;
}

}  // namespace Torvan::Wallet
