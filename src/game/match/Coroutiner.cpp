/*
 * Moves a routine into the scene that is current at the call; with none, logs an error and returns
 * a default handle.
 */
#include "game/match/Coroutiner.h"

#include "runtime/Log.h"
#include "runtime/Scene.h"

namespace Periphery {

Runtime::RoutineHandle Coroutiner::RunCoroutine(Runtime::Routine routine) {
    Runtime::Scene* scene = Runtime::Scene::Current();
    if (!scene) {
        Runtime::LogError("Coroutiner: no scene to run a routine on");
        return {};
    }
    return scene->StartRoutine(std::move(routine));
}

}  // namespace Periphery
