/*
 * Runs time-based animation of values. Each frame the manager's Update hands a delta to Advance,
 * which uses up the delay and passes the rest to GotoElapsed; that turns elapsed time into a pass
 * index and an eased fraction for the virtual Evaluate, then fires callbacks. A sequence is itself
 * a tween whose Evaluate drives its children through GotoElapsed, so a tween belongs either to a
 * manager or to a sequence. Killed is final, while a completed tween can be restarted if it was
 * not killed.
 */
#include "runtime/Tween.h"

#include <algorithm>
#include <exception>

#include "runtime/Log.h"

namespace Runtime {

namespace {

// Read when a tween is constructed, so a change affects only tweens made later. Sequences and
// punches replace it with Linear.
Ease g_defaultEase = Ease::OutQuad;
// Durations are given as floats; times within this much of an end count as reaching it.
constexpr double kTimeSlack = 1e-5;

// Four parabolas that meet at height 1. Since 7.5625 is 2.75 squared, the first reaches 1 at t =
// 1/2.75; the second gives 0.25 + 0.75 = 1 at t = 2/2.75, and the last gives 0.015625 + 0.984375 =
// 1 at t = 1.
float OutBounce(float t) {
    const float n1 = 7.5625f, d1 = 2.75f;
    if (t < 1 / d1) return n1 * t * t;
    if (t < 2 / d1) {
        t -= 1.5f / d1;
        return n1 * t * t + 0.75f;
    }
    if (t < 2.5f / d1) {
        t -= 2.25f / d1;
        return n1 * t * t + 0.9375f;
    }
    t -= 2.625f / d1;
    return n1 * t * t + 0.984375f;
}

}  // namespace

Ease DefaultEase() { return g_defaultEase; }
void SetDefaultEase(Ease ease) { g_defaultEase = ease; }

float EaseValue(Ease ease, float t) {
    // The ends are pinned because some formulas miss them: InExpo at 0 would give 2^-10, about
    // 0.001. Between the ends the result may leave 0..1, as InBack at 0.5 gives about -0.088, so
    // setters can receive values beyond both end points.
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
    const float c4 = 2 * kPi / 3, c5 = 2 * kPi / 4.5f;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine: return std::sin(t * kPi / 2);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        // The InOut eases join two half-size curves at 0.5. Here t = 0.25 gives 0.125 and t = 0.75
        // gives 1 - 0.25 / 2 = 0.875.
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
        case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutQuart: return 1 - std::pow(1 - t, 4.0f);
        case Ease::InOutQuart: return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.0f) / 2;
        case Ease::InQuint: return t * t * t * t * t;
        case Ease::OutQuint: return 1 - std::pow(1 - t, 5.0f);
        case Ease::InOutQuint: return t < 0.5f ? 16 * t * t * t * t * t : 1 - std::pow(-2 * t + 2, 5.0f) / 2;
        case Ease::InExpo: return std::pow(2.0f, 10 * t - 10);
        case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
        case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                            : (std::sqrt(1 - std::pow(-2 * t + 2, 2.0f)) + 1) / 2;
        case Ease::InBack: return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack: return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        case Ease::InElastic: return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * c4);
        case Ease::OutElastic: return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
        case Ease::InOutElastic:
            return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c5)) / 2
                            : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c5)) / 2 + 1;
        // The in form is the out form turned around both axes; InOutBounce squeezes one of each
        // into half the range.
        case Ease::InBounce: return 1 - OutBounce(1 - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce: return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    }
    return t;
}

float PunchCurve(float t, int vibrato, float elasticity) {
    if (t <= 0 || t >= 1) return 0;
    // `lobes` half-swings; lobe k has amplitude (lobes - k) / lobes, the swings back past the
    // start are scaled by the elasticity.
    int lobes = std::max(1, vibrato) + 1;
    // With vibrato 1 there are two lobes: t = 0.25 gives phase 0.5 and value 1, and t = 0.75 gives
    // phase 1.5 and value -0.5 times the elasticity.
    float phase = t * static_cast<float>(lobes);
    // Rounding can lift the phase to `lobes` when t is just below 1; the cap keeps the amplitude
    // above zero and k a valid lobe.
    int k = std::min(lobes - 1, static_cast<int>(phase));
    float amplitude = static_cast<float>(lobes - k) / static_cast<float>(lobes);
    float s = std::sin(phase * kPi);
    if (s < 0) s *= std::clamp(elasticity, 0.0f, 1.0f);
    return s * amplitude;
}

