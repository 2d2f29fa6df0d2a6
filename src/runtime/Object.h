#pragma once
// Scene objects and components.
//
// A GameObject has a name, an active flag, a transform, a parent and children, and components.
// Components get the lifecycle calls of the frame loop:
//   Awake        once, when the object is first active in the hierarchy (at once on AddComponent
//                when it already is)
//   OnEnable     each time it becomes active and enabled
//   Start        once, before its first update while active and enabled
//   FixedUpdate  at 50 Hz of scaled time, Update and LateUpdate every frame
//   OnDisable    each time it stops being active and enabled (also before destruction)
//   OnDestroy    when destroyed (only if it had awoken)
//   OnApplicationPause(paused), OnApplicationQuit
// An exception escaping a lifecycle call is logged at error level; the frame goes on.
// Objects are owned by their Scene; destruction is deferred to the end of the frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/Hub.h"
#include "runtime/Lifetime.h"
#include "runtime/Math.h"
#include "runtime/Routine.h"

namespace Runtime {

class Scene;
class GameObject;
class Time;

namespace detail {
// A unique address per type: a cheap key for component lookups (comparing type_info can mean
// comparing type names).
template <typename T>
struct TypeKey {
    static constexpr char id = 0;
};
template <typename T>
const void* KeyOf() {
    return &TypeKey<T>::id;
}
}  // namespace detail

// Position, rotation (degrees about the view axis) and scale relative to the parent.
class Transform {
public:
    explicit Transform(GameObject& owner) : _owner(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Vec3 localPosition{};
    float localRotation = 0;  // degrees, counter-clockwise about z
    Vec3 localScale{1, 1, 1};

    GameObject& Owner() const { return _owner; }
    Transform* Parent() const;

    Affine LocalMatrix() const { return Affine::Trs(localPosition.XY(), localRotation, localScale.XY()); }
    Affine WorldMatrix() const;

    Vec3 Position() const;
    void SetPosition(Vec3 world);
    float Rotation() const;
    void SetRotation(float worldDegrees);
    Vec2 LossyScale() const { return WorldMatrix().Scale(); }

    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    void Translate(Vec3 delta) { localPosition += delta; }

private:
    GameObject& _owner;
};

class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& Object() const { return *_object; }
    Transform& GetTransform() const;
    Scene& GetScene() const;
    const Time& GetTime() const;

    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const { return _isOn; }
    bool IsDestroyed() const { return _destroyed; }
    bool HasStarted() const { return _started; }

    // Runs a routine owned by this component: it stops when the component is destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle& handle) { handle.Stop(); }
    void StopAllRoutines();

    // A token that expires when the component is destroyed.
    std::weak_ptr<const int> LifeToken() const { return _life.Token(); }

    // Subscribes to a hub (a Signal, a Document, or a Command or Query as its provider) for the
    // life of this component: the subscription is dropped when the component is destroyed (right
    // after its OnDestroy).
    template <typename HubT, typename Handler>
    void Listen(HubT& hub, Handler&& handler) {
        Connection connection = hub.Connect(std::forward<Handler>(handler));
        if (connection.Connected()) _connections.push_back(std::move(connection));
    }
    // Keeps a connection made elsewhere for the life of this component.
    void Keep(Connection connection) {
        if (connection.Connected()) _connections.push_back(std::move(connection));
    }
    // Wraps an asynchronous reply (any callable) so it never runs once this component is
    // destroyed (it goes with the component's life token).
    template <typename F>
    auto Guard(F callback) const {
        return Runtime::Guard(LifeToken(), std::move(callback));
    }

    template <typename T>
    T* GetComponent() const;

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

private:
    friend class Scene;
    friend class GameObject;
    GameObject* _object = nullptr;
    Lifetime _life;
    std::vector<Connection> _connections;
    std::uint64_t _order = 0;
    bool _enabled = true;
    bool _awoken = false;
    bool _isOn = false;
    bool _started = false;
    bool _destroyed = false;
};

class GameObject {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    Transform transform{*this};

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    Scene& GetScene() const { return _scene; }

