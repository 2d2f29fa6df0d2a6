#include "app/GameScene.h"

#include <nlohmann/json.hpp>

#include "ads/AdsScene.h"
#include "ads/SetPanelByBannerAd.h"
#include "app/ScreenLayout.h"
#include "framework/Debug.h"
#include "framework/DeepLinkProcessor.h"
#include "framework/FrameworkStartup.h"
#include "framework/TorvanLoading.h"
#include "game/levels/GameControls.h"
#include "game/levels/LevelService.h"
#include "game/levels/MatchRecorder.h"
#include "game/levels/RewardController.h"
#include "messaging/MessagingScene.h"
#include "nft/NFTScene.h"
#include "runtime/Resources.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "runtime/World.h"
#include "screens/ScreenController.h"
#include "screens/TorvanSplashScreen.h"
#include "wallet/NotificationScene.h"
#include "wallet/ReferralScene.h"
#include "wallet/WalletScene.h"

namespace App {

namespace {

nlohmann::json ReadDocument(const std::string& path) {
    Common::Result<nlohmann::json> document = Runtime::Resources::ReadSceneFile(path);
    if (document) return std::move(*document);
    Torvan::Debug::Log("[App] The scene file cannot be read (" + document.Error() + "); using the built-in values",
                       Torvan::LogLevel::Error);
    return nlohmann::json::object();
}

}  // namespace

SceneLayout ReadSceneLayout(const std::string& appSectionJson) {
    SceneLayout layout;
    auto doc = nlohmann::json::parse(appSectionJson, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return layout;
    auto it = doc.find("scene");
    if (it == doc.end() || !it->is_object()) return layout;
    const nlohmann::json& s = *it;
    Runtime::ReadValueOrWarn(s, "background", layout.background, "[App] scene");
    if (std::vector<float> p;
        Runtime::ReadValue(s, "cameraPosition", p) == Runtime::ValueRead::Read && p.size() == 3)
        layout.cameraPosition = {p[0], p[1], p[2]};
    return layout;
}

GameScene::GameScene(Runtime::Scene& scene, const std::string& appSectionJson, const std::string& sceneFile,
                     const GameOptions& options) {
    using namespace Chess::Game;
    const SceneLayout layout = ReadSceneLayout(appSectionJson);
    const nlohmann::json doc = ReadDocument(sceneFile);
    const MatchSettings match = ReadMatchSettings(doc, CHESSPUZZLE_ASSETS_DIR);
    const auto screensSection = doc.find("screens");
    const ScreenValues values = ReadScreenValues(screensSection != doc.end() && screensSection->is_object()
                                                     ? *screensSection
                                                     : nlohmann::json::object());

    // The camera: the play size of the level flow frames the board with a margin.
    Runtime::GameObject* cameraObject = scene.CreateObject("Main Camera");
    _camera = cameraObject->AddComponent<Runtime::Camera>();
    _camera->SetOrthographicSize(match.cameraSize);
    _camera->SetBackground(layout.background);
    cameraObject->transform.localPosition = layout.cameraPosition;

    // One screen canvas for every screen and popup; the board is in the world beneath it.
    _canvas = scene.CreateObject("Canvas");
    _canvas->AddComponent<Runtime::UiRect>();
    _canvas->AddComponent<Runtime::Canvas>();

    // Every screen is laid out for a portrait canvas: they stand in one column, which is the
    // whole canvas on a portrait screen and the right half's middle on a wide one.
    Runtime::GameObject* column = scene.CreateObject("Column", _canvas);
    column->AddComponent<Runtime::UiRect>()->Stretch();

    // The cloud client first: the controllers below send through it.
    Torvan::AddCloudClient(scene);

    _screens = CreateLevelScreens(scene, column, values);
    _match = CreateMatch(scene, match, nullptr, _canvas);

    _screenController = scene.CreateObject("ScreenController")
                            ->AddComponent<Torvan::Screens::ScreenController>(_screens.startingScreens);
    scene.CreateObject("LevelService")->AddComponent<LevelService>();
    auto* controls = scene.CreateObject("GameControls")->AddComponent<GameControls>();
    controls->SetBoardUI(_match.boardUI);
    scene.CreateObject("MatchRecorder")->AddComponent<MatchRecorder>();
    RewardController::Options reward;
    reward.rewardSource = _screens.rewardSource;
    scene.CreateObject("RewardController")->AddComponent<RewardController>(reward);

    // The earnings wallet: its controller credits the wins the reward controller asks for, and
    // its badge and screens go over the level screens.
    // The NFT link puts its status badge beside the wallet display, and its screens (and the
    // withdraw screen's NFT views) with the wallet's.
    Torvan::Wallet::WalletSceneValues walletValues = Torvan::Wallet::WalletSceneValues::FromScene(doc);
    const Torvan::Wallet::NFT::NFTSceneValues nftValues = Torvan::Wallet::NFT::NFTSceneValues::FromScene(doc);
    Torvan::Wallet::NFT::AddStatusBadge(walletValues, nftValues);
    Torvan::Wallet::WalletSceneParts wallet = Torvan::Wallet::AddWallet(scene, column, walletValues);
    Torvan::Wallet::NFT::AddNFT(scene, column, nftValues, wallet.withdrawScreen);
    // Referral rewards, then the deep-link processor: it reads the launch link when it is made,
    // so the controller that redeems the link's code must be listening already.
    Torvan::Wallet::AddReferrals(scene, column, Torvan::Wallet::ReferralSceneValues::FromScene(doc));
    scene.CreateObject("DeepLinkProcessor")->AddComponent<Torvan::DeepLinkProcessor>();
    // Jackpot wins of other players, as toasts over the screens.
    // The lobby's band under the header is free; the board screens' holds the level and the moves.
    Torvan::Wallet::Notifications::AddJackpotToasts(scene, column, {"LobbyScreen"});
    // Server-driven message popups, over every screen when they show.
    Torvan::Messaging::AddMessaging(scene, column, Torvan::Messaging::MessagingSceneValues::FromScene(doc));

    // Ads and the consent question, when the run has them; the consent switch goes on the
    // settings screen, and the level screens (with the board, which follows them) make way for
    // the banner at the bottom whenever it shows.
    if (options.ads) {
        Torvan::AdsSceneValues ads = Torvan::AdsSceneValues::FromScene(doc);
        ads.testNetwork.draw = options.drawAds;
        Torvan::AdsObjects objects = Torvan::AddAds(scene, _canvas, ads);
        if (_screens.settings)
            Torvan::AddConsentSwitch(scene, &_screens.settings->Object(), {0, -590}, objects.consent, ads);
        _screens.root->AddComponent<Torvan::SetPanelByBannerAd>(true);
    }

    // The maker's splash plays over everything while the pipeline loads behind it; the scene is
    // built already, so its load is done as soon as the splash allows it.
    Torvan::TorvanSplashScreen* splash = Torvan::CreateSplash(
        scene, [](const std::string&) { return std::make_shared<Torvan::BuiltSceneLoad>([] {}); });
    _splash = Runtime::Ref<Runtime::GameObject>(&splash->Object());

    // The window's shape decides where the board and the column go (after the frame's tweens).
    ScreenLayout::Parts fit;
    fit.canvas = _canvas->GetComponent<Runtime::Canvas>();
    fit.column = column->GetComponent<Runtime::UiRect>();
    fit.fullWindow = {splash->GetComponent<Runtime::Canvas>()};
    fit.camera = _camera;
    fit.board = &_match.boardUI->Object();
    fit.boardPanel = _screens.root->GetComponent<Runtime::UiRect>();
    fit.cameraPosition = layout.cameraPosition;
    fit.boardScale = match.boardScale;
    fit.restCameraSize = match.cameraSize;
    _layout = scene.CreateObject("ScreenLayout")->AddComponent<ScreenLayout>(fit);

    // Last: the pipeline collects the controllers that exist now and starts.
    Runtime::GameObject* canvas = _canvas;
    Runtime::Template<> mustUpdate(
        Runtime::Template<>::Factory([canvas, values](Runtime::Scene& s, Runtime::GameObject*) {
            return CreateMustUpdatePopup(s, canvas, values);
        }));
    Runtime::Template<> offline(
        Runtime::Template<>::Factory([canvas, values](Runtime::Scene& s, Runtime::GameObject*) {
            return CreateOfflinePopup(s, canvas, values);
        }));
    _loading = Torvan::AddLoadingPipeline(scene, mustUpdate, offline);
}

}  // namespace App
