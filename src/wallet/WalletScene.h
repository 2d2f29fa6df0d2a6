#pragma once
// Builds the wallet's part of the scene: the coin spawner, the balance badge template, the
// welcome, info and withdraw screens, with their screen proxies, under a
// canvas object, and the wallet controller and override set up to use them. Values come from
// the "wallet" section of the scene file (see assets/scene.json).
#include <functional>

#include <nlohmann/json.hpp>

#include "screens/UiKit.h"
#include "wallet/Juice.h"
#include "wallet/TorvanWalletController.h"
#include "wallet/screens/TorvanScreen.h"
#include "wallet/screens/WithdrawScreen.h"

namespace Runtime {
class Scene;
class GameObject;
class ParticleBurst;
}  // namespace Runtime

namespace Torvan::Wallet {

struct WalletSceneValues {
    std::string coinSprite = "coin";
    Runtime::Color coinColor = Runtime::Color::FromHex(0xFFC107u, false);
    std::string iconSprite = "coin";
    std::string badgeSprite = "panel";
    Runtime::Color defaultColor = Runtime::Color::White();
    Runtime::Color alternateColor = Runtime::Color::FromHex(0xFFD54Fu, false);
    std::vector<std::string> alternateColorLocations;
    float colorLerpTime = 0.5f;
    float immediateShowDelay = 0.5f;
    float delayBetweenSpawns = 0.15f;
    float moveTime = 0.7f;
    int maxSpawns = 50;
    std::string defaultWalletLink = "https://zebedee.io/wallet";
    std::string welcomeTitle = "Earn while you play";
    std::string welcomeBody = "Every puzzle you solve adds to your wallet.";
    std::string infoTitle = "How the wallet works";
    std::string infoBody = "Solve a puzzle to earn. Your balance is kept on our server.";
    // The withdraw screen's texts ("withdraw" inside the section).
    WithdrawScreen::Texts withdraw;
    // The product's home page, opened by links of wallet texts that go nowhere else.
    std::string homePage = "https://play.google.com/store/apps/developer?id=Torvan";
    // The withdraw particle effect: its sprite, colour and how long one play lasts.
    std::string withdrawParticleSprite = "coin";
    float withdrawParticleDuration = 1.6f;
    // The emulator check's verdict: "" the platform's detection, "emulated" or "device".
    std::string emulatorVerdict;
    // Adds to the balance badge when it is made (the NFT link puts its status badge beside it).
    std::function<void(Runtime::Scene&, Runtime::GameObject* display)> decorateDisplay;
    // The look of the wallet's sheets and badge.
    Torvan::Screens::Kit::Theme theme = Torvan::Screens::Kit::Theme::Shipped();

    // Reads the "wallet" section of the scene values (missing keys keep the defaults).
    static WalletSceneValues FromScene(const nlohmann::json& sceneValues);
};

struct WalletSceneParts {
    TorvanWalletController* controller = nullptr;
    WalletOverride* override_ = nullptr;
    Screens::TorvanScreensWrapper* screensWrapper = nullptr;
    UI::Juice::JuiceSpawner* spawner = nullptr;
    WithdrawScreen* withdrawScreen = nullptr;
    Runtime::ParticleBurst* withdrawParticles = nullptr;
};

// `canvas`: the screen-space canvas object the wallet's UI goes under.
WalletSceneParts AddWallet(Runtime::Scene& scene, Runtime::GameObject* canvas,
                           const WalletSceneValues& values, bool withOverride = true);

}  // namespace Torvan::Wallet
