#pragma once
#include <optional>

#include "game/levels/screens/ScreenDeclarations.h"
#include "game/match/GameResult.h"
#include "screens/GameScreen.h"

namespace Runtime {
class UiRect;
}  // namespace Runtime

namespace Chess::Game {

class LevelDisplay;
class LoseWarning;
class MoveCountDisplay;
// The board screen. When it first starts it begins the current level: this is how the first
// level of a process begins.
class GameplayScreen : public GameScreen {
public:
    // Back leaves the board for the lobby, as the home button does.
    bool HandleBack() override;

protected:
    void Awake() override;
    void Start() override;
    // A lost level whose banner was left (home, Back) shows it again once the board is the
    // current screen: the board is never lost without saying so and offering undo.
    void Update() override;

private:
    std::optional<GameResult> _lost;
};

// The board screen's parts that other screens and the level flow use.
struct GameplayScreenParts {
    GameplayScreen* screen = nullptr;
    LevelDisplay* levelDisplay = nullptr;
    MoveCountDisplay* moveCount = nullptr;
    LoseWarning* loseWarning = nullptr;
    Runtime::GameObject* levelsButton = nullptr;
    Runtime::GameObject* restartButton = nullptr;
    Runtime::GameObject* undoButton = nullptr;
    // Over the board: where the coins of a won level start.
    Runtime::UiRect* rewardSource = nullptr;
};
// Builds the board screen under `parent`, inactive until shown.
GameplayScreenParts BuildGameplayScreen(const Torvan::Screens::Kit::Builder& b, Runtime::GameObject* parent,
                                        const ScreenValues& values);

}  // namespace Chess::Game
