/*
 * Runs coroutines as routines that pause and continue over frames. Start and StartChild run a
 * routine at once up to its first wait; the awaiters record that wait through Suspend, and each
 * Step resumes the routines whose wait is over. Finish is the common end, for completion and for
 * stopping: it destroys the coroutine frame, stops awaited children and resumes the waiter. The
 * flags done, running and stopRequested on the shared state keep these calls correct when routine
 * code calls back into the runner.
 */
#include "runtime/Routine.h"

#include <algorithm>
#include <exception>

#include "runtime/Log.h"
#include "runtime/Time.h"

namespace Runtime {

namespace {
// Absorbs rounding in the clocks: a wait until 1.0 is over at 0.9999995 rather than one frame
// later.
constexpr double kTimeEpsilon = 1e-6;
}

// Rethrows to learn the type, then swallows the exception. The routine counts as finished, so a
// parent awaiting it goes on.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        LogError(std::string("routine failed: ") + e.what());
    } catch (...) {
        LogError("routine failed: unknown exception");
    }
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (_handle) _handle.destroy();
        // The frame has one owner, so the source must let go of it or it would be destroyed twice.
        _handle = o._handle;
        o._handle = nullptr;
    }
    return *this;
}

Routine::~Routine() {
    if (_handle) _handle.destroy();
}

// Returning false lets the parent continue without suspending.
bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    RoutineState* ps = parent.promise().state;
    if (!ps || !ps->runner) {
        // Not run by a runner (cannot happen through the public API): drop the child.
        child = Routine();
        return false;
    }
    RoutineRunner* runner = ps->runner;
    // The child runs inside this call. Its waiter is still unset, so a child that finishes here
    // does not try to resume the parent, which is not suspended on it yet.
    started = runner->StartChild(std::move(child), ps);
    if (started->done) return false;  // finished without waiting: go on at once
    RoutineWait wait;
    wait.kind = RoutineWait::Kind::Child;
    wait.child = started;
    runner->Suspend(ps, std::move(wait));
    started->waiter = ps;
    return true;
}

void RoutineHandle::Stop() {
    if (_state && !_state->done && _state->runner) _state->runner->Stop(_state);
}

bool RoutineHandle::await_suspend(Routine::Handle waiting) {
    RoutineState* ps = waiting.promise().state;
    if (!ps || !ps->runner || IsDone()) return false;
    RoutineWait wait;
    wait.kind = RoutineWait::Kind::Child;
    wait.child = _state;
    ps->runner->Suspend(ps, std::move(wait));
    if (!_state->waiter) _state->waiter = ps;  // other waiters notice at the next frame
    return true;
}

void detail::WaitAwaiter::await_suspend(Routine::Handle h) const {
    RoutineState* state = h.promise().state;
    if (state && state->runner) state->runner->Suspend(state, wait);
}

detail::WaitAwaiter NextFrame() { return {RoutineWait{RoutineWait::Kind::Frame, 0, {}, {}}}; }

detail::WaitAwaiter WaitSeconds(double seconds) {
    // The target time is fixed when the routine suspends (see RoutineRunner::Suspend).
    return {RoutineWait{RoutineWait::Kind::ScaledSeconds, seconds, {}, {}}};
}

detail::WaitAwaiter WaitRealSeconds(double seconds) {
    return {RoutineWait{RoutineWait::Kind::RealSeconds, seconds, {}, {}}};
}

detail::WaitAwaiter WaitUntil(std::function<bool()> predicate) {
    return {RoutineWait{RoutineWait::Kind::Predicate, 0, std::move(predicate), {}}};
}

detail::WaitAwaiter WaitWhile(std::function<bool()> predicate) {
    return WaitUntil([p = std::move(predicate)] { return !p(); });
}

RoutineRunner::~RoutineRunner() {
    StopAll();
}

// The routine's code up to its first wait runs before this returns, so the handle may already be
// done. An empty routine gives a done handle.
RoutineHandle RoutineRunner::Start(Routine routine, const Component* owner) {
    auto state = std::make_shared<RoutineState>();
    state->handle = routine.Release();
    if (!state->handle) {
        state->done = true;
        return RoutineHandle(state);
    }
    // Must be set before Resume, because the awaiters reach the runner through the promise's
    // state.
    state->handle.promise().state = state.get();
    state->runner = this;
    state->owner = owner;
    _routines.push_back(state);
    Resume(state);
    return RoutineHandle(state);
}

std::shared_ptr<RoutineState> RoutineRunner::StartChild(Routine routine, RoutineState* parent) {
    auto state = std::make_shared<RoutineState>();
    state->handle = routine.Release();
    if (!state->handle) {
        state->done = true;
        return state;
    }
    state->handle.promise().state = state.get();
    state->runner = this;
    // Sharing the owner lets StopAllOf reach children too.
    state->owner = parent ? parent->owner : nullptr;
    if (parent) parent->children.push_back(state);
    _routines.push_back(state);
    Resume(state);
    return state;
}

void RoutineRunner::Suspend(RoutineState* state, RoutineWait wait) {
    state->suspendFrame = _time.FrameCount();
    if (wait.kind == RoutineWait::Kind::ScaledSeconds) wait.until = _time.TimeSinceStart() + wait.until;
    if (wait.kind == RoutineWait::Kind::RealSeconds) wait.until = _time.RealtimeSinceStartup() + wait.until;
    state->wait = std::move(wait);
}

