/*
 * Queues popup openers in a component found or created in the owner's scene, and runs at most one
 * per frame from Update, once no scrim has shown for Pause seconds of unscaled time.
 */
#include "screens/ModalTurns.h"

#include "runtime/Scene.h"
#include "screens/UiKit.h"

namespace Torvan::Screens {

ModalTurns* ModalTurns::Of(Runtime::Scene& scene) {
    if (auto* turns = scene.FindObjectOfType<ModalTurns>(true)) return turns;
    return scene.CreateObject("Modal Turns")->AddComponent<ModalTurns>();
}

void ModalTurns::Request(const Runtime::Component& owner, std::function<void()> open) {
    if (!open) return;
    Of(owner.GetScene())->_turns.push_back(Turn{owner.LifeToken(), std::move(open)});
}

std::size_t ModalTurns::Waiting(const Runtime::Scene& scene) {
    const auto* turns = scene.FindObjectOfType<ModalTurns>(true);
    return turns ? turns->_turns.size() : 0;
}

void ModalTurns::Update() {
    // Turns whose popup's owner is gone are skipped without a wait.
    while (!_turns.empty() && _turns.front().owner.expired()) _turns.pop_front();
    if (Kit::Scrim::AnyShowing(GetScene())) {
        _freeFor = 0;
        return;
    }
    _freeFor += GetTime().UnscaledDeltaTime();
    if (_turns.empty() || _freeFor < Pause) return;
    // Taken off the queue and the pause restarted before it runs, so an opener that calls Request
    // just adds a turn behind those waiting.
    Turn turn = std::move(_turns.front());
    _turns.pop_front();
    _freeFor = 0;
    turn.open();
}

}  // namespace Torvan::Screens