// ---- Tween -------------------------------------------------------------------------------

TweenPtr Tween::SetEase(Ease ease) {
    // Setters return the base pointer for chaining, so ValueTween's From has to be called before
    // them. shared_from_this needs the tween to be owned by a shared_ptr already.
    _ease = ease;
    return shared_from_this();
}
TweenPtr Tween::SetDelay(float seconds) {
    _delay = std::max(0.0f, seconds);
    return shared_from_this();
}
TweenPtr Tween::SetLoops(int loops, LoopType type) {
    // Zero becomes one pass and any negative count becomes -1, the endless marker tested elsewhere
    // as `_loops < 0`.
    _loops = loops < 0 ? -1 : std::max(1, loops);
    _loopType = type;
    return shared_from_this();
}
// ValueTween reads this flag and the relative flag in Startup, so changing either after the start
// has no effect on that tween.
TweenPtr Tween::SetSpeedBased(bool speedBased) {
    _speedBased = speedBased;
    return shared_from_this();
}
TweenPtr Tween::SetRelative(bool relative) {
    _relative = relative;
    return shared_from_this();
}
TweenPtr Tween::SetAutoKill(bool autoKill) {
    _autoKill = autoKill;
    return shared_from_this();
}
TweenPtr Tween::SetUnscaledTime(bool unscaled) {
    _unscaled = unscaled;
    return shared_from_this();
}
TweenPtr Tween::SetTarget(const void* target) {
    _target = target;
    return shared_from_this();
}
TweenPtr Tween::SetLifeToken(std::weak_ptr<const int> token) {
    _life = std::move(token);
    // A default weak_ptr also reports expired, so this flag tells a tween without a token from one
    // whose target is gone.
    _hasLife = true;
    return shared_from_this();
}
TweenPtr Tween::OnStart(std::function<void()> callback) {
    _onStart = std::move(callback);
    return shared_from_this();
}
TweenPtr Tween::OnUpdate(std::function<void()> callback) {
    _onUpdate = std::move(callback);
    return shared_from_this();
}
TweenPtr Tween::OnStepComplete(std::function<void()> callback) {
    _onStepComplete = std::move(callback);
    return shared_from_this();
}
TweenPtr Tween::OnComplete(std::function<void()> callback) {
    _onComplete = std::move(callback);
    return shared_from_this();
}
TweenPtr Tween::OnKill(std::function<void()> callback) {
    _onKill = std::move(callback);
    return shared_from_this();
}

// Exceptions end here in the log, so a failing callback neither cuts short the rest of GotoElapsed
// nor stops the other tweens of the frame.
void Tween::Fire(const std::function<void()>& callback, const char* what) {
    if (!callback) return;
    std::function<void()> copy = callback;  // the callback may replace itself
    try {
        copy();
    } catch (const std::exception& e) {
        LogError(std::string("tween ") + what + " callback failed: " + e.what());
    } catch (...) {
        LogError(std::string("tween ") + what + " callback failed: unknown exception");
    }
}

double Tween::FullDuration() const {
    int passes = _loops < 0 ? 1 : _loops;
    return _delay + _duration * passes;
}

void Tween::Advance(double dt) {
    if (_killed || !_playing || _complete) return;
    if (LifeExpired()) {
        Kill();
        return;
    }
    if (_delayElapsed < _delay) {
        _delayElapsed += dt;
        if (_delayElapsed < _delay) return;
        // Time beyond the delay carries over: with a delay of 0.5, 0.4 already waited and dt 0.25,
        // the tween starts 0.15 in.
        dt = _delayElapsed - _delay;
        _delayElapsed = _delay;
    }
    GotoElapsed((_started ? _elapsed : 0) + dt);
}

