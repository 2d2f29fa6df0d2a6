#pragma once
// Routines: C++20 coroutines that run step-wise inside the frame loop, on the main thread.
//
//   Runtime::Routine Blink(Image* image) {
//       for (int i = 0; i < 3; ++i) {
//           image->SetAlpha(0);
//           co_await Runtime::WaitSeconds(0.2);
//           image->SetAlpha(1);
//           co_await Runtime::NextFrame();
//       }
//   }
//   component->StartRoutine(Blink(image));
//
// A started routine runs at once up to its first wait, like a call. A wait never ends in the
// frame in which it began; routines resume after the frame's updates. Awaiting another Routine
// starts it as a child and resumes the parent in the same frame the child ends. A routine
// started on a component stops when the component is destroyed. An exception escaping a
// routine is logged at error level and ends that routine only.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Runtime {

class Component;
class RoutineRunner;
class Time;
struct RoutineState;

class Routine {
public:
    struct promise_type {
        RoutineState* state = nullptr;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : _handle(o._handle) { o._handle = nullptr; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool Valid() const { return static_cast<bool>(_handle); }

    // Awaiting a routine runs it as a child of the awaiting routine.
    struct ChildAwaiter {
        Routine& child;
        std::shared_ptr<RoutineState> started;
        bool await_ready() const noexcept { return !child.Valid(); }
        bool await_suspend(Handle parent);
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() & { return ChildAwaiter{*this, nullptr}; }
    ChildAwaiter operator co_await() && { return ChildAwaiter{*this, nullptr}; }

private:
    friend class RoutineRunner;
    explicit Routine(Handle h) : _handle(h) {}
    Handle Release() {
        Handle h = _handle;
        _handle = nullptr;
        return h;
    }
    Handle _handle;
};

// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { None, Frame, ScaledSeconds, RealSeconds, Predicate, Child };
    Kind kind = Kind::None;
    double until = 0;                         // target time for the seconds kinds
    std::function<bool()> predicate;          // resume when it returns true
    std::shared_ptr<RoutineState> child;      // resume when it is done
};

struct RoutineState {
    Routine::Handle handle;
    RoutineRunner* runner = nullptr;
    const Component* owner = nullptr;  // null for scene-wide routines
    RoutineWait wait;
    std::int64_t suspendFrame = 0;
    bool done = false;
    bool running = false;
    bool stopRequested = false;
    RoutineState* waiter = nullptr;  // a parent waiting for this routine
    std::vector<std::weak_ptr<RoutineState>> children;
};

// A started routine, to stop it or ask whether it has ended. Empty handles are done.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineState> state) : _state(std::move(state)) {}
    bool IsDone() const { return !_state || _state->done; }
    bool IsRunning() const { return !IsDone(); }
    void Stop();
    bool Valid() const { return static_cast<bool>(_state); }
    const std::shared_ptr<RoutineState>& State() const { return _state; }

    // Awaiting a handle waits until that routine ends.
    bool await_ready() const noexcept { return IsDone(); }
    bool await_suspend(Routine::Handle waiting);
    void await_resume() const noexcept {}

private:
    std::shared_ptr<RoutineState> _state;
};

// Runs routines for one scene. The scene owns one and calls Step once per frame.
class RoutineRunner {
public:
    explicit RoutineRunner(const Time& time) : _time(time) {}
    ~RoutineRunner();
    RoutineRunner(const RoutineRunner&) = delete;
    RoutineRunner& operator=(const RoutineRunner&) = delete;

    RoutineHandle Start(Routine routine, const Component* owner = nullptr);
    void Stop(const std::shared_ptr<RoutineState>& state);
    void StopAllOf(const Component* owner);
    void StopAll();
    // Resumes every routine whose wait has ended; called once per frame.
    void Step();
    std::size_t ActiveCount() const;
    const Time& GetTime() const { return _time; }

    // Internal: used by the awaitables.
    std::shared_ptr<RoutineState> StartChild(Routine routine, RoutineState* parent);
    void Suspend(RoutineState* state, RoutineWait wait);

private:
    bool IsReady(RoutineState& state);
    void Resume(const std::shared_ptr<RoutineState>& state);
    void Finish(const std::shared_ptr<RoutineState>& state);
    void DestroyFrame(RoutineState& state);
    std::shared_ptr<RoutineState> Find(RoutineState* raw) const;

    const Time& _time;
    std::vector<std::shared_ptr<RoutineState>> _routines;
};

// ---- Awaitables -------------------------------------------------------------------------

namespace detail {
struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
}  // namespace detail

// Resumes in the next frame.
detail::WaitAwaiter NextFrame();
// Resumes once this many seconds of scaled time have passed (never while the time scale is 0).
detail::WaitAwaiter WaitSeconds(double seconds);
// Resumes once this many seconds of real time have passed, whatever the time scale.
detail::WaitAwaiter WaitRealSeconds(double seconds);
// Resumes in the first later frame in which the predicate holds.
detail::WaitAwaiter WaitUntil(std::function<bool()> predicate);
// Resumes in the first later frame in which the predicate no longer holds.
detail::WaitAwaiter WaitWhile(std::function<bool()> predicate);

// An operation that completes later (a web request, a loading step): whoever performs it marks it
// done on the main thread; a routine awaits it with WaitDone.
class Operation {
public:
    bool IsDone() const { return _done; }
    const std::string& Error() const { return _error; }
    // Marks the operation finished; an empty error text means success.
    void Complete(std::string error = {}) {
        _error = std::move(error);
        _done = true;
    }

private:
    bool _done = false;
    std::string _error;
};

// Waits until `op->IsDone()`; works with Operation or anything that has IsDone(). A null pointer
// counts as done (the routine resumes in the next frame).
template <typename T>
detail::WaitAwaiter WaitDone(std::shared_ptr<T> op) {
    if (!op) return WaitUntil([] { return true; });
    return WaitUntil([op = std::move(op)] { return op->IsDone(); });
}

}  // namespace Runtime
