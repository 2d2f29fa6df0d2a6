/*
 * Plays levels by itself, pressing the screens and the board through queued pointer states, and
 * reports each outcome and a summary through the print callback. Update is a state machine: a
 * frame first serves queued pointer states, then pauses, then the stuck count, and only then the
 * current phase. Think picks a move with the mate prover or a time-limited search, Input and
 * WaitPromotion see it entered, and WaitResult goes back to Think while the match lasts. After the
 * match the outcome is recorded, and WaitNext moves on, retries or finishes.
 */
#include "app/drivers/AutoPlayer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/GameScene.h"
#include "chess/ai/AISettings.h"
#include "chess/ai/MateProver.h"
#include "chess/ai/Search.h"
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/Notation.h"
#include "game/levels/Levels.h"
#include "game/levels/screens/LevelScreens.h"
#include "game/match/BoardUI.h"
#include "game/match/GameManager.h"
#include "game/match/PiecePromotionPopup.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "runtime/World.h"
#include "screens/Screens.h"

namespace App {

namespace {

using Chess::Game::GameResult;
using Torvan::Screens::Screens;

bool Showing(const Runtime::GameObject* object) {
    return object && object->ActiveInHierarchy();
}

// The order of the tests matters: Object() is reached only for a component that is neither null
// nor destroyed.
bool Showing(const Runtime::Component* component) {
    return component && !component->IsDestroyed() && component->Object().ActiveInHierarchy();
}

}  // namespace

// A level count of zero or less is taken as 1, so a run makes at least one attempt.
AutoPlayer::AutoPlayer(GameScene& game, int levels, std::function<void(const std::string&)> print)
    : _game(game), _levels(levels > 0 ? levels : 1), _print(std::move(print)) {}

int AutoPlayer::Wins() const {
    int wins = 0;
    for (const auto& outcome : _outcomes) wins += outcome.won ? 1 : 0;
    return wins;
}

std::string AutoPlayer::Line(const LevelOutcome& o) {
    std::ostringstream line;
    line << "level " << o.level << ": " << (o.won ? "won" : "lost") << " ("
         << Chess::Game::ResultName(o.result) << ") in " << o.movesUsed << "/" << o.moveLimit << " moves";
    return line.str();
}

// Each attempt counts as a level played: one level lost, retried and won gives 2 played, 1 won, 1
// lost.
std::string AutoPlayer::Summary() const {
    std::ostringstream line;
    int moves = 0;
    for (const auto& o : _outcomes) moves += o.movesUsed;
    line << "autoplay: " << _outcomes.size() << " levels played, " << Wins() << " won, "
         << (_outcomes.size() - static_cast<size_t>(Wins())) << " lost, " << moves << " moves";
    return line.str();
}

Chess::Game::GameManager* AutoPlayer::Manager() const {
    return _game.Match().gameManager;
}

// True means only that a tap on the middle of the object was queued; the UI receives it during
// later Update calls. Callers change phase on true, and the new phase does not run until the queue
// has been fed.
bool AutoPlayer::PressUi(Runtime::GameObject* object) {
    if (!Showing(object)) return false;
    auto* rect = object->GetComponent<Runtime::UiRect>();
    if (!rect) return false;
    _pointer.Tap(rect->ScreenBounds().Center());
    return true;
}

void AutoPlayer::QueueMove(Chess::Move move) {
    const Runtime::Vec2 from = ScreenOfSquare(_game, move.StartSquare());
    const Runtime::Vec2 to = ScreenOfSquare(_game, move.TargetSquare());
    // The count starts at 0 on each level and Input raises it, so the first, third and fifth moves
    // are dragged and those between are tapped.
    if (_movesPlayed % 2 == 0) {
        // A drag: press on the piece, move there with the button held, release.
        _pointer.Drag(from, to);
    } else {
        // Two taps: select the piece, then its target.
        _pointer.Tap(from);
        _pointer.Tap(to);
    }
    // Kept until the pointer has finished, when Input reads it to decide whether the popup must be
    // answered; 0 means no promotion.
    _pendingPromotionFlag = move.IsPromotion() ? move.MoveFlag() : 0;
}

void AutoPlayer::ChooseMove() {
    Chess::Game::GameManager* manager = Manager();
    const int movesLeft = manager->MoveLimit() - manager->MoveCount();
    // The prover and the search work on their own board, rebuilt from the FEN, so trying moves
    // leaves the match's board alone.
    Chess::Board board;
    board.LoadPosition(Chess::FenUtility::CurrentFen(manager->GetBoard()));
    // The exhaustive mate prover finds a forced mate within the moves left in milliseconds,
    // where a deep alpha-beta search of a busy middle game can run out of its budget.
    if (movesLeft > 0 && movesLeft <= Levels::MateProver::maxMoves) {
        Levels::MateProver prover(18);
        std::vector<Chess::Move> keys = prover.KeyMoves(board, movesLeft);
        // When the prover gives no key move, the choice falls to the search below.
        if (!keys.empty()) {
            QueueMove(keys.front());
            _phase = Phase::Input;
            return;
        }
    }
    Chess::AISettings settings;
    // Plies to the mate and one more, where the mated side's lack of moves is seen.
    settings.depth = std::min(2 * (movesLeft > 0 ? movesLeft : 1), kMaxSearchPlies);
    settings.useIterativeDeepening = true;
    settings.useTranspositionTable = true;
    settings.useFixedDepthSearch = true;
    // The promotion popup offers a queen and a knight.
    settings.promotionsToSearch = Chess::MoveGenerator::PromotionMode::QueenAndKnight;
    Chess::Search search(board, settings);
    // A position with no mate in reach could keep a deep search busy for long: a watchdog ends
    // it after the budget, and the best move found so far is played.
    std::mutex mutex;
    std::condition_variable wake;
    bool searched = false;
    // The predicate is tested before waiting, so a search that ends before this thread gets going
    // is noticed and no wake-up is lost. EndSearch is called from this thread while StartSearch is
    // still running on the other.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, std::chrono::milliseconds(kSearchBudgetMillis), [&] { return searched; }))
            search.EndSearch();
    });
    search.StartSearch();
    {
        // The flag is set under the mutex the watchdog waits with; otherwise the change could fall
        // between its test and its sleep, and it would sleep out the whole budget.
        std::lock_guard lock(mutex);
        searched = true;
    }
    wake.notify_one();
    // The watchdog refers to local variables, search among them, so it must have ended before they
    // go out of scope. Joining also means EndSearch can no longer be called once the move is read.
    watchdog.join();
    Chess::Move move = search.BestMoveOrFallback();
    if (move.IsInvalid()) {
        _print("autoplay: no legal move for white");
        Finish();
        return;
    }
    QueueMove(move);
    _phase = Phase::Input;
}

