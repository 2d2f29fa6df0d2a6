#pragma once
// The game's scene: the main camera framing the board in the portrait view, the board with the
// game manager and the promotion popup, the level flow controllers, the screens on one canvas
// (loading, lobby, board screen, level list, popups), the maker's splash over everything, and the
// start-up pipeline, which runs at once. Every value comes from assets/scene.json.
#include <string>

// The level screens' header uses the UI types whole.
#include "game/levels/screens/LevelScreensFactory.h"
#include "game/match/MatchSetup.h"
#include "runtime/Math.h"
#include "runtime/Object.h"
#include "runtime/Ui.h"

namespace Runtime {
class Camera;
class GameObject;
class Scene;
}  // namespace Runtime

namespace Torvan {
class TorvanLoading;
namespace Screens {
class ScreenController;
}
}  // namespace Torvan

namespace App {

class ScreenLayout;

// The "scene" values of the app's section.
struct SceneLayout {
    Runtime::Color background = Runtime::Color::FromHex(0x17212b);
    // World position of the camera: the board stands at the origin, in the middle of the room
    // between the band under the header and the board screen's bottom bar.
    Runtime::Vec3 cameraPosition{0, 0.46f, -10};
};

// Reads the "scene" object of the app's section (JSON text of the whole section); missing
// or unreadable values keep the defaults.
SceneLayout ReadSceneLayout(const std::string& appSectionJson);

// What a run of the game includes beyond the levels and the wallet.
struct GameOptions {
    bool ads = false;     // the ads and the consent question
    bool drawAds = true;  // the desktop test ads drawn (else only logged)
};

class GameScene {
public:
    // Builds the scene. The deployment values must be configured before (the pipeline reads
    // them). `sceneFile`: the scene document to read the match and screen values from.
    GameScene(Runtime::Scene& scene, const std::string& appSectionJson,
              const std::string& sceneFile = std::string(CHESSPUZZLE_ASSETS_DIR) + "/scene.json",
              const GameOptions& options = {});

    Runtime::Camera* Camera() const { return _camera; }
    Runtime::GameObject* CanvasObject() const { return _canvas; }
    const Chess::Game::MatchObjects& Match() const { return _match; }
    const Chess::Game::LevelScreenObjects& Screens() const { return _screens; }
    Torvan::TorvanLoading* Loading() const { return _loading; }
    // Where the board and the screens go for the window's shape.
    ScreenLayout* Layout() const { return _layout; }
    // The splash while it shows; null once it has faded out and gone.
    Runtime::GameObject* Splash() const { return _splash.Get(); }

private:
    Runtime::Camera* _camera = nullptr;
    Runtime::GameObject* _canvas = nullptr;
    Runtime::Ref<Runtime::GameObject> _splash;
    Chess::Game::MatchObjects _match;
    Chess::Game::LevelScreenObjects _screens;
    Torvan::Screens::ScreenController* _screenController = nullptr;
    Torvan::TorvanLoading* _loading = nullptr;
    ScreenLayout* _layout = nullptr;
};

}  // namespace App
