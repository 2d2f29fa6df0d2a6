#pragma once
// Tweens: values animated over time by the frame loop, and sequences of them.
//
//   auto t = Tweens::LocalMove(button->transform, {0, 100, 0}, 0.5f);
//   t->SetEase(Ease::OutBack)->SetDelay(0.1f)->OnComplete([] { ... });
//   auto seq = Tweens::NewSequence(scene);
//   seq->Append(Tweens::PunchScale(t, {0.2f, 0.2f, 0.2f}, 0.8f, 1, 1))
//      ->Join(Tweens::PunchRotation(t, 40, 0.8f, 10, 1))
//      ->AppendInterval(0.6f);
//
// A tween takes its start value when it first updates (after its delay), so it animates from
// wherever the target is then. The first update happens in the frame it was created in (the tween
// step follows the updates and routines). Tweens on scene objects die quietly with their target.
// Killing by target reaches the tweens made on that target (top-level ones; a tween inside a
// sequence belongs to the sequence). A completed tween is killed unless SetAutoKill(false).
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Math.h"

namespace Runtime {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

// The ease of new tweens (out-quad unless changed).
Ease DefaultEase();
void SetDefaultEase(Ease ease);

// The eased fraction for t in 0..1 (0 maps to 0 and 1 to 1 for every ease).
float EaseValue(Ease ease, float t);

// The punch shape: 0 at both ends, +1 at its first peak, then oscillations that shrink to 0;
// `vibrato` more swings, `elasticity` (0..1) how far each swing goes past the start.
float PunchCurve(float t, int vibrato, float elasticity);

enum class LoopType { Restart, Yoyo, Incremental };

class TweenManager;
class Tween;
class Sequence;
using TweenPtr = std::shared_ptr<Tween>;
using SequencePtr = std::shared_ptr<Sequence>;

class Tween : public std::enable_shared_from_this<Tween> {
public:
    virtual ~Tween() = default;

    // ---- settings (before the tween starts) ----
    TweenPtr SetEase(Ease ease);
    TweenPtr SetDelay(float seconds);
    // loops: the number of passes; -1 repeats forever.
    TweenPtr SetLoops(int loops, LoopType type = LoopType::Restart);
    // The duration given at creation becomes a speed in units per second.
    TweenPtr SetSpeedBased(bool speedBased = true);
    // The end value is an offset from the start value.
    TweenPtr SetRelative(bool relative = true);
    TweenPtr SetAutoKill(bool autoKill);
    // Advance with real time, ignoring the time scale.
    TweenPtr SetUnscaledTime(bool unscaled = true);
    TweenPtr SetTarget(const void* target);
    // The tween dies quietly once this token expires (its target was destroyed).
    TweenPtr SetLifeToken(std::weak_ptr<const int> token);
    TweenPtr OnStart(std::function<void()> callback);
    TweenPtr OnUpdate(std::function<void()> callback);
    TweenPtr OnStepComplete(std::function<void()> callback);
    // Called each time the tween completes (once per run; again after a Restart). Null removes it.
    TweenPtr OnComplete(std::function<void()> callback);
    TweenPtr OnKill(std::function<void()> callback);

    // ---- control ----
    void Play() { _playing = true; }
    void Pause() { _playing = false; }
    // Back to the start (start values applied at once) and playing again.
    void Restart();
    // Jumps to the end, firing the completion callback.
    void Complete();
    // Stops the tween for good; with complete = true it first jumps to the end.
    void Kill(bool complete = false);

    // ---- state ----
    bool IsActive() const { return !_killed; }
    bool IsPlaying() const { return !_killed && _playing && !_complete; }
    bool IsComplete() const { return _complete; }
    // Done: complete or killed. Routines can await it with WaitDone.
    bool IsDone() const { return _complete || _killed; }
    float Duration() const { return static_cast<float>(_duration); }
    // Delay plus all passes (one pass when looping forever).
    double FullDuration() const;
    double Elapsed() const { return _elapsed; }
    int CompletedLoops() const { return _completedLoops; }
    const void* Target() const { return _target; }
    bool IsNested() const { return _nested; }
    bool UsesUnscaledTime() const { return _unscaled; }

    // Internal: the manager's and the sequence's drive.
    void Advance(double dt);
    void GotoElapsed(double elapsed, bool fireCallbacks = true);
    void Rewind();
    void SetManager(TweenManager* manager) { _manager = manager; }
    void MarkNested() { _nested = true; }
    bool LifeExpired() const { return _hasLife && _life.expired(); }

protected:
    explicit Tween(float duration) : _duration(duration > 0 ? duration : 0) {}
    // Takes the start values; called once, at the first update after the delay.
    virtual void Startup() {}
    // Applies the state at an eased fraction of the pass `loopIndex`.
    virtual void Evaluate(float easedFraction, int loopIndex) = 0;
    virtual void OnRewind() {}
    virtual bool AppliesOnRewind() const { return true; }
    void Fire(const std::function<void()>& callback, const char* what);

    double _duration;
    Ease _ease = DefaultEase();
    bool _speedBased = false;
    bool _relative = false;
    LoopType _loopType = LoopType::Restart;

private:
    TweenManager* _manager = nullptr;
    const void* _target = nullptr;
    std::weak_ptr<const int> _life;
    bool _hasLife = false;
    int _loops = 1;
    double _delay = 0;
    double _delayElapsed = 0;
    double _elapsed = 0;
    int _completedLoops = 0;
    bool _autoKill = true;
    bool _unscaled = false;
    bool _started = false;
    bool _playing = true;
    bool _complete = false;
    bool _killed = false;
    bool _nested = false;
    std::function<void()> _onStart, _onUpdate, _onStepComplete, _onComplete, _onKill;

