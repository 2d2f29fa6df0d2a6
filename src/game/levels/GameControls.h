#pragma once
// Turns a match into a level of the game: drops the pieces in when a level starts, zooms the
// camera out and opens the win or lose popup when the result is decided, asks for the reward
// of a win, and provides the undo and restart commands of BoardControls. A package
// controller; main thread only.
#include <cstdint>
#include <random>

#include "framework/TorvanPackageController.h"
#include "game/match/GameResult.h"
#include "game/match/Level.h"
#include "runtime/Hub.h"
#include "runtime/Object.h"
#include "runtime/Tween.h"

namespace Runtime {
class Camera;
}

namespace Chess::Game {

class BoardUI;

class GameControls : public Torvan::TorvanPackageController {
public:
    // The main camera's orthographic size during play and while a win or lose popup is open.
    static constexpr float PlaySize = 10;
    static constexpr float PopupSize = 11;

    explicit GameControls(Torvan::InitializationTime time = Torvan::InitializationTime::DuringLoad);

    // The board view; found in the scene when not set.
    void SetBoardUI(BoardUI* view);
    // Seeds the random drop-in delays (tests make them repeatable).
    void SeedRandom(uint32_t seed) { _random.seed(seed); }

    bool Zoomed() const { return _zoomed; }

    // The providers of BoardControls.Undo and BoardControls.Restart.
    void Undo();
    void Restart();

protected:
    void Init() override;

private:
    void OnLevelStart(const Level& level);
    // Before the first level starts, the board shows the one Play will start, not an empty
    // board (a wide window shows the board beside the lobby).
    void PreviewCurrentLevel();
    void OnStateChange(GameResult result);
    void OnLevelWon();
    void OnLose(GameResult result);
    void Zoom(float size, float seconds, Runtime::Ease ease, bool zoomed);
    Runtime::Camera* MainCamera() const;
    BoardUI* View();

    Runtime::Ref<BoardUI> _boardUI;
    bool _zoomed = false;
    bool _levelStarted = false;
    std::minstd_rand _random{std::random_device{}()};
    // Closes the lose popup at the next result change.
    Runtime::Connection _loseHider;
};

}  // namespace Chess::Game