void AutoPlayer::RecordOutcome(GameResult result) {
    Chess::Game::GameManager* manager = Manager();
    LevelOutcome outcome;
    auto level = Chess::Game::Levels::GetCurrentLevel.IsAssigned()
                     ? Chess::Game::Levels::GetCurrentLevel.Ask()
                     : std::nullopt;
    // Index 0 stands for a level that could not be asked for, because no provider is assigned or
    // it gave none.
    outcome.level = level ? level->Index : 0;
    outcome.result = result;
    // The player has white, so only a mated black is a win; every other result counts as lost.
    outcome.won = result == GameResult::BlackIsMated;
    outcome.movesUsed = manager->MoveCount();
    outcome.moveLimit = manager->MoveLimit();
    _outcomes.push_back(outcome);
    _print(Line(outcome));
}

// Dropping the queued pointer states and setting _finished makes each later Update return at once,
// so the summary is printed once per run.
void AutoPlayer::Finish() {
    _phase = Phase::Done;
    _finished = true;
    _pointer.Clear();
    _print(Summary());
}

void AutoPlayer::Update() {
    if (_finished) return;
    Runtime::Input& input = GetScene().GetInput();
    // The queued pointer states go out one per frame, as a person's hand would.
    if (_pointer.FeedNext(input)) return;
    if (_waitFrames > 0) {
        --_waitFrames;
        return;
    }
    // Frames that feed the pointer or sit out a pause return earlier and are not counted. Phases
    // set the count back to 0 when they make progress, so it measures waiting without result.
    if (++_stuckFrames > kStuckFrames) {
        // The phase's numeric value picks the name, so the order here must follow the Phase
        // enumeration.
        static const char* kPhaseNames[] = {
            "the lobby",           "the board",  "a move",         "the pointer",
            "the promotion popup", "the result", "the next level", "the end"};
        _print(std::string("autoplay: stuck waiting for ") + kPhaseNames[static_cast<int>(_phase)] +
               " (nothing happened for a minute of frames)");
        Finish();
        return;
    }
    // A first start with ads asks about them over whatever shows then: no personal data.
    if (Runtime::GameObject* consent = _game.CanvasObject()->FindChild("Ad Consent Popup");
        Showing(consent) && PressUi(consent->FindChild("Consent Decline Button"))) {
        // The phase is left as it was, so the interrupted step goes on once the tap has been fed.
        _stuckFrames = 0;
        return;
    }
    const auto& screens = _game.Screens();
    Chess::Game::GameManager* manager = Manager();
    const GameResult state = manager->CurrentResult();

    switch (_phase) {
        case Phase::WaitLobby: {
            if (Showing(_game.Splash()) || Screens::Current() != screens.lobby) return;
            // A first start greets the player with the wallet's welcome over the lobby.
            if (Runtime::GameObject* welcome = _game.CanvasObject()->FindChild("WalletWelcome");
                Showing(welcome)) {
                // The phase stays WaitLobby, so the welcome is looked for again and Play is
                // pressed only after it has gone.
                PressUi(welcome->FindChild("Continue"));
                return;
            }
            Runtime::GameObject* play = screens.lobby->Object().FindChild("Play Button");
            if (!PressUi(play)) return;
            _phase = Phase::WaitBoard;
            _stuckFrames = 0;
            return;
        }
        case Phase::WaitBoard:
            // The level has started and the pieces have landed: white's turn in a live match.
            if (Screens::Current() != screens.gameplay || state != GameResult::Playing ||
                !manager->GetBoard().WhiteToMove || manager->MoveCount() != 0)
                return;
            _movesPlayed = 0;
            // At 60 frames a second this is 1.25 s, a little more than the drop-in takes.
            _waitFrames = 75;  // the drop-in lasts up to 1.1 s
            _phase = Phase::Think;
            _stuckFrames = 0;
            return;
        case Phase::Think:
            // The match may be over by the time this phase runs; WaitResult then records the
            // outcome.
            if (state != GameResult::Playing) {
                _phase = Phase::WaitResult;
                return;
            }
            if (!manager->GetBoard().WhiteToMove) return;  // the engine is thinking
            ChooseMove();
            _stuckFrames = 0;
            return;
        case Phase::Input: {
            // Update gets here only when the pointer queue is empty, so the whole drag or both
            // taps have been fed.
            ++_movesPlayed;
            if (_pendingPromotionFlag) {
                _phase = Phase::WaitPromotion;
                return;
            }
            _phase = Phase::WaitResult;
            // Gives the match time to take the move. Without the pause WaitResult could still see
            // white to move and send the player back to Think for the same move.
            _waitFrames = 2;
            return;
        }
        case Phase::WaitPromotion: {
            Chess::Game::PiecePromotionPopup* popup = _game.Match().promotionPopup;
            if (!Showing(popup)) return;
            const bool queen = _pendingPromotionFlag == Chess::Move::Flag::PromoteToQueen;
            Runtime::GameObject* choice = popup->Object().FindChild(queen ? "Panel/Queen" : "Panel/Knight");
            if (!PressUi(choice)) return;
            // Cleared only after the press was queued; until the popup and its button show, this
            // phase simply tries again on the next frame.
            _pendingPromotionFlag = 0;
            _phase = Phase::WaitResult;
            _waitFrames = 2;
            return;
        }
        case Phase::WaitResult:
            if (state == GameResult::Playing) {
                // While black is to move the phase stays here; white's turn means the engine has
                // replied.
                if (manager->GetBoard().WhiteToMove) {
                    _phase = Phase::Think;
                    _waitFrames = 15;  // the engine's move slides into place first
                }
                return;
            }
            // A match that has not started has no outcome to record, so the wait goes on.
            if (state == GameResult::NotStarted) return;
            RecordOutcome(state);
            _phase = Phase::WaitNext;
            _stuckFrames = 0;
            return;
        case Phase::WaitNext: {
            const bool won = !_outcomes.empty() && _outcomes.back().won;
            // A win clears the mark, so each level gets one retry: lost, retried and won leaves
            // the next level its own, while two losses in a row end the run.
            if (won) _retrying = false;
            // Attempts are counted, not different levels: with _levels at 3, won, lost and won on
            // the retry is a full run.
            const bool lastAttempt = static_cast<int>(_outcomes.size()) >= _levels;
            if (lastAttempt || (!won && _retrying)) {
                Finish();
                return;
            }
            if (won) {
                // "Next Level" appears once the reward request has been answered.
                auto* popup = screens.nextLevelPopup;
                if (!Showing(popup)) return;
                Runtime::GameObject* button =
                    popup->Object().FindChild("Card/Next Level Group/Next Level Button");
                auto* label = button ? button->FindChild("Label") : nullptr;
                auto* text = label ? label->GetComponent<Runtime::Text>() : nullptr;
                auto* pressable = button ? button->GetComponent<Runtime::Button>() : nullptr;
                // A missing part, another label or a button that cannot be pressed yet means
                // looking again on the next frame, until the stuck count ends the run.
                if (!text || text->GetText() != Chess::Game::NextLevelPopup::NextLevelLabel || !pressable ||
                    !pressable->Interactable())
                    return;
                if (!PressUi(button)) return;
            } else {
                Runtime::GameObject* retry =
                    screens.loseWarning ? screens.loseWarning->Object().FindChild("Lose Warning/Retry Button")
                                        : nullptr;
                // With no warning or button showing, PressUi returns false and _retrying stays
                // unset, so the retry is marked only when it was really pressed.
                if (!PressUi(retry)) return;
                _retrying = true;
            }
            // Next level and retry share this path: WaitBoard asks for a live match with no moves
            // made, so the finished one is not taken for the new.
            _phase = Phase::WaitBoard;
            _waitFrames = 10;
            _stuckFrames = 0;
            return;
        }
        case Phase::Done:
            return;
    }
}

}  // namespace App
