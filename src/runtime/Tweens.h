#pragma once
// Tween helpers for scene objects. Each one registers the tween with the target's scene, sets the
// target (for killing by target) and ties the tween's life to the target's object.
//
//   Tweens::Fade(*image, 0, 0.2f)->OnComplete([this] { Object().Destroy(); });
//   Tweens::Kill(*camera);
#include <functional>
#include <memory>

#include "runtime/Object.h"
#include "runtime/Scene.h"
#include "runtime/Tween.h"
#include "runtime/World.h"

namespace Runtime::Tweens {

inline Scene& SceneOf(const Transform& t) { return t.Owner().GetScene(); }
inline Scene& SceneOf(const GameObject& o) { return o.GetScene(); }
inline Scene& SceneOf(const Component& c) { return c.GetScene(); }
inline std::weak_ptr<const int> LifeOf(const Transform& t) { return t.Owner().LifeToken(); }
inline std::weak_ptr<const int> LifeOf(const GameObject& o) { return o.LifeToken(); }
inline std::weak_ptr<const int> LifeOf(const Component& c) { return c.LifeToken(); }

// Registers a tween on a scene with a target and a life token.
template <typename TweenType>
std::shared_ptr<TweenType> Register(Scene& scene, std::shared_ptr<TweenType> tween, const void* target,
                                    std::weak_ptr<const int> life) {
    tween->SetTarget(target);
    tween->SetLifeToken(std::move(life));
    scene.Tweens().Add(tween);
    return tween;
}

// Any value through a getter and a setter.
template <typename T>
std::shared_ptr<ValueTween<T>> To(Scene& scene, std::function<T()> getter, std::function<void(T)> setter, T endValue,
                                  float duration, const void* target = nullptr) {
    auto tween = std::make_shared<ValueTween<T>>(std::move(getter), std::move(setter), endValue, duration);
    tween->SetTarget(target);
    scene.Tweens().Add(tween);
    return tween;
}
inline std::shared_ptr<ValueTween<float>> To(Scene& scene, std::function<float()> getter,
                                             std::function<void(float)> setter, float endValue, float duration,
                                             const void* target = nullptr) {
    return To<float>(scene, std::move(getter), std::move(setter), endValue, duration, target);
}

// A float member of a component or object through its getter and setter member functions,
// e.g. Tweens::Float(*camera, &Camera::OrthographicSize, &Camera::SetOrthographicSize, 11, 0.7f).
template <typename Owner, typename Getter, typename Setter>
std::shared_ptr<ValueTween<float>> Float(Owner& owner, Getter getter, Setter setter, float endValue, float duration) {
    Owner* o = &owner;
    auto tween = std::make_shared<ValueTween<float>>([o, getter] { return static_cast<float>((o->*getter)()); },
                                                     [o, setter](float v) { (o->*setter)(v); }, endValue, duration);
    return Register(SceneOf(owner), tween, o, LifeOf(owner));
}

// World position.
inline std::shared_ptr<ValueTween<Vec3>> Move(Transform& t, Vec3 to, float duration) {
    Transform* p = &t;
    auto tween = std::make_shared<ValueTween<Vec3>>([p] { return p->Position(); }, [p](Vec3 v) { p->SetPosition(v); },
                                                    to, duration);
    return Register(SceneOf(t), tween, p, LifeOf(t));
}

inline std::shared_ptr<ValueTween<Vec3>> LocalMove(Transform& t, Vec3 to, float duration) {
    Transform* p = &t;
    auto tween = std::make_shared<ValueTween<Vec3>>([p] { return p->localPosition; },
                                                    [p](Vec3 v) { p->localPosition = v; }, to, duration);
    return Register(SceneOf(t), tween, p, LifeOf(t));
}

inline std::shared_ptr<ValueTween<Vec3>> Scale(Transform& t, Vec3 to, float duration) {
    Transform* p = &t;
    auto tween = std::make_shared<ValueTween<Vec3>>([p] { return p->localScale; },
                                                    [p](Vec3 v) { p->localScale = v; }, to, duration);
    return Register(SceneOf(t), tween, p, LifeOf(t));
}
inline std::shared_ptr<ValueTween<Vec3>> Scale(Transform& t, float uniform, float duration) {
    return Scale(t, Vec3{uniform, uniform, uniform}, duration);
}

// Rotation in degrees about the view axis; no wrapping, so +360 turns once.
inline std::shared_ptr<ValueTween<float>> Rotate(Transform& t, float degrees, float duration) {
    Transform* p = &t;
    auto tween = std::make_shared<ValueTween<float>>([p] { return p->Rotation(); },
                                                     [p](float v) { p->SetRotation(v); }, degrees, duration);
    return Register(SceneOf(t), tween, p, LifeOf(t));
}
inline std::shared_ptr<ValueTween<float>> LocalRotate(Transform& t, float degrees, float duration) {
    Transform* p = &t;
    auto tween = std::make_shared<ValueTween<float>>([p] { return p->localRotation; },
                                                     [p](float v) { p->localRotation = v; }, degrees, duration);
    return Register(SceneOf(t), tween, p, LifeOf(t));
}

inline TweenPtr PunchScale(Transform& t, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1) {
    Transform* p = &t;
    auto tween = std::make_shared<PunchTween<Vec3>>([p] { return p->localScale; },
                                                    [p](Vec3 v) { p->localScale = v; }, punch, duration, vibrato,
                                                    elasticity);
    return Register(SceneOf(t), tween, p, LifeOf(t));
}

inline TweenPtr PunchPosition(Transform& t, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1) {
    Transform* p = &t;
    auto tween = std::make_shared<PunchTween<Vec3>>([p] { return p->localPosition; },
                                                    [p](Vec3 v) { p->localPosition = v; }, punch, duration, vibrato,
                                                    elasticity);
    return Register(SceneOf(t), tween, p, LifeOf(t));
}

// Punch of the rotation about the view axis, in degrees.
inline TweenPtr PunchRotation(Transform& t, float degrees, float duration, int vibrato = 10, float elasticity = 1) {
    Transform* p = &t;
    auto tween = std::make_shared<PunchTween<float>>([p] { return p->localRotation; },
                                                     [p](float v) { p->localRotation = v; }, degrees, duration,
                                                     vibrato, elasticity);
    return Register(SceneOf(t), tween, p, LifeOf(t));
}

// Alpha of anything with Alpha() and SetAlpha(float): sprite renderers, images, texts, fading groups.
template <typename Fadable>
std::shared_ptr<ValueTween<float>> Fade(Fadable& target, float to, float duration) {
    Fadable* p = &target;
    auto tween = std::make_shared<ValueTween<float>>([p] { return p->Alpha(); }, [p](float v) { p->SetAlpha(v); }, to,
                                                     duration);
    return Register(SceneOf(target), tween, p, LifeOf(target));
}

// Colour of anything with GetColor() and SetColor(Color).
template <typename Colored>
std::shared_ptr<ValueTween<Color>> ColorTo(Colored& target, Color to, float duration) {
    Colored* p = &target;
    auto tween = std::make_shared<ValueTween<Color>>([p] { return p->GetColor(); },
                                                     [p](Color v) { p->SetColor(v); }, to, duration);
    return Register(SceneOf(target), tween, p, LifeOf(target));
}

// The camera's orthographic size (zooming).
inline std::shared_ptr<ValueTween<float>> OrthoSize(Camera& camera, float to, float duration) {
    return Float(camera, &Camera::OrthographicSize, &Camera::SetOrthographicSize, to, duration);
}

inline SequencePtr NewSequence(Scene& scene) {
    auto seq = std::make_shared<Sequence>();
    scene.Tweens().Add(seq);
    return seq;
}

// A sequence tied to an owner: it dies with it and is killed by Kill(owner).
template <typename Owner>
SequencePtr NewSequence(Owner& owner) {
    auto seq = std::make_shared<Sequence>();
    return Register(SceneOf(owner), seq, &owner, LifeOf(owner));
}

// Kills the tweens made on this target; returns how many.
template <typename Target>
int Kill(Target& target, bool complete = false) {
    return SceneOf(target).Tweens().Kill(&target, complete);
}
// For an object: the tweens on the object itself and on its transform.
inline int Kill(GameObject& object, bool complete = false) {
    return object.GetScene().Tweens().Kill(&object, complete) +
           object.GetScene().Tweens().Kill(&object.transform, complete);
}

}  // namespace Runtime::Tweens