    friend class TweenManager;
    friend class Sequence;
};

// Distance used by speed-based tweens.
inline float TweenDistance(float a, float b) { return std::fabs(b - a); }
inline float TweenDistance(Vec2 a, Vec2 b) { return (b - a).Length(); }
inline float TweenDistance(Vec3 a, Vec3 b) { return (b - a).Length(); }
inline float TweenDistance(Color a, Color b) {
    return std::max({std::fabs(b.r - a.r), std::fabs(b.g - a.g), std::fabs(b.b - a.b), std::fabs(b.a - a.a)});
}
inline Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline Color operator-(Color a, Color b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
inline Color operator*(Color a, float s) { return {a.r * s, a.g * s, a.b * s, a.a * s}; }

// A value driven from its start to an end value through a getter and a setter.
template <typename T>
class ValueTween : public Tween {
public:
    ValueTween(std::function<T()> getter, std::function<void(T)> setter, T endValue, float duration)
        : Tween(duration), _getter(std::move(getter)), _setter(std::move(setter)), _end(endValue) {}

    // Starts from this value instead of the current one.
    std::shared_ptr<ValueTween> From(T value) {
        _from = value;
        return std::static_pointer_cast<ValueTween>(shared_from_this());
    }
    const T& StartValue() const { return _start; }
    const T& EndValue() const { return _endResolved; }

protected:
    void Startup() override {
        _start = _from ? *_from : (_getter ? _getter() : T{});
        _endResolved = _relative ? _start + _end : _end;
        if (_speedBased) {
            float speed = static_cast<float>(_duration);
            _duration = speed > 0 ? TweenDistance(_start, _endResolved) / speed : 0;
        }
    }
    void Evaluate(float f, int loopIndex) override {
        T from = _start, to = _endResolved;
        if (_loopType == LoopType::Incremental && loopIndex > 0) {
            T step = _endResolved - _start;
            from = _start + step * static_cast<float>(loopIndex);
            to = from + step;
        }
        if (_setter) _setter(Lerp(from, to, f));
    }

private:
    std::function<T()> _getter;
    std::function<void(T)> _setter;
    T _end;
    T _start{};
    T _endResolved{};
    std::optional<T> _from;
};

// Shakes a value away from its start and back: start + punch * PunchCurve(t).
template <typename T>
class PunchTween : public Tween {
public:
    PunchTween(std::function<T()> getter, std::function<void(T)> setter, T punch, float duration, int vibrato,
               float elasticity)
        : Tween(duration),
          _getter(std::move(getter)),
          _setter(std::move(setter)),
          _punch(punch),
          _vibrato(vibrato),
          _elasticity(elasticity) {
        _ease = Ease::Linear;
    }

protected:
    void Startup() override { _start = _getter ? _getter() : T{}; }
    void Evaluate(float f, int) override {
        if (!_setter) return;
        if (f >= 1.0f || f <= 0.0f) {
            _setter(_start);
            return;
        }
        _setter(_start + _punch * PunchCurve(f, _vibrato, _elasticity));
    }

private:
    std::function<T()> _getter;
    std::function<void(T)> _setter;
    T _punch;
    int _vibrato;
    float _elasticity;
    T _start{};
};

// A timeline of tweens, intervals and callbacks.
class Sequence : public Tween {
public:
    Sequence() : Tween(0) { _ease = Ease::Linear; }

    // Adds at the end of the sequence.
    SequencePtr Append(TweenPtr tween);
    // Adds at the start time of the last appended, joined or inserted item.
    SequencePtr Join(TweenPtr tween);
    // Adds at an absolute time.
    SequencePtr Insert(float at, TweenPtr tween);
    SequencePtr AppendInterval(float seconds);
    SequencePtr PrependInterval(float seconds);
    SequencePtr AppendCallback(std::function<void()> callback);
    SequencePtr InsertCallback(float at, std::function<void()> callback);

    std::size_t ItemCount() const { return _items.size(); }

protected:
    void Evaluate(float easedFraction, int loopIndex) override;
    void OnRewind() override;
    bool AppliesOnRewind() const override { return false; }

private:
    struct Item {
        double at = 0;
        TweenPtr tween;                  // null for a callback
        std::function<void()> callback;  // for callbacks
        bool fired = false;
    };
    SequencePtr Self() { return std::static_pointer_cast<Sequence>(shared_from_this()); }
    bool Adopt(const TweenPtr& tween);
    void Place(double at, TweenPtr tween);

    std::vector<Item> _items;
    double _lastStart = 0;
    int _currentLoop = -1;
};

// Advances every live tween of a scene once per frame.
class TweenManager {
public:
    TweenManager() = default;
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // Takes a tween into the frame loop (the tween helpers do this).
    void Add(TweenPtr tween);
    void Remove(const Tween* tween);
    // Kills the top-level tweens whose target is `target`; returns how many.
    int Kill(const void* target, bool complete = false);
    void KillAll(bool complete = false);
    // How many tweens with this target are still playing.
    int PlayingCount(const void* target) const;
    std::size_t ActiveCount() const;
    void Update(double scaledDelta, double unscaledDelta);

private:
    std::vector<TweenPtr> _tweens;
};

}  // namespace Runtime
