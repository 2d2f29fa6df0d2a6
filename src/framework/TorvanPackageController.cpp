/*
 * Takes a controller from Pending through Initializing to Initialized and reports the finish to
 * the loading progress; Awake itself arranges a start only for OnLoadComplete controllers.
 */
#include "framework/TorvanPackageController.h"

#include "framework/Debug.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanLoading.h"

namespace Torvan {

void TorvanPackageController::Awake() {
    if (_initializationTime != Torvan::InitializationTime::OnLoadComplete) return;
    // The callback may run after this controller is gone, hence the test of Get().
    Runtime::Ref<TorvanPackageController> self(this);
    TorvanCommon::GetGameLoaded([self](bool) {
        if (auto* controller = self.Get()) controller->InitializeController();
    });
}

void TorvanPackageController::InitializeController() {
    // The status changes before Init(), so a repeated or nested call does nothing.
    if (_status != ControllerStatus::Pending) return;
    _status = ControllerStatus::Initializing;
    Object().SetParent(nullptr, true);
    Object().KeepAlive();
    Init();
}

void TorvanPackageController::CompleteInitialization() {
    _status = ControllerStatus::Initialized;
    Debug::Log(Object().Name() + " Initialized", LogLevel::Info);
    TorvanLoading::OnControllerInitialized();
}

}  // namespace Torvan
