#pragma once
// The one reset every test uses: all process-wide state back to that of a fresh process. First
// the state that is not a hub (accounts, caches, the framework's services, the wallet's
// process-wide values: each registers its reset with a Runtime::StaticStateReset), then every
// hub (Runtime::ResetHubs), then an empty memory store for the preferences (a test that wants
// another store sets it after this).
#include <memory>

#include "framework/Prefs.h"
#include "platform/KeyValueStore.h"
#include "runtime/Hub.h"

namespace TestSupport {

inline void ResetAll() {
    Runtime::ResetStaticState();
    Runtime::ResetHubs();
    Torvan::LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>());
}

}  // namespace TestSupport
