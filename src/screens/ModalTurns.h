#pragma once
// Popups that open by themselves (a reward to collect, a server message, the ads question) take
// turns, so one never opens over another: each opens once no modal popup shows (no scrim is on
// screen: a popup, a sheet, a full-screen ad) and a moment has passed since the last one went, in
// the order they asked. What the player opens with a button opens at once, as before.
#include <deque>
#include <functional>
#include <memory>

#include "runtime/Object.h"

namespace Runtime {
class Scene;
}

namespace Torvan::Screens {

class ModalTurns : public Runtime::Component {
public:
    // The pause between one popup going and the next coming (the design's standard motion).
    static constexpr float Pause = 0.3f;

    // Runs `open` at its turn, on the main thread in a frame's update; `open` puts its popup up
    // in that call. Dropped when `owner` is destroyed before its turn.
    static void Request(const Runtime::Component& owner, std::function<void()> open);
    // The turns waiting in `scene`.
    static std::size_t Waiting(const Runtime::Scene& scene);

protected:
    void Update() override;

private:
    struct Turn {
        std::weak_ptr<const int> owner;
        std::function<void()> open;
    };
    static ModalTurns* Of(Runtime::Scene& scene);

    std::deque<Turn> _turns;
    float _freeFor = 0;  // seconds since no modal popup shows
};

}  // namespace Torvan::Screens
