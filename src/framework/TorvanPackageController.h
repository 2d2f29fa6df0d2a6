#pragma once
// The base of every package controller (the game's services). Each declares when it is
// initialised; the loading pipeline initialises the OnSetup and DuringLoad ones in groups,
// OnLoadComplete ones start when loading completes, ManualInitialization ones are started by
// the code that owns them. A controller is initialised at most once per process.
#include <string>

#include "runtime/Object.h"

namespace Torvan {

enum class ControllerStatus : int { Pending = 0, Initializing = 1, Initialized = 2, Error = 3 };

enum class InitializationTime : int { OnSetup = -2, DuringLoad = -1, OnLoadComplete = 0, ManualInitialization = 1 };

class TorvanPackageController : public Runtime::Component {
public:
    explicit TorvanPackageController(Torvan::InitializationTime time = Torvan::InitializationTime::DuringLoad)
        : _initializationTime(time) {}

    ControllerStatus Status() const { return _status; }
    Torvan::InitializationTime InitializationTime() const { return _initializationTime; }

    // Pending only: Initializing, detached to the top level and kept for the whole run, then Init().
    void InitializeController();
    // Marks the controller as failed.
    void OnError() { _status = ControllerStatus::Error; }

protected:
    // Each controller's own set-up; it must end, at once or later, with CompleteInitialization().
    virtual void Init() { CompleteInitialization(); }
    void CompleteInitialization();

    // An OnLoadComplete controller registers for loading-complete here (at once when it is over).
    void Awake() override;

private:
    friend class TorvanLoading;
    ControllerStatus _status = ControllerStatus::Pending;
    Torvan::InitializationTime _initializationTime;
};

}  // namespace Torvan