void Tween::GotoElapsed(double elapsed, bool fireCallbacks) {
    if (_killed) return;
    if (!_started) {
        _started = true;
        Startup();
        if (fireCallbacks) Fire(_onStart, "start");
        if (_killed) return;
    }
    // Read after Startup, which may turn a speed into a real duration.
    double passLength = _duration;
    bool finite = _loops >= 0;
    double total = finite ? passLength * _loops : 0;
    // The slack keeps rounding in summed frame times from costing an extra frame: 0.299995 of 0.3
    // counts as done, and the time then snaps to the exact total.
    bool done = finite && elapsed >= total - kTimeSlack;
    if (done) elapsed = total;
    if (elapsed < 0) elapsed = 0;
    _elapsed = elapsed;

    int index = 0;
    double local = 0;
    // A zero-length pass would divide by zero, so it applies its end state directly.
    if (passLength <= 0) {
        index = done ? std::max(0, _loops - 1) : 0;
        local = 1;
    } else if (done) {
        // The end belongs to the last pass rather than to the start of a next one. For three
        // passes of 0.5, time 1.2 is index 2 with fraction 0.4, while time 1.5 is index 2 with
        // fraction 1.
        index = _loops - 1;
        local = passLength;
    } else {
        index = static_cast<int>(elapsed / passLength);
        local = elapsed - index * passLength;
    }
    float fraction = passLength > 0 ? static_cast<float>(local / passLength) : 1.0f;
    // Odd passes run backwards, so two yoyo passes finish on the start value.
    if (_loopType == LoopType::Yoyo && index % 2 == 1) fraction = 1 - fraction;

    // A tween whose value cannot be applied is killed, which stops it from failing and logging
    // again each frame.
    try {
        Evaluate(EaseValue(_ease, fraction), index);
    } catch (const std::exception& e) {
        LogError(std::string("tween failed to apply its value: ") + e.what());
        Kill();
        return;
    } catch (...) {
        LogError("tween failed to apply its value: unknown exception");
        Kill();
        return;
    }
    if (fireCallbacks) Fire(_onUpdate, "update");

    int passesDone = done ? (finite ? _loops : index) : index;
    // One long frame can cross several passes; each gets its own step callback. The kill test
    // stops the loop if one of them kills the tween.
    while (_completedLoops < passesDone && !_killed) {
        ++_completedLoops;
        if (fireCallbacks) Fire(_onStepComplete, "step");
    }
    if (done && !_complete && !_killed) {
        _complete = true;
        if (fireCallbacks) Fire(_onComplete, "completion");
        // The completion callback may have restarted the tween, which clears `_complete` and
        // spares it. Nested tweens stay alive so that their sequence can rewind and replay them.
        if (_complete && _autoKill && !_nested) Kill();
    }
}

// `_started` stays set, so a replay keeps the start values taken the first time and does not fire
// the start callback again. The delay is waited out again.
void Tween::Rewind() {
    if (_started && !_killed) {
        OnRewind();
        _complete = false;
        _completedLoops = 0;
        // Put the value back to its start state, without callbacks.
        if (AppliesOnRewind()) GotoElapsed(0, false);
    }
    // Needed again after GotoElapsed, which marks a zero-length tween complete even at time 0.
    _complete = false;
    _completedLoops = 0;
    _elapsed = 0;
    _delayElapsed = 0;
}

void Tween::Restart() {
    if (_killed) return;
    Rewind();
    _playing = true;
}

void Tween::Complete() {
    if (_killed || _complete) return;
    _delayElapsed = _delay;
    double total = _loops < 0 ? _duration : _duration * _loops;
    if (_loops < 0) {
        // An endless tween completes at the end of its current pass.
        _loops = _completedLoops + 1;
        total = _duration * _loops;
    }
    // This also starts a tween that has not begun yet, so its start values are taken and the start
    // callback comes before completion.
    GotoElapsed(total);
}

