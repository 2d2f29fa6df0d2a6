#pragma once
// Small effects: a particle burst and named animations played as tweens.
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/Math.h"
#include "runtime/Object.h"
#include "runtime/Tween.h"

namespace Runtime {

// Emits a burst of sprites from its object's origin that fly out, fall, shrink and fade. Units
// are those of the object's space (world units, or canvas units under a canvas).
class ParticleBurst : public Component {
public:
    struct Particle {
        Vec2 position;
        Vec2 velocity;
        float age = 0;
        float lifetime = 1;
        float rotation = 0;
    };

    std::string sprite;
    int count = 20;
    float lifetime = 0.8f;
    float lifetimeJitter = 0.2f;  // fraction of the lifetime, random either way
    float speedMin = 2, speedMax = 5;
    float sizeStart = 0.25f, sizeEnd = 0;
    Color colorStart = Color::White();
    Color colorEnd = Color::White().WithAlpha(0);
    float gravity = -6;     // along y, units per second squared
    float direction = 90;   // degrees, the centre of the spread
    float spread = 360;     // degrees
    int sortingOrder = 0;   // for world bursts
    bool playOnEnable = false;
    // How long one play lasts for those who wait on it (0: the longest particle's life).
    float duration = 0;

    float Duration() const { return duration > 0 ? duration : lifetime * (1 + lifetimeJitter); }

    explicit ParticleBurst(std::uint32_t seed = 1) : _rng(seed) {}

    void Emit() { Emit(count); }
    void Emit(int n);
    void Clear() { _particles.clear(); }
    bool IsPlaying() const { return !_particles.empty(); }
    const std::vector<Particle>& Particles() const { return _particles; }
    // Size and colour of a particle at its age.
    float SizeOf(const Particle& p) const { return Lerp(sizeStart, sizeEnd, Clamp01(p.age / p.lifetime)); }
    Color ColorOf(const Particle& p) const { return Lerp(colorStart, colorEnd, Clamp01(p.age / p.lifetime)); }

protected:
    void OnEnable() override {
        if (playOnEnable) Emit();
    }
    void Update() override;

private:
    std::mt19937 _rng;
    std::vector<Particle> _particles;
};

// Named animations of an object, each built as a tween (or sequence) when played.
class AnimationPlayer : public Component {
public:
    using Clip = std::function<TweenPtr(GameObject& target)>;

    void AddClip(std::string name, Clip clip) { _clips[std::move(name)] = std::move(clip); }
    bool HasClip(const std::string& name) const { return _clips.count(name) > 0; }
    // Stops what plays and starts the named clip; false when there is no such clip.
    bool Play(const std::string& name);
    void Stop();
    bool IsPlaying() const { return _current && !_current->IsDone(); }
    const std::string& Current() const { return _currentName; }

    // Played each time the object becomes active (empty: none).
    std::string playOnEnable;

protected:
    void OnEnable() override {
        if (!playOnEnable.empty()) Play(playOnEnable);
    }
    void OnDisable() override { Stop(); }

private:
    std::map<std::string, Clip> _clips;
    TweenPtr _current;
    std::string _currentName;
};

}  // namespace Runtime
