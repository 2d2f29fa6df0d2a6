/*
 * Turns taps, drags and holds into a queue of pointer states. FeedNext hands the input one queued
 * step per call, so gestures queued one after another play back in that order. ScreenOfSquare
 * supplies the points to aim at on the board.
 */
#include "app/drivers/Pointer.h"

#include "app/GameScene.h"
#include "chess/rules/Coord.h"
#include "game/match/BoardUI.h"
#include "runtime/Input.h"
#include "runtime/World.h"

namespace App {

void PointerScript::Tap(Runtime::Vec2 at) {
    _steps.push_back({at, true});
    _steps.push_back({at, true});
    _steps.push_back({at, false});
    _steps.push_back({at, false});
}

void PointerScript::QuickTap(Runtime::Vec2 at) {
    _steps.push_back({at, true, true});
    _steps.push_back({at, false});
}

void PointerScript::Drag(Runtime::Vec2 from, Runtime::Vec2 to, int steps) {
    _steps.push_back({from, true});
    _steps.push_back({from, true});
    const int n = steps > 0 ? steps : 1;
    // Counts from 1 because `from` is already queued: with 4 steps the points lie at 1/4, 2/4, 3/4
    // and 4/4 of the way, the last being `to`.
    for (int i = 1; i <= n; ++i) _steps.push_back({from + (to - from) * (static_cast<float>(i) / n), true});
    _steps.push_back({to, false});
    _steps.push_back({to, false});
}

void PointerScript::Hold(Runtime::Vec2 at, int frames) {
    for (int i = 0; i < (frames > 0 ? frames : 1); ++i) _steps.push_back({at, true});
    _steps.push_back({at, false});
    _steps.push_back({at, false});
}

bool PointerScript::FeedNext(Runtime::Input& input) {
    if (_steps.empty()) return false;
    Step step = _steps.front();
    _steps.pop_front();
    input.SetPointer(step.at, step.pressed, false);
    if (step.releasedAgain) input.SetPointer(step.at, false, false);
    return true;
}

Runtime::Vec2 ScreenOfSquare(const GameScene& game, int square) {
    Chess::Game::BoardUI* view = game.Match().boardUI;
    // Square 28 splits into file 4 and rank 3, counted from 0, which is e4.
    Runtime::Vec3 local = view->PositionFromCoord(Chess::Coord(square % 8, square / 8));
    return game.Camera()->WorldToScreen(view->Object().transform.TransformPoint(local));
}

}  // namespace App