bool RoutineRunner::IsReady(RoutineState& state) {
    const RoutineWait& w = state.wait;
    // Tested ahead of the frame check, so a parent can go on in the frame its child ends.
    if (w.kind == RoutineWait::Kind::Child) return !w.child || w.child->done;
    // Other waits last at least until the next frame, even WaitSeconds(0).
    if (_time.FrameCount() <= state.suspendFrame) return false;
    switch (w.kind) {
        case RoutineWait::Kind::None:
        case RoutineWait::Kind::Frame: return true;
        case RoutineWait::Kind::ScaledSeconds: return _time.TimeSinceStart() + kTimeEpsilon >= w.until;
        case RoutineWait::Kind::RealSeconds: return _time.RealtimeSinceStartup() + kTimeEpsilon >= w.until;
        case RoutineWait::Kind::Predicate: return !w.predicate || w.predicate();
        case RoutineWait::Kind::Child: break;
    }
    return true;
}

void RoutineRunner::Resume(const std::shared_ptr<RoutineState>& state) {
    if (state->done || state->running || !state->handle) return;
    // Clears the old wait first, since the routine may record a new one while it runs. This also
    // releases the predicate and the child reference.
    state->wait = RoutineWait{};
    state->running = true;
    state->handle.resume();
    state->running = false;
    // A stop requested from inside the routine takes effect here, once it has suspended; a frame
    // must not be destroyed while it executes.
    if (state->handle.done() || state->stopRequested) Finish(state);
}

void RoutineRunner::DestroyFrame(RoutineState& state) {
    if (state.handle) {
        Routine::Handle h = state.handle;
        // Cleared before destroying, because destructors of the routine's locals may call back in
        // and must find no handle.
        state.handle = nullptr;
        h.destroy();
    }
}

void RoutineRunner::Finish(const std::shared_ptr<RoutineState>& state) {
    if (state->done) return;
    // Set before anything else so that a nested Stop or Finish on this state does nothing.
    state->done = true;
    DestroyFrame(*state);
    // Children started by awaiting belong to this routine's flow.
    for (auto& weak : state->children) {
        if (auto child = weak.lock()) {
            // Detaches the child first, so stopping it does not try to resume this finished
            // routine.
            child->waiter = nullptr;
            Stop(child);
        }
    }
    state->children.clear();
    RoutineState* waiter = state->waiter;
    state->waiter = nullptr;
    if (waiter && !waiter->done && !waiter->stopRequested && waiter->wait.kind == RoutineWait::Kind::Child &&
        waiter->wait.child == state) {
        if (auto w = Find(waiter)) Resume(w);
    }
}

std::shared_ptr<RoutineState> RoutineRunner::Find(RoutineState* raw) const {
    for (const auto& s : _routines)
        if (s.get() == raw) return s;
    return nullptr;
}

void RoutineRunner::Stop(const std::shared_ptr<RoutineState>& state) {
    if (!state || state->done) return;
    // A running routine is only marked; Resume finishes it when control comes back.
    state->stopRequested = true;
    if (!state->running) Finish(state);
}

void RoutineRunner::StopAllOf(const Component* owner) {
    std::vector<std::shared_ptr<RoutineState>> mine;
    for (const auto& s : _routines)
        if (s->owner == owner && !s->done) mine.push_back(s);
    // Mark them all first, so stopping a child does not resume a parent that is going too.
    for (auto& s : mine) s->stopRequested = true;
    for (auto& s : mine)
        if (!s->running) Finish(s);
}

void RoutineRunner::StopAll() {
    // Works on a copy, as destroying frames can run code that changes the list. The copy also
    // keeps the states alive.
    auto all = _routines;
    for (auto& s : all) s->stopRequested = true;
    for (auto& s : all)
        if (!s->running) Finish(s);
    // Handles can keep a state longer than the runner exists, so states that are not running lose
    // their pointer to it.
    for (auto& s : all) s->runner = s->running ? s->runner : nullptr;
    std::erase_if(_routines, [](const auto& s) { return s->done; });
}

void RoutineRunner::Step() {
    // Resumed routines may start others, which would invalidate iteration over the list itself.
    // Newcomers have already run to their first wait and are checked from the next Step.
    auto snapshot = _routines;
    for (auto& s : snapshot) {
        if (s->done || s->running) continue;
        bool ready = false;
        try {
            ready = IsReady(*s);
        } catch (const std::exception& e) {
            LogError(std::string("routine wait failed: ") + e.what());
            // A throwing predicate ends only its own routine; the loop carries on with the others.
            Stop(s);
            continue;
        } catch (...) {
            LogError("routine wait failed: unknown exception");
            Stop(s);
            continue;
        }
        if (ready) Resume(s);
    }
    std::erase_if(_routines, [](const auto& s) { return s->done; });
}

// Finished routines stay listed until Step or StopAll removes them, so they are filtered out here.
std::size_t RoutineRunner::ActiveCount() const {
    return static_cast<std::size_t>(std::count_if(_routines.begin(), _routines.end(), [](const auto& s) {
        return !s->done;
    }));
}

}  // namespace Runtime
