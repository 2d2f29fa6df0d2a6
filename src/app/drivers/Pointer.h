#pragma once
// The pointer as a person's hand moves it: taps, drags and holds become pointer states that go
// into the input one per frame, and board squares become the screen points where they show.
// Shared by the autoplay solver and the scenario runner.
#include <deque>

#include "runtime/Math.h"

namespace Runtime {
class Input;
}

namespace App {

class GameScene;

class PointerScript {
public:
    // Press and release at one point (two frames each).
    void Tap(Runtime::Vec2 at);
    // Press and release at one point between two frames, as a quick touch may be: one frame sees
    // both.
    void QuickTap(Runtime::Vec2 at);
    // Press at `from`, move there with the button held in `steps` frames, release at `to`.
    void Drag(Runtime::Vec2 from, Runtime::Vec2 to, int steps = 4);
    // Press at one point and hold it for `frames` frames, then release.
    void Hold(Runtime::Vec2 at, int frames);

    bool Empty() const { return _steps.empty(); }
    void Clear() { _steps.clear(); }
    // Feeds the next pointer state into the input; false when none is left.
    bool FeedNext(Runtime::Input& input);

private:
    struct Step {
        Runtime::Vec2 at;
        bool pressed = false;
        bool releasedAgain = false;  // pressed, then released before the frame
    };
    std::deque<Step> _steps;
};

// The screen point of a board square's centre (0 = a1, 63 = h8) as the main camera shows it.
Runtime::Vec2 ScreenOfSquare(const GameScene& game, int square);

}  // namespace App
