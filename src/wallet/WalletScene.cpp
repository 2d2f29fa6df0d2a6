#include "wallet/WalletScene.h"

#include "runtime/Effects.h"
#include "runtime/Resources.h"
#include "runtime/Scene.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"

namespace Torvan::Wallet {

namespace {

using Runtime::Color;
using Runtime::GameObject;
using Runtime::UiRect;
using Runtime::Vec2;

UiRect* Rect(Runtime::Scene& scene, const char* name, GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 size,
             Vec2 position) {
    GameObject* object = scene.CreateObject(name, parent);
    auto* rect = object->AddComponent<UiRect>();
    rect->SetAnchors(anchor, anchor);
    rect->pivot = pivot;
    rect->size = size;
    rect->SetAnchoredPosition(position);
    return rect;
}

Runtime::Text* Label(Runtime::Scene& scene, const char* name, GameObject* parent, Vec2 size, Vec2 position,
                     const std::string& text, float fontSize, Color colour = Color::White()) {
    UiRect* rect = Rect(scene, name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, size, position);
    auto* label = rect->Object().AddComponent<Runtime::Text>(text);
    label->SetFontSize(fontSize);
    label->SetColor(colour);
    label->SetAlignment(Runtime::TextAlign::MiddleCenter);
    label->SetWrap(true);
    label->SetRichText(true);
    return label;
}

Runtime::Button* MakeButton(Runtime::Scene& scene, const char* name, GameObject* parent, Vec2 size,
                            Vec2 position, const std::string& caption) {
    UiRect* rect = Rect(scene, name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, size, position);
    auto* image = rect->Object().AddComponent<Runtime::Image>();
    image->SetColor(Color::FromHex(0x2E7D32u, false));
    auto* button = rect->Object().AddComponent<Runtime::Button>();
    Label(scene, "Caption", &rect->Object(), size, {0, 0}, caption, 44);
    return button;
}

// A full-screen panel: a dimmed backdrop, a card with a title and a body text.
GameObject* Panel(Runtime::Scene& scene, const char* name, GameObject* parent, const std::string& title,
                  const std::string& body, Runtime::Text** bodyOut) {
    GameObject* object = scene.CreateObject(name, parent);
    object->AddComponent<UiRect>()->Stretch();
    auto* backdrop = object->AddComponent<Runtime::Image>();
    backdrop->SetColor(Color{0, 0, 0, 0.6f});
    UiRect* card = Rect(scene, "Card", object, {0.5f, 0.5f}, {0.5f, 0.5f}, {900, 900}, {0, 0});
    card->Object().AddComponent<Runtime::Image>()->SetColor(Color::FromHex(0x263238u, false));
    Label(scene, "Title", &card->Object(), {820, 140}, {0, 330}, "<b>" + title + "</b>", 64);
    Runtime::Text* text = Label(scene, "Body", &card->Object(), {820, 420}, {0, 40}, body, 44);
    if (bodyOut) *bodyOut = text;
    return object;
}

}  // namespace

WalletSceneValues WalletSceneValues::FromScene(const nlohmann::json& sceneValues) {
    WalletSceneValues v;
    auto section = sceneValues.find("wallet");
    if (section == sceneValues.end() || !section->is_object()) return v;
    const nlohmann::json& w = *section;
    using Runtime::ReadValue;
    ReadValue(w, "coinSprite", v.coinSprite);
    ReadValue(w, "coinColor", v.coinColor);
    ReadValue(w, "iconSprite", v.iconSprite);
    ReadValue(w, "badgeSprite", v.badgeSprite);
    ReadValue(w, "defaultColor", v.defaultColor);
    ReadValue(w, "alternateColor", v.alternateColor);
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
    return v;
}

WalletSceneParts AddWallet(Runtime::Scene& scene, GameObject* canvas, const WalletSceneValues& values,
                           bool withOverride) {
    WalletSceneParts parts;

    // The coin spawner covers the canvas; coins fly above everything else.
    GameObject* spawnerObject = scene.CreateObject("JuiceSpawner", canvas);
    spawnerObject->AddComponent<UiRect>()->Stretch();
    UI::Juice::JuiceSpawner::Options spawnerOptions;
    spawnerOptions.delayBetweenSpawns = values.delayBetweenSpawns;
    spawnerOptions.moveTime = values.moveTime;
    spawnerOptions.maxSpawns = values.maxSpawns;
    std::string coinSprite = values.coinSprite;
    Color coinColor = values.coinColor;
    spawnerOptions.spawnItemPrefab =
        Runtime::Template<>([coinSprite, coinColor](Runtime::Scene& s, GameObject* parent) {
            GameObject* coin = s.CreateObject("Coin", parent);
            coin->AddComponent<UiRect>()->size = {72, 72};
            auto* image = coin->AddComponent<Runtime::Image>(coinSprite);
            image->SetColor(coinColor);
            image->SetRaycastTarget(false);
            coin->AddComponent<UI::Juice::JuiceItem>();
            return coin;
        });
    parts.spawner = spawnerObject->AddComponent<UI::Juice::JuiceSpawner>(spawnerOptions);

    // The screens the wallet owns, each with its proxy on the same object (inactive until shown).
    Runtime::Text* body = nullptr;
    GameObject* welcome =
        Panel(scene, "WalletWelcome", canvas, values.welcomeTitle, values.welcomeBody, &body);
    auto* welcomeContinue = MakeButton(scene, "Continue", welcome, {420, 120}, {0, -300}, "Continue");
    auto* welcomeMore = MakeButton(scene, "MoreInfo", welcome, {420, 120}, {0, -160}, "More info");
    welcome->AddComponent<UI::WelcomeScreen>(welcomeContinue, welcomeMore);
    welcome->SetActive(false);

    GameObject* info = Panel(scene, "WalletInfo", canvas, values.infoTitle, values.infoBody, &body);
    auto* infoClose = MakeButton(scene, "Close", info, {120, 120}, {380, 380}, "X");
    auto* infoContinue = MakeButton(scene, "Continue", info, {420, 120}, {0, -300}, "Got it");
    auto* infoScreen = info->AddComponent<UI::InfoScreen>(infoClose, infoContinue);
    info->AddComponent<Screens::RulesScreen>(infoScreen);
    info->SetActive(false);

    GameObject* withdraw = Panel(scene, "WalletWithdraw", canvas, "Cash out", "", &body);
    auto* withdrawClose = MakeButton(scene, "Close", withdraw, {420, 120}, {0, -300}, "Close");
    auto* withdrawScreen = withdraw->AddComponent<WithdrawScreen>(withdrawClose, body);
    withdraw->AddComponent<Screens::WithdrawScreen>(withdrawScreen);
    withdraw->SetActive(false);

    GameObject* nftWallet = Panel(scene, "WalletConnect", canvas, "Crypto wallet", "", &body);
    auto* nftClose = MakeButton(scene, "Close", nftWallet, {420, 120}, {0, -300}, "Close");
    auto* nftScreen = nftWallet->AddComponent<NFT::WalletScreen>(nftClose, body);
    nftWallet->AddComponent<Screens::WalletConnectScreen>(nftScreen);
    nftWallet->SetActive(false);

    GameObject* nftSelect = Panel(scene, "NFTSelect", canvas, "Choose an NFT", "", &body);
    auto* selectClose = MakeButton(scene, "Close", nftSelect, {420, 120}, {0, -300}, "Close");
    auto* selectScreen = nftSelect->AddComponent<NFT::NFTSelect>(selectClose, body);
    nftSelect->AddComponent<Screens::NFTSelectWrapper>(selectScreen);
    nftSelect->SetActive(false);

    // The badge, made when the wallet first shows it.
    WalletSceneValues v = values;
    Runtime::Template<> badge([v](Runtime::Scene& s, GameObject* parent) {
        UiRect* root = Rect(s, "WalletDisplay", parent, {1, 1}, {1, 1}, {400, 120}, {-30, -172});
        GameObject* object = &root->Object();
        auto* group = object->AddComponent<Runtime::FadingGroup>();
        auto* background = object->AddComponent<Runtime::Image>(v.badgeSprite);
        background->SetColor(Color{0, 0, 0, 0.55f});
        auto* button = object->AddComponent<Runtime::Button>();
        UiRect* icon = Rect(s, "Icon", object, {0, 0.5f}, {0.5f, 0.5f}, {84, 84}, {60, 10});
        auto* iconImage = icon->Object().AddComponent<Runtime::Image>(v.iconSprite);
        iconImage->SetColor(v.coinColor);
        iconImage->SetRaycastTarget(false);
        Runtime::Text* value = Label(s, "Value", object, {280, 70}, {50, 12}, "", 52, v.defaultColor);
        value->SetAlignment(Runtime::TextAlign::MiddleLeft);
        Runtime::Text* min = Label(s, "MinCashout", object, {360, 36}, {20, -40}, "", 26, v.defaultColor);
        UiRect* moreInfo = Rect(s, "MoreInfo", object, {0, 0.5f}, {0.5f, 0.5f}, {70, 70}, {-50, 10});
        moreInfo->Object().AddComponent<Runtime::Image>()->SetColor(Color::FromHex(0x1565C0u, false));
        moreInfo->Object().AddComponent<Runtime::Button>();
        moreInfo->Object().AddComponent<UI::Button_ShowInfo>();
        Label(s, "I", &moreInfo->Object(), {70, 70}, {0, 0}, "<b>i</b>", 44);
        UiRect* reminder = Rect(s, "Reminder", object, {0.5f, 0}, {1, 1}, {620, 150}, {200, -20});
        reminder->Object().AddComponent<Runtime::Image>()->SetColor(Color::FromHex(0x37474Fu, false));
        Runtime::Text* title = Label(s, "Title", &reminder->Object(), {580, 60}, {0, 30}, "", 40);
        Runtime::Text* subtitle = Label(s, "Subtitle", &reminder->Object(), {580, 50}, {0, -30}, "", 30);
        auto* player = reminder->Object().AddComponent<Runtime::AnimationPlayer>();
        player->AddClip("show", [](GameObject& target) {
            auto sequence = Runtime::Tweens::NewSequence(target);
            target.transform.localScale = {0.2f, 0.2f, 1};
            sequence->Append(Runtime::Tweens::Scale(target.transform, 1.0f, 0.25f));
            sequence->AppendInterval(2.5f);
            sequence->Append(Runtime::Tweens::Scale(target.transform, 0.0f, 0.2f));
            return sequence;
        });

        UI::WalletDisplay::Parts p;
        p.iconRectTransform = icon;
        p.canvasGroup = group;
        p.valueText = value;
        p.button = button;
        p.minWithdrawText = min;
        p.reminderObject = &reminder->Object();
        p.reminderTitle = title;
        p.reminderSubtitle = subtitle;
        p.immediateShowDelay = v.immediateShowDelay;
        p.moreInfoButton = &moreInfo->Object();
        p.defaultColor = v.defaultColor;
        p.alternateColor = v.alternateColor;
        p.textsToColor = {value, min};
        p.imagesToColor = {};  // the icon keeps its coin colour
        p.colorLerpTime = v.colorLerpTime;
        p.loactionsToUseAlternateColor = v.alternateColorLocations;
        object->AddComponent<UI::WalletDisplay>(p);
        // Coins fly over the badge.
        if (parent)
            if (GameObject* spawner = parent->FindChild("JuiceSpawner")) spawner->SetAsLastSibling();
        return object;
    });

    GameObject* controllerObject = scene.CreateObject("TorvanWalletController");
    TorvanWalletController::Options options;
    options.juiceSpawner = parts.spawner;
    options.juiceSprite = values.coinSprite;
    options.parent = canvas;
    options.walletDisplayTemplate = badge;
    options.defaultWalletLink = values.defaultWalletLink;
    // The welcome screen is reached through the template path: it has no proxy.
    options.welcomeScreenTemplate =
        Runtime::Template<>([welcome](Runtime::Scene&, GameObject*) { return welcome; });
    parts.controller = controllerObject->AddComponent<TorvanWalletController>(options);
    parts.screensWrapper =
        scene.CreateObject("TorvanScreensWrapper")->AddComponent<Screens::TorvanScreensWrapper>();
    if (withOverride) parts.override_ = scene.CreateObject("WalletOverride")->AddComponent<WalletOverride>();
    // The spawner is drawn last so coins fly over the badge.
    spawnerObject->SetAsLastSibling();
    return parts;
}

}  // namespace Torvan::Wallet