void Tween::Kill(bool complete) {
    if (_killed) return;
    if (complete) Complete();
    // Completing may already have killed the tween through auto-kill; returning here keeps the
    // kill callback from firing twice.
    if (_killed) return;
    // Set before the callback, so a Kill made from inside it returns at once.
    _killed = true;
    _playing = false;
    Fire(_onKill, "kill");
}

// ---- Sequence ----------------------------------------------------------------------------

bool Sequence::Adopt(const TweenPtr& tween) {
    if (!tween || tween.get() == this || tween->_killed) return false;
    if (tween->_nested) {
        LogWarning("tween already belongs to a sequence; not added again");
        return false;
    }
    // Leaving the manager keeps the tween from being advanced twice per frame. The caller's
    // pointer keeps it alive through the removal.
    if (tween->_manager) tween->_manager->Remove(tween.get());
    tween->_manager = nullptr;
    tween->_nested = true;
    if (tween->_loops < 0) {
        LogWarning("an endless tween inside a sequence plays one pass");
        tween->_loops = 1;
    }
    return true;
}

// The length is measured now, so a delay or loop count set on the tween later does not move the
// items after it. Example: append 0.8, then join 0.5; both start at 0, the sequence stays 0.8 long
// and the next append starts at 0.8.
void Sequence::Place(double at, TweenPtr tween) {
    _lastStart = at;
    double end = at + tween->FullDuration();
    _items.push_back({at, std::move(tween), {}, false});
    _duration = std::max(_duration, end);
}

SequencePtr Sequence::Append(TweenPtr tween) {
    if (Adopt(tween)) Place(_duration, std::move(tween));
    return Self();
}

SequencePtr Sequence::Join(TweenPtr tween) {
    if (Adopt(tween)) Place(_lastStart, std::move(tween));
    return Self();
}

SequencePtr Sequence::Insert(float at, TweenPtr tween) {
    if (Adopt(tween)) Place(std::max(0.0f, at), std::move(tween));
    return Self();
}

SequencePtr Sequence::AppendInterval(float seconds) {
    // A Join after an interval starts together with the interval, not after it.
    _lastStart = _duration;
    _duration += std::max(0.0f, seconds);
    return Self();
}

SequencePtr Sequence::PrependInterval(float seconds) {
    double shift = std::max(0.0f, seconds);
    for (auto& item : _items) item.at += shift;
    _duration += shift;
    _lastStart += shift;
    return Self();
}

SequencePtr Sequence::AppendCallback(std::function<void()> callback) {
    // Takes no time and leaves `_lastStart` alone, so a following Join still lines up with the
    // previous tween or interval.
    _items.push_back({_duration, nullptr, std::move(callback), false});
    return Self();
}

SequencePtr Sequence::InsertCallback(float at, std::function<void()> callback) {
    _items.push_back({std::max(0.0f, at), nullptr, std::move(callback), false});
    // A callback past the current end lengthens the sequence so that its time is reached.
    _duration = std::max(_duration, static_cast<double>(at));
    return Self();
}

void Sequence::OnRewind() {
    // Last to first, so when several tweens drive the same value, the earliest one's start value
    // is written last and stays.
    for (auto it = _items.rbegin(); it != _items.rend(); ++it) {
        if (it->tween) it->tween->Rewind();
        it->fired = false;
    }
    _currentLoop = -1;
}

