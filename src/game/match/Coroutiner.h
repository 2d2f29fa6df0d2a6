#pragma once
// Runs a step routine for a plain object (one that is not a scene component and cannot run
// one itself) on the scene-wide runner of the current scene (Runtime::Scene::Current()).
#include "runtime/Routine.h"

namespace Periphery {

class Coroutiner {
public:
    // Starts the routine (it runs at once up to its first wait). Without any scene the
    // routine is dropped, logged, and an ended handle is returned.
    static Runtime::RoutineHandle RunCoroutine(Runtime::Routine routine);
};

}  // namespace Periphery
