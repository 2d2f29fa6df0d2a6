#pragma once
// The whole game headless, driven as a person plays it: the real scene on a manual clock, the
// pointer on the board and the buttons, frames stepped one by one. A test derives from it to
// put a backend behind the game (embedded, or behind a faulting proxy), then calls StartGame.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/AppSetup.h"
#include "app/GameScene.h"
#include "app/drivers/Pointer.h"
#include "app/drivers/Scenario.h"
#include "chess/rules/FenUtility.h"
#include "framework/TorvanLoading.h"
#include "framework/support/FrameworkReset.h"
#include "game/levels/LevelTestSupport.h"
#include "game/match/BoardUI.h"
#include "game/match/GameManager.h"
#include "platform/QtTestApp.h"
#include "platform/qt/GameHost.h"
#include "runtime/Input.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "runtime/World.h"
#include "screens/Screens.h"
#include "wallet/TorvanWalletController.h"

namespace TestSupport {

class HeadlessGame {
public:
    HeadlessGame() : _scene((TestApp(), _clock.AsClock())) {}
    virtual ~HeadlessGame() { StopGame(); }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // Builds the game's scene and its host; call once the backend for it is set up. Every
    // frame is painted at `width` x `height` (the canvas scales to it: small is cheap).
    void StartGame(int width = 540, int height = 960) {
        _scene.MakeCurrent();
        _game = std::make_unique<App::GameScene>(_scene, App::SceneValues("app"));
        PlatformQt::GameHost::Options options;
        options.beforeTick = [this] { _clock.Advance(1.0 / 60.0); };
        options.width = width;
        options.height = height;
        _host = std::make_unique<PlatformQt::GameHost>(_scene, _renderer, options);
    }
    // Ends the game before whatever serves it goes away.
    void StopGame() {
        _host.reset();
        _game.reset();
    }

    App::GameScene& Scene() { return *_game; }
    PlatformQt::GameHost& Host() { return *_host; }
    Runtime::Scene& RuntimeScene() { return _scene; }
    Chess::Game::GameManager& Manager() { return *_game->Match().gameManager; }
    const Chess::Game::LevelScreenObjects& UI() { return _game->Screens(); }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) _host->RunHeadless(1);
    }
    // Frames until `done` holds, bounded in wall time: the backend and the engine run in real
    // time beside the stepped frames, and slowly under the sanitizers.
    bool WaitFor(const std::function<bool()>& done, double seconds = 30) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frames(1);
        }
        return true;
    }

    void Pointer(Runtime::Vec2 at, bool pressed) {
        _scene.GetInput().SetPointer(at, pressed, false);
        Frames(1);
    }
    void TapAt(Runtime::Vec2 at) {
        Pointer(at, true);
        Pointer(at, false);
    }
    void TapObject(Runtime::GameObject* object) {
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->ActiveInHierarchy()) << object->Name();
        TapAt(object->GetComponent<Runtime::UiRect>()->ScreenBounds().Center());
    }
    Runtime::Vec2 Square(const std::string& name) {
        return App::ScreenOfSquare(*_game, App::Scenarios::ParseSquare(name));
    }
    void Drag(const std::string& from, const std::string& to) {
        Pointer(Square(from), true);
        Pointer((Square(from) + Square(to)) * 0.5f, true);
        Pointer(Square(to), true);
        Pointer(Square(to), false);
    }
    void Taps(const std::string& from, const std::string& to) {
        TapAt(Square(from));
        TapAt(Square(to));
    }

    std::string Fen() { return Chess::FenUtility::CurrentFen(Manager().GetBoard()); }
    std::string TextOf(Runtime::GameObject* root, const std::string& path) {
        Runtime::GameObject* object = root ? root->FindChild(path) : nullptr;
        auto* text = object ? object->GetComponent<Runtime::Text>() : nullptr;
        return text ? text->GetText() : "(none)";
    }
    bool InLobby() { return Torvan::Screens::Screens::Current() == UI().lobby && !_game->Splash(); }
    Runtime::GameObject* NextLevelButton() {
        return UI().nextLevelPopup->Object().FindChild("Card/Next Level Group/Next Level Button");
    }

    // The wallet's first-login welcome over the lobby.
    Runtime::GameObject* Welcome() { return _game->CanvasObject()->FindChild("WalletWelcome"); }

    // From the lobby to the first level's board, with the pieces landed. A first start greets
    // the player with the wallet's welcome, which is continued first (noted in `welcomed`).
    void OpenBoard() {
        ASSERT_TRUE(WaitFor([&] { return InLobby(); }))
            << "no lobby: " << Torvan::TorvanLoading::CurrentStatus;
        Runtime::GameObject* welcome = Welcome();
        welcomed = welcome && welcome->ActiveInHierarchy();
        if (welcomed) {
            TapObject(welcome->FindChild("Continue"));
            ASSERT_TRUE(WaitFor([&] { return !welcome->ActiveInHierarchy(); }, 5));
        }
        TapObject(UI().lobby->Object().FindChild("Play Button"));
        ASSERT_TRUE(WaitFor([&] { return Torvan::Screens::Screens::Current() == UI().gameplay; }, 10));
        WaitForLevelStart();
    }
    void WaitForLevelStart() {
        ASSERT_TRUE(WaitFor([&] {
            return Manager().CurrentResult() == Chess::Game::GameResult::Playing &&
                   Manager().GetBoard().WhiteToMove && Manager().MoveCount() == 0;
        }));
        Frames(75);  // the pieces drop in for up to 1.1 s
    }
    bool WaitForWhite() {
        return WaitFor([&] {
            return Manager().GetBoard().WhiteToMove ||
                   Manager().CurrentResult() != Chess::Game::GameResult::Playing;
        });
    }

    // Whether the last OpenBoard met the welcome.
    bool welcomed = false;

private:
    Runtime::ManualClock _clock;
    Runtime::Scene _scene;
    PlatformQt::Renderer _renderer{QString(CHESSPUZZLE_ASSETS_DIR) + "/sprites"};
    std::unique_ptr<App::GameScene> _game;
    std::unique_ptr<PlatformQt::GameHost> _host;
};

}  // namespace TestSupport