void Sequence::Evaluate(float easedFraction, int loopIndex) {
    double time = easedFraction * _duration;
    // A new pass resets the children and re-arms the callbacks. The first pass after creation or a
    // rewind has `_currentLoop` at -1 and skips this.
    if (loopIndex != _currentLoop) {
        if (_currentLoop >= 0) {
            for (auto it = _items.rbegin(); it != _items.rend(); ++it) {
                if (it->tween) it->tween->Rewind();
                it->fired = false;
            }
        }
        _currentLoop = loopIndex;
    }
    // By index: a callback may append to the sequence while it runs.
    for (std::size_t i = 0; i < _items.size(); ++i) {
        Item& item = _items[i];
        if (time + kTimeSlack < item.at) {
            // Played backwards (a yoyo's way back) past a part's start: the part ends at its
            // start, however far the frame went beyond it.
            if (item.tween && !item.tween->_killed && item.tween->_started && item.tween->_elapsed > 0)
                item.tween->GotoElapsed(0, false);
            continue;
        }
        if (!item.tween) {
            if (!item.fired) {
                item.fired = true;
                // The copy outlives the item, whose storage may move if the callback appends to
                // the sequence. For the same reason `item` is not used after the call.
                std::function<void()> callback = item.callback;
                Fire(callback, "sequence");
                // The callback may have completed or killed the sequence, so the remaining items
                // must not be driven from this older time.
                if (IsDone()) return;
            }
            continue;
        }
        TweenPtr child = item.tween;
        if (child->_killed) continue;
        // GotoElapsed counts from the end of the delay, so the delay is taken off here: an item at
        // 0.8 with delay 0.1 is 0.1 in at time 1.0.
        double local = time - item.at - child->_delay;
        if (local < 0) {
            // Within its delay: as above.
            if (child->_started && child->_elapsed > 0) child->GotoElapsed(0, false);
            continue;
        }
        // A finished child is left alone while time is at or past its end, so it does not keep
        // overwriting a value that something else now drives.
        if (child->_complete && local + kTimeSlack >= child->FullDuration() - child->_delay) continue;
        child->GotoElapsed(local);
        if (!IsActive()) return;  // a child's callback killed the sequence
    }
}

// ---- TweenManager ------------------------------------------------------------------------

TweenManager::~TweenManager() {
    // Tweens held elsewhere can outlive the manager, and Adopt would otherwise call into it
    // through a stale pointer.
    for (auto& t : _tweens) t->SetManager(nullptr);
}

void TweenManager::Add(TweenPtr tween) {
    if (!tween || tween->IsNested()) return;
    tween->SetManager(this);
    _tweens.push_back(std::move(tween));
}

void TweenManager::Remove(const Tween* tween) {
    std::erase_if(_tweens, [tween](const TweenPtr& t) { return t.get() == tween; });
}

int TweenManager::Kill(const void* target, bool complete) {
    int count = 0;
    // Kill callbacks may add or remove tweens, so the loop walks a copy, which also keeps each
    // tween alive during its own callbacks.
    auto snapshot = _tweens;
    for (auto& t : snapshot) {
        if (t->Target() == target && target != nullptr && t->IsActive()) {
            t->Kill(complete);
            ++count;
        }
    }
    std::erase_if(_tweens, [](const TweenPtr& t) { return !t->IsActive(); });
    return count;
}

void TweenManager::KillAll(bool complete) {
    auto snapshot = _tweens;
    for (auto& t : snapshot) t->Kill(complete);
    _tweens.clear();
}

int TweenManager::PlayingCount(const void* target) const {
    int n = 0;
    // Paused and completed tweens do not count. Unlike in Kill, a null target here matches the
    // tweens that have no target.
    for (const auto& t : _tweens) n += (t->Target() == target && t->IsPlaying());
    return n;
}

// Includes paused tweens and completed ones kept by SetAutoKill(false).
std::size_t TweenManager::ActiveCount() const {
    return static_cast<std::size_t>(
        std::count_if(_tweens.begin(), _tweens.end(), [](const TweenPtr& t) { return t->IsActive(); }));
}

void TweenManager::Update(double scaledDelta, double unscaledDelta) {
    // Tweens added by a callback during this loop are not in the copy and get their first step in
    // the next Update.
    auto snapshot = _tweens;
    for (auto& t : snapshot) {
        if (!t->IsActive()) continue;
        t->Advance(t->UsesUnscaledTime() ? unscaledDelta : scaledDelta);
    }
    // Dead tweens are dropped only after the loop; completed but living ones stay, so Restart can
    // run them again.
    std::erase_if(_tweens, [](const TweenPtr& t) { return !t->IsActive(); });
}

}  // namespace Runtime
