/*
 * Creates, refreshes, ticks and frees the objects and components of a scene. Raw pointers to them
 * sit in several lists, while the owning pointers live in the scene's object list and in each
 * object's component list. Destruction has two phases: an item is marked and queued at once, then
 * a flush runs its last callbacks and frees it when neither a tick nor a defer scope is open.
 * Component callbacks run inside such a scope with their exceptions logged, so a callback can
 * destroy its own object and one failure does not stop the frame.
 */
#include "runtime/Scene.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>

#include "runtime/Log.h"
#include "runtime/Ui.h"
#include "runtime/World.h"

namespace Runtime {

namespace {
Scene* g_current = nullptr;
constexpr int kMaxFixedStepsPerFrame = 8;

void ReportFailure(const Component* component, const char* what, const char* detail) {
    std::string line = std::string(what) + " failed on ";
    line += component ? component->Object().Name() : std::string("?");
    line += ": ";
    line += detail;
    LogError(line);
}
}  // namespace

Scene::Scene(Clock clock) : _clock(clock ? std::move(clock) : SteadyClock()), _ui(std::make_unique<UiSystem>(*this)) {
    // Both marks start at the same reading, so the first tick's delta covers the time since
    // construction.
    _startReal = _lastReal = _clock();
    if (!g_current) g_current = this;
}

Scene::~Scene() {
    _routines.StopAll();
    _tweens.KillAll();
    // Destruction waits while this flag is set, so it is cleared to let the calls below flush as
    // they go.
    _inTick = false;
    for (GameObject* root : std::vector<GameObject*>(_roots)) Destroy(root);
    FlushDestroyed();
    if (g_current == this) g_current = nullptr;
}

Scene* Scene::Current() { return g_current; }
void Scene::MakeCurrent() { g_current = this; }

GameObject* Scene::CreateObject(std::string name, GameObject* parent) {
    auto owned = std::make_unique<GameObject>(*this, std::move(name));
    GameObject* raw = owned.get();
    _objects.push_back(std::move(owned));
    // A parent that is null, already destroyed or from another scene is ignored, and the new
    // object becomes a root.
    if (parent && !parent->IsDestroyed() && &parent->GetScene() == this) {
        raw->_parent = parent;
        parent->_children.push_back(raw);
    } else {
        _roots.push_back(raw);
    }
    return raw;
}

void Scene::AddRoot(GameObject* object) { _roots.push_back(object); }
void Scene::RemoveRoot(GameObject* object) { std::erase(_roots, object); }

void Scene::Register(Component* component) {
    // A cached list for this component's type would lack the newcomer, so the lookups are rebuilt
    // on next use.
    _typeCache.clear();
    component->_order = ++_nextOrder;
    _components.push_back(component);
}

void Scene::EndDefer() {
    // Only the outermost scope flushes. Inside a tick even that one leaves the work to the end of
    // the frame.
    if (--_deferDepth == 0 && !_inTick) FlushDestroyed();
}

void Scene::CallGuarded(Component* component, void (Component::*method)(), const char* what) {
    // The guard also spans the catch blocks, so the component and its object still exist when a
    // failure report reads the object's name.
    DeferDestruction guard(*this);
    try {
        (component->*method)();
    } catch (const std::exception& e) {
        ReportFailure(component, what, e.what());
    } catch (...) {
        ReportFailure(component, what, "unknown exception");
    }
}

void Scene::Refresh(Component* c) {
    if (c->_destroyed) return;
    DeferDestruction guard(*this);  // the callbacks may destroy c; it must outlive this function
    GameObject& object = c->Object();
    bool active = object.ActiveInHierarchy();
    // Awake depends only on the object being active, so a disabled component still gets it, once.
    // The flag is set before the call so that a nested refresh cannot repeat it.
    if (active && !c->_awoken) {
        c->_awoken = true;
        CallGuarded(c, &Component::Awake, "Awake");
        if (c->_destroyed) return;
        // Awake may have switched the object off, so the earlier answer is stale.
        active = object.ActiveInHierarchy();
    }
    bool should = active && c->_enabled && !object.IsDestroyed();
    if (should && !c->_isOn) {
        // Set before the callback: if OnEnable triggers another refresh, that one sees the
        // component as already on.
        c->_isOn = true;
        CallGuarded(c, &Component::OnEnable, "OnEnable");
    } else if (!should && c->_isOn) {
        c->_isOn = false;
        CallGuarded(c, &Component::OnDisable, "OnDisable");
    }
}

void Scene::RefreshSubtree(GameObject* root) {
    DeferDestruction guard(*this);
    std::vector<GameObject*> objects;
    root->CollectSubtree(objects);
    for (GameObject* o : objects) {
        if (o->IsDestroyed()) continue;
        // Callbacks can add components to this object, which would invalidate iterators into its
        // own list, so a copy is walked.
        std::vector<Component*> comps;
        for (const auto& c : o->_components) comps.push_back(c.get());
        for (Component* c : comps) Refresh(c);
    }
}

// Marks the whole subtree without freeing it. Searches and callbacks skip its members from here
// on, although their memory lasts until the flush.
void Scene::MarkDestroyed(GameObject* object) {
    std::vector<GameObject*> objects;
    object->CollectSubtree(objects);
    _typeCache.clear();
    for (GameObject* o : objects) {
        o->_destroyed = true;
        o->_life.End();
        o->InvalidateLookups();
        for (const auto& c : o->_components) {
            c->_destroyed = true;
            c->_life.End();
        }
    }
}

void Scene::Destroy(GameObject* object) {
    if (!object || object->IsDestroyed() || &object->GetScene() != this) return;
    MarkDestroyed(object);
    _pendingObjects.push_back(object);
    if (!_inTick && _deferDepth == 0) FlushDestroyed();
}

void Scene::Destroy(Component* component) {
    if (!component || component->_destroyed) return;
    DestroyComponentLater(component);
    if (!_inTick && _deferDepth == 0) FlushDestroyed();
}

void Scene::DestroyComponentLater(Component* component) {
    _typeCache.clear();
    component->Object().InvalidateLookups();
    component->_destroyed = true;
    component->_life.End();
    _pendingComponents.push_back(component);
}

void Scene::Clear() {
    for (GameObject* root : std::vector<GameObject*>(_roots))
        if (!root->IsKeptAlive()) Destroy(root);
}

// Sends the closing callbacks. Refresh ignores components marked destroyed, so OnDisable has to
// come from here. A component that never awoke gets no OnDestroy.
void Scene::EndComponent(Component* c) {
    _routines.StopAllOf(c);
    if (c->_isOn) {
        c->_isOn = false;
        CallGuarded(c, &Component::OnDisable, "OnDisable");
    }
    if (c->_awoken) CallGuarded(c, &Component::OnDestroy, "OnDestroy");
    // Its subscriptions go with it (moved out first: dropping a handler may run destructors).
    auto connections = std::move(c->_connections);
    c->_connections.clear();
}

void Scene::FlushDestroyed() {
    // Callbacks run during a flush end their own defer scopes and land here again. They return at
    // once, and the loop below picks up whatever they queued.
    if (_flushing) return;
    if (_pendingObjects.empty() && _pendingComponents.empty()) return;
    _flushing = true;
    _ui->Invalidate();
    while (!_pendingObjects.empty() || !_pendingComponents.empty()) {
        // The batch is moved out so that callbacks can queue more without disturbing this
        // iteration.
        auto comps = std::move(_pendingComponents);
        _pendingComponents.clear();
        for (Component* c : comps) {
            EndComponent(c);
            // The raw pointer leaves the scene's list before the owner's list frees the component
            // below.
            std::erase(_components, c);
            c->Object().InvalidateLookups();
            auto& owned = c->Object()._components;
            std::erase_if(owned, [c](const auto& p) { return p.get() == c; });
        }
        auto objects = std::move(_pendingObjects);
        _pendingObjects.clear();
        for (GameObject* o : objects) {
            // An earlier entry may have taken this object with its subtree, so it is looked up by
            // address before being dereferenced.
            bool alive = std::any_of(_objects.begin(), _objects.end(), [o](const auto& p) { return p.get() == o; });
            if (alive) DestroyNow(o);
        }
    }
    _flushing = false;
}

void Scene::DestroyNow(GameObject* object) {
    std::vector<GameObject*> subtree;
    object->CollectSubtree(subtree);
    // Callbacks for the whole subtree run before any of it is freed, so they can still reach
    // parents, children and siblings.
    for (GameObject* o : subtree) {
        std::vector<Component*> comps;
        for (const auto& c : o->_components) comps.push_back(c.get());
        for (Component* c : comps) EndComponent(c);
    }
    // Callbacks may have reparented things; detach the root of the doomed tree now.
    subtree.clear();
    object->CollectSubtree(subtree);
    if (object->_parent) {
        std::erase(object->_parent->_children, object);
        object->_parent = nullptr;
    } else {
        RemoveRoot(object);
    }
    // Addresses are gathered while the objects are still readable. The raw lists are then purged
    // of them before the last erase frees the memory, and a child queued separately is dropped
    // from the queue too.
    std::unordered_set<const void*> doomed;
    for (GameObject* o : subtree) {
        doomed.insert(o);
        for (const auto& c : o->_components) doomed.insert(c.get());
    }
    std::erase_if(_components, [&](Component* c) { return doomed.count(c) > 0; });
    _typeCache.clear();
    std::erase_if(_pendingComponents, [&](Component* c) { return doomed.count(c) > 0; });
    std::erase_if(_pendingObjects, [&](GameObject* o) { return doomed.count(o) > 0; });
    std::erase_if(_objects, [&](const auto& p) { return doomed.count(p.get()) > 0; });
}

GameObject* Scene::Find(std::string_view name, bool includeInactive) const {
    for (const auto& o : _objects) {
        if (o->IsDestroyed() || o->Name() != name) continue;
        if (includeInactive || o->ActiveInHierarchy()) return o.get();
    }
    return nullptr;
}

void Scene::SetScreenSize(float width, float height) {
    if (width > 0 && height > 0) _screenSize = {width, height};
}

Camera* Scene::MainCamera() const {
    Camera* first = nullptr;
    for (Camera* c : FindObjectsOfType<Camera>()) {
        if (c->IsMain()) return c;
        if (!first) first = c;
    }
    return first;
}

void Scene::SetApplicationPaused(bool paused) {
    DeferDestruction guard(*this);
    // The list is copied because callbacks may add components. The guard keeps destroyed ones
    // allocated, so their flag can still be tested.
    std::vector<Component*> comps = _components;
    for (Component* c : comps) {
        if (c->_destroyed || !c->_isOn) continue;
        try {
            c->OnApplicationPause(paused);
        } catch (const std::exception& e) {
            ReportFailure(c, "OnApplicationPause", e.what());
        } catch (...) {
            ReportFailure(c, "OnApplicationPause", "unknown exception");
        }
    }
}

void Scene::NotifyApplicationQuit() {
    std::vector<Component*> comps = _components;
    for (Component* c : comps)
        if (!c->_destroyed && c->_isOn) CallGuarded(c, &Component::OnApplicationQuit, "OnApplicationQuit");
}

void Scene::Tick() {
    _inTick = true;

    double now = _clock();
    // A clock that steps backwards yields a zero delta instead of a negative one.
    double raw = std::max(0.0, now - _lastReal);
    _lastReal = now;
    _time._unscaledDeltaTime = raw;
    _time._realtime = now - _startReal;
    // The clamp precedes scaling. With the default limit of 1/3 s and scale 1, a 0.5 s stall gives
    // a delta of about 0.333 while the unscaled delta stays 0.5.
    _time._deltaTime = std::min(raw, _time._maximumDeltaTime) * _time._timeScale;
    _time._time += _time._deltaTime;
    ++_time._frameCount;

    _input.BeginFrame();
    _ui->ProcessInput(_input);

    auto walk = [this](auto&& body) {
        // Each walk copies the list afresh. Components created during one walk are first seen by
        // the next, and destroyed ones stay allocated until the tick ends.
        std::vector<Component*> comps = _components;
        for (Component* c : comps)
            if (!c->_destroyed && c->_isOn) body(c);
    };
    walk([this](Component* c) {
        // Later walks test this flag, so a component created after this pass waits for the next
        // frame's Start before it gets any update.
        if (!c->_started) {
            c->_started = true;
            CallGuarded(c, &Component::Start, "Start");
        }
    });

    _time._fixedAccumulator += _time._deltaTime;
    int steps = 0;
    // The tolerance lets a step run when rounding leaves the sum just under a full step. A delta
    // of 0.05 from an empty accumulator runs two 0.02 steps and carries 0.01 over.
    while (_time._fixedAccumulator + 1e-9 >= _time._fixedDeltaTime && steps < kMaxFixedStepsPerFrame) {
        _time._fixedAccumulator -= _time._fixedDeltaTime;
        _time._fixedTime += _time._fixedDeltaTime;
        ++steps;
        walk([this](Component* c) {
            if (c->_started) CallGuarded(c, &Component::FixedUpdate, "FixedUpdate");
        });
    }
    // At the cap, whole overdue steps are dropped so that the backlog cannot grow. From 0.3333,
    // eight steps leave 0.1733, which is reduced to 0.0133.
    if (steps == kMaxFixedStepsPerFrame) _time._fixedAccumulator = std::fmod(_time._fixedAccumulator, _time._fixedDeltaTime);

    walk([this](Component* c) {
        if (c->_started) CallGuarded(c, &Component::Update, "Update");
    });

    _routines.Step();
    _tweens.Update(_time._deltaTime, _time._unscaledDeltaTime);

    walk([this](Component* c) {
        if (c->_started) CallGuarded(c, &Component::LateUpdate, "LateUpdate");
    });

    _inTick = false;
    FlushDestroyed();
}

}  // namespace Runtime
