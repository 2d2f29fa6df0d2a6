#pragma once
// The scene: owns every object, the frame time, the routines, the tweens and the input, and runs
// the frame loop. One Tick is one frame:
//   time -> input and UI pointer events -> Start -> FixedUpdate (50 Hz catch-up) -> Update
//   -> routines -> tweens -> LateUpdate -> particles -> deferred destruction
// Everything happens on the thread that calls Tick (the main thread).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/Input.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"
#include "runtime/Time.h"
#include "runtime/Tween.h"

namespace Runtime {

class Camera;
class Canvas;
class UiSystem;

class Scene {
public:
    explicit Scene(Clock clock = SteadyClock());
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene that plain (non-component) objects use; the first scene created, or the last one
    // made current. Null when there is none.
    static Scene* Current();
    void MakeCurrent();

    GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
    // Destruction happens at the end of the frame. Outside a frame it happens at once, unless code
    // of the scene is running (a lifecycle call, a routine, a DeferDestruction scope): then at the
    // end of the outermost such call, so the code that asked can still touch the object.
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    // Destroys every object not kept alive (a scene change).
    void Clear();

    template <typename T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    template <typename T>
    T* FindObjectOfType(bool includeInactive = false) const;
    // The first object with this name (active ones only unless includeInactive).
    GameObject* Find(std::string_view name, bool includeInactive = false) const;
    const std::vector<GameObject*>& Roots() const { return _roots; }
    std::size_t ObjectCount() const { return _objects.size(); }

    // While one lives, destruction waits (wrap callbacks that arrive between frames in one, such as
    // network replies, so that they may destroy objects and go on using them until they return).
    class DeferDestruction {
    public:
        explicit DeferDestruction(Scene& scene) : _scene(scene) { ++_scene._deferDepth; }
        ~DeferDestruction() { _scene.EndDefer(); }
        DeferDestruction(const DeferDestruction&) = delete;
        DeferDestruction& operator=(const DeferDestruction&) = delete;

    private:
        Scene& _scene;
    };

    // Runs one frame, reading the clock once.
    void Tick();
    bool InTick() const { return _inTick; }
    void SetApplicationPaused(bool paused);
    // Tells every active component that the application is about to end.
    void NotifyApplicationQuit();

    Time& GetTime() { return _time; }
    const Time& GetTime() const { return _time; }
    RoutineRunner& Routines() { return _routines; }
    // A scene-wide routine, not tied to a component.
    RoutineHandle StartRoutine(Routine routine) {
        DeferDestruction guard(*this);
        return _routines.Start(std::move(routine));
    }
    TweenManager& Tweens() { return _tweens; }
    Input& GetInput() { return _input; }
    const Input& GetInput() const { return _input; }

    // Screen size in pixels (the platform sets it every frame; default portrait 1080 x 1920).
    void SetScreenSize(float width, float height);
    Vec2 ScreenSize() const { return _screenSize; }

    // The main camera: the first active camera marked main, else the first active camera.
    Camera* MainCamera() const;
    UiSystem& Ui() { return *_ui; }
    const UiSystem& Ui() const { return *_ui; }


    // Internal, for GameObject and Component.
    void RefreshSubtree(GameObject* root);
    void Refresh(Component* component);
    void Register(Component* component);
    void DestroyComponentLater(Component* component);
    void MarkDestroyed(GameObject* object);
    void AddRoot(GameObject* object);
    void RemoveRoot(GameObject* object);
    std::vector<GameObject*>& RootList() { return _roots; }

private:
    template <typename T>
    const std::vector<std::pair<Component*, void*>>& AllOfType() const;
    void FlushDestroyed();
    void EndDefer();
    void DestroyNow(GameObject* object);
    void EndComponent(Component* component);
    void CallGuarded(Component* component, void (Component::*method)(), const char* what);

    Clock _clock;
    double _startReal = 0;
    double _lastReal = 0;
    Time _time;
    RoutineRunner _routines{_time};
    TweenManager _tweens;
    Input _input;
    std::unique_ptr<UiSystem> _ui;
    Vec2 _screenSize{1080, 1920};

    std::vector<std::unique_ptr<GameObject>> _objects;
    std::vector<GameObject*> _roots;
    std::vector<Component*> _components;  // in creation order
    // Every live component of a type, by type key; cleared whenever components come or go.
    mutable std::unordered_map<const void*, std::vector<std::pair<Component*, void*>>> _typeCache;
    std::vector<GameObject*> _pendingObjects;
    std::vector<Component*> _pendingComponents;
    std::uint64_t _nextOrder = 0;
    bool _inTick = false;
    int _deferDepth = 0;
    bool _flushing = false;
};

template <typename T>
const std::vector<std::pair<Component*, void*>>& Scene::AllOfType() const {
    const void* key = detail::KeyOf<T>();
    auto it = _typeCache.find(key);
    if (it != _typeCache.end()) return it->second;
    std::vector<std::pair<Component*, void*>> list;
    for (Component* c : _components) {
        if (c->IsDestroyed()) continue;
        if (T* t = dynamic_cast<T*>(c)) list.emplace_back(c, static_cast<void*>(t));
    }
    return _typeCache.emplace(key, std::move(list)).first->second;
}

template <typename T>
std::vector<T*> Scene::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (const auto& [c, t] : AllOfType<T>())
        if (includeInactive || c->IsActiveAndEnabled()) out.push_back(static_cast<T*>(t));
    return out;
}

template <typename T>
T* Scene::FindObjectOfType(bool includeInactive) const {
    for (const auto& [c, t] : AllOfType<T>())
        if (includeInactive || c->IsActiveAndEnabled()) return static_cast<T*>(t);
    return nullptr;
}

}  // namespace Runtime
