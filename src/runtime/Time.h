#pragma once
// Frame time and the injectable clock. The scene reads the clock once per Tick; tests use a
// ManualClock and step it, so a 0.7 s animation costs microseconds of test time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace Runtime {

// Returns monotonic real time in seconds (any origin).
using Clock = std::function<double()>;

inline Clock SteadyClock() {
    return [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}

// A clock that only moves when told to.
class ManualClock {
public:
    explicit ManualClock(double start = 0) : _now(std::make_shared<double>(start)) {}
    void Advance(double seconds) { *_now += seconds; }
    void Set(double seconds) { *_now = seconds; }
    double Now() const { return *_now; }
    // A clock function sharing this clock's state (valid after this object is gone).
    Clock AsClock() const {
        auto now = _now;
        return [now] { return *now; };
    }

private:
    std::shared_ptr<double> _now;
};

// Time as seen by the frame being run.
class Time {
public:
    // Scaled and clamped to MaximumDeltaTime; 0 while the time scale is 0.
    float DeltaTime() const { return static_cast<float>(_deltaTime); }
    // Real seconds since the previous frame, unclamped.
    float UnscaledDeltaTime() const { return static_cast<float>(_unscaledDeltaTime); }
    // Scaled seconds since the scene began.
    double TimeSinceStart() const { return _time; }
    // Real seconds since the scene began (independent of the time scale).
    double RealtimeSinceStartup() const { return _realtime; }
    double UnscaledTime() const { return _realtime; }
    float TimeScale() const { return _timeScale; }
    void SetTimeScale(float scale) { _timeScale = scale < 0 ? 0 : scale; }
    std::int64_t FrameCount() const { return _frameCount; }
    float FixedDeltaTime() const { return static_cast<float>(_fixedDeltaTime); }
    double FixedTime() const { return _fixedTime; }
    double MaximumDeltaTime() const { return _maximumDeltaTime; }
    void SetMaximumDeltaTime(double seconds) { _maximumDeltaTime = seconds > 0 ? seconds : _maximumDeltaTime; }

private:
    friend class Scene;
    double _deltaTime = 0;
    double _unscaledDeltaTime = 0;
    double _time = 0;
    double _realtime = 0;
    float _timeScale = 1;
    std::int64_t _frameCount = 0;
    double _fixedDeltaTime = 0.02;  // 50 Hz
    double _fixedTime = 0;
    double _fixedAccumulator = 0;
    double _maximumDeltaTime = 1.0 / 3.0;
};

}  // namespace Runtime
