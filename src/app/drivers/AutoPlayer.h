#pragma once
// A solver that plays white through a number of levels as a person would: it presses the
// lobby's Play button, finds the mate within the level's move limit with the engine's search,
// plays each move through the pointer (a drag for some moves, two taps for others, the popup's
// button for a promotion), and presses "Next Level" after a win or the retry button after a loss.
// It prints one line per level and a summary at the end.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/drivers/Pointer.h"
#include "chess/rules/Move.h"
#include "game/match/GameResult.h"
#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Chess::Game {
class BoardUI;
class GameManager;
class PiecePromotionPopup;
}  // namespace Chess::Game

namespace App {

class GameScene;

class AutoPlayer : public Runtime::Component {
public:
    struct LevelOutcome {
        int level = 0;
        bool won = false;
        Chess::Game::GameResult result = Chess::Game::GameResult::NotStarted;
        int movesUsed = 0;
        int moveLimit = 0;
    };

    // `levels`: how many level attempts to play; `print` receives each output line. A level
    // that is lost is retried once; a second loss ends the run.
    AutoPlayer(GameScene& game, int levels, std::function<void(const std::string&)> print);

    bool Finished() const { return _finished; }
    const std::vector<LevelOutcome>& Outcomes() const { return _outcomes; }
    int Wins() const;
    // The line of one level ("level 3: won in 2/2 moves") and the summary.
    static std::string Line(const LevelOutcome& outcome);
    std::string Summary() const;

    // Frames spent waiting for something that did not happen end the run after this long.
    static constexpr int kStuckFrames = 60 * 60;
    // The deepest search the solver makes: a mate in five, beyond every level of the pack.
    static constexpr int kMaxSearchPlies = 10;
    // The longest the solver thinks about one move (wall time).
    static constexpr int kSearchBudgetMillis = 3000;

protected:
    void Update() override;

private:
    enum class Phase { WaitLobby, WaitBoard, Think, Input, WaitPromotion, WaitResult, WaitNext, Done };

    void Finish();
    void ChooseMove();
    void QueueMove(Chess::Move move);
    bool PressUi(Runtime::GameObject* object);
    void RecordOutcome(Chess::Game::GameResult result);
    Chess::Game::GameManager* Manager() const;

    GameScene& _game;
    int _levels;
    std::function<void(const std::string&)> _print;
    Phase _phase = Phase::WaitLobby;
    PointerScript _pointer;
    std::vector<LevelOutcome> _outcomes;
    int _movesPlayed = 0;
    int _pendingPromotionFlag = 0;
    int _waitFrames = 0;
    int _stuckFrames = 0;
    bool _retrying = false;
    bool _finished = false;
};

}  // namespace App
