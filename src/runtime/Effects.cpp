/*
 * Simulates short-lived particles and plays named tweens. Emit appends randomised particles at the
 * local origin; Update ages and moves them, then drops the expired ones. Play builds a clip's
 * tween for its object and replaces the one running.
 */
#include "runtime/Effects.h"

#include <algorithm>

#include "runtime/Log.h"
#include "runtime/Scene.h"

namespace Runtime {

void ParticleBurst::Emit(int n) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
        // With direction 90 and spread 360, angles run from -90 to 270 degrees.
        float angle = (direction + (unit(_rng) - 0.5f) * spread) * kDegToRad;
        float speed = Lerp(speedMin, speedMax, unit(_rng));
        Particle p;
        p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
        // The floor keeps SizeOf and ColorOf from dividing by zero; 0.8 with jitter 0.2 gives 0.64
        // to 0.96.
        p.lifetime = std::max(0.01f, lifetime * (1 + (unit(_rng) * 2 - 1) * lifetimeJitter));
        p.rotation = unit(_rng) * 360;
        _particles.push_back(p);
    }
}

void ParticleBurst::Update() {
    float dt = GetTime().DeltaTime();
    for (Particle& p : _particles) {
        p.age += dt;
        p.velocity.y += gravity * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(_particles, [](const Particle& p) { return p.age >= p.lifetime; });
}

bool AnimationPlayer::Play(const std::string& name) {
    auto it = _clips.find(name);
    if (it == _clips.end()) {
        LogWarning("animation '" + name + "' not found on " + Object().Name());
        return false;
    }
    // An unknown name has already returned, so it leaves the current animation running.
    Stop();
    _currentName = name;
    try {
        _current = it->second(Object());
    } catch (const std::exception& e) {
        LogError("animation '" + name + "' failed to build: " + e.what());
        _current = nullptr;
    }
    return _current != nullptr;
}

void AnimationPlayer::Stop() {
    if (_current) _current->Kill();
    _current = nullptr;
}

}  // namespace Runtime