    bool ActiveSelf() const { return _activeSelf; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    GameObject* Parent() const { return _parent; }
    // Moves the object under a new parent (null: a root). With keepWorld the world position,
    // rotation and scale stay; otherwise the local values stay.
    void SetParent(GameObject* parent, bool keepWorld = false);
    const std::vector<GameObject*>& Children() const { return _children; }
    // A descendant by name, or by a path of names separated by '/'.
    GameObject* FindChild(std::string_view path) const;
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    bool IsAncestorOf(const GameObject* other) const;

    // Adds a component; it awakes and enables at once when the object is active. (Should it
    // destroy its own object in Awake between frames, the object is gone when this returns.)
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args);
    template <typename T>
    T* GetComponent() const;
    template <typename T>
    std::vector<T*> GetComponents() const;
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <typename T>
    T* GetComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

    // Destroys the object and its children at the end of the frame.
    void Destroy();
    bool IsDestroyed() const { return _destroyed; }
    // Kept alive when the scene is cleared.
    void KeepAlive() { _keepAlive = true; }
    bool IsKeptAlive() const { return _keepAlive; }

    // A token that expires when the object is destroyed.
    std::weak_ptr<const int> LifeToken() const { return _life.Token(); }

    // Forgets cached component lookups (the component set changed).
    void InvalidateLookups() const { _lookups.clear(); }

private:
    friend class Scene;
    friend class Component;
    void AttachComponent(std::unique_ptr<Component> component);
    template <typename T>
    T* FindComponentUncached() const;
    void CollectSubtree(std::vector<GameObject*>& out) const;

    Scene& _scene;
    std::string _name;
    bool _activeSelf = true;
    bool _destroyed = false;
    bool _keepAlive = false;
    GameObject* _parent = nullptr;
    std::vector<GameObject*> _children;
    std::vector<std::unique_ptr<Component>> _components;
    Lifetime _life;
    mutable std::vector<std::pair<const void*, void*>> _lookups;  // type key -> first match as T*
};

// A weak reference to a component or object: Get() is null once it has been destroyed.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(T* target) : _target(target) {  // NOLINT: implicit by design, like a pointer
        if (target) _life = target->LifeToken();
    }
    T* Get() const { return _life.expired() ? nullptr : _target; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }

private:
    T* _target = nullptr;
    std::weak_ptr<const int> _life;
};

// A template: a factory that builds an object tree under a parent; copying it calls it.
template <typename T = GameObject>
class Template {
public:
    using Factory = std::function<T*(Scene&, GameObject* parent)>;
    Template() = default;
    Template(Factory factory) : _factory(std::move(factory)) {}  // NOLINT
    bool IsSet() const { return static_cast<bool>(_factory); }
    explicit operator bool() const { return IsSet(); }
    T* Instantiate(Scene& scene, GameObject* parent = nullptr) const {
        return _factory ? _factory(scene, parent) : nullptr;
    }

private:
    Factory _factory;
};

// ---- template members ----------------------------------------------------------------------

template <typename T, typename... Args>
T* GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from Runtime::Component");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    AttachComponent(std::move(owned));
    return raw;
}

template <typename T>
T* GameObject::FindComponentUncached() const {
    for (const auto& c : _components)
        if (!c->_destroyed)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <typename T>
T* GameObject::GetComponent() const {
    const void* key = detail::KeyOf<T>();
    for (const auto& [k, c] : _lookups)
        if (k == key) return static_cast<T*>(c);
    T* found = FindComponentUncached<T>();
    _lookups.emplace_back(key, found);
    return found;
}

template <typename T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : _components)
        if (!c->_destroyed)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (T* own = GetComponent<T>()) return own;
    for (GameObject* child : _children)
        if (T* found = child->GetComponentInChildren<T>(includeInactive)) return found;
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !ActiveInHierarchy()) return out;
    for (T* c : GetComponents<T>()) out.push_back(c);
    for (GameObject* child : _children)
        for (T* c : child->GetComponentsInChildren<T>(includeInactive)) out.push_back(c);
    return out;
}

template <typename T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->_parent)
        if (T* c = o->GetComponent<T>()) return c;
    return nullptr;
}

template <typename T>
T* Component::GetComponent() const {
    return _object->GetComponent<T>();
}

}  // namespace Runtime
