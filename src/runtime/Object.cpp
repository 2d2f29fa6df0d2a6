/*
 * Runs the object tree: local placements are combined up the parent chain into world ones, and
 * changes of parent, order, active state and components are passed on to the Scene. World values
 * are worked out on each query by walking up to the root, so moving a parent needs no update of
 * its children. Objects own their components but hold their children by plain pointer.
 */
#include "runtime/Object.h"

#include <algorithm>

#include "runtime/Log.h"
#include "runtime/Scene.h"

namespace Runtime {

// ---- Transform ---------------------------------------------------------------------------

Transform* Transform::Parent() const {
    GameObject* p = _owner.Parent();
    return p ? &p->transform : nullptr;
}

Affine Transform::WorldMatrix() const {
    Affine local = LocalMatrix();
    const Transform* p = Parent();
    return p ? p->WorldMatrix() * local : local;
}

Vec3 Transform::Position() const {
    const Transform* p = Parent();
    if (!p) return localPosition;
    // localPosition is given in the parent's space, so the parent's matrix maps it; this
    // transform's own rotation and scale do not move its origin.
    return p->TransformPoint(localPosition);
}

void Transform::SetPosition(Vec3 world) {
    const Transform* p = Parent();
    localPosition = p ? p->InverseTransformPoint(world) : world;
}

float Transform::Rotation() const {
    const Transform* p = Parent();
    // Angles add up the chain without wrapping: 300 degrees under a parent at 90 gives 390.
    return p ? p->Rotation() + localRotation : localRotation;
}

void Transform::SetRotation(float worldDegrees) {
    const Transform* p = Parent();
    localRotation = p ? worldDegrees - p->Rotation() : worldDegrees;
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    Vec2 xy = WorldMatrix().Apply(local.XY());
    float z = local.z;
    // Depth stays outside the 2D matrix: the z offsets from here up to the root are simply added,
    // unaffected by scale. A local z of 1 below offsets 2 and 3 gives 6.
    for (const Transform* t = this; t; t = t->Parent()) z += t->localPosition.z;
    return {xy.x, xy.y, z};
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    Vec2 xy = WorldMatrix().Inverse().Apply(world.XY());
    float z = world.z;
    for (const Transform* t = this; t; t = t->Parent()) z -= t->localPosition.z;
    return {xy.x, xy.y, z};
}

// ---- Component ---------------------------------------------------------------------------

Transform& Component::GetTransform() const { return _object->transform; }
Scene& Component::GetScene() const { return _object->GetScene(); }
const Time& Component::GetTime() const { return _object->GetScene().GetTime(); }

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) return;
    _enabled = enabled;
    if (!_destroyed) GetScene().Refresh(this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (_destroyed) {
        LogWarning("routine not started: its component is destroyed");
        return {};
    }
    Scene::DeferDestruction guard(GetScene());
    return GetScene().Routines().Start(std::move(routine), this);
}

void Component::StopAllRoutines() { GetScene().Routines().StopAllOf(this); }

// ---- GameObject --------------------------------------------------------------------------

GameObject::GameObject(Scene& scene, std::string name) : _scene(scene), _name(std::move(name)) {}

GameObject::~GameObject() = default;

bool GameObject::ActiveInHierarchy() const {
    for (const GameObject* o = this; o; o = o->_parent)
        if (!o->_activeSelf) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    _activeSelf = active;
    if (!_destroyed) _scene.RefreshSubtree(this);
}

// An object is not its own ancestor, and null gives false, which lets SetParent accept null to
// make a root.
bool GameObject::IsAncestorOf(const GameObject* other) const {
    for (const GameObject* o = other ? other->_parent : nullptr; o; o = o->_parent)
        if (o == this) return true;
    return false;
}

void GameObject::SetParent(GameObject* parent, bool keepWorld) {
    if (parent == _parent) return;
    // A cycle would leave the walks up the parent chain, such as WorldMatrix, without an end.
    if (parent == this || IsAncestorOf(parent)) {
        LogError("SetParent refused: " + _name + " cannot become a child of its own descendant");
        return;
    }
    if (parent && &parent->_scene != &_scene) {
        LogError("SetParent refused: " + _name + " and its new parent live in different scenes");
        return;
    }
    // The world values must be read before relinking, since afterwards they would be computed
    // through the new parent.
    Vec3 worldPos = transform.Position();
    float worldRot = transform.Rotation();
    Vec2 worldScale = transform.LossyScale();

    if (_parent) {
        std::erase(_parent->_children, this);
    } else {
        _scene.RemoveRoot(this);
    }
    _parent = parent;
    if (_parent) {
        _parent->_children.push_back(this);
    } else {
        _scene.AddRoot(this);
    }
    if (keepWorld) {
        transform.SetPosition(worldPos);
        transform.SetRotation(worldRot);
        // The local scale is the world scale divided by the parent's: 6 under a parent of 2
        // becomes 3. A parent scale of zero cannot be divided out, so the world value is then
        // stored as it is.
        Vec2 ps = _parent ? _parent->transform.LossyScale() : Vec2{1, 1};
        transform.localScale.x = ps.x != 0 ? worldScale.x / ps.x : worldScale.x;
        transform.localScale.y = ps.y != 0 ? worldScale.y / ps.y : worldScale.y;
    }
    if (!_destroyed) _scene.RefreshSubtree(this);
}

// Resolves one segment at a time: "a/b" tries each direct child named a and searches below it for
// b, moving on to the next a if that fails. The last segment is itself a bare name, so it may
// match deeper than a direct child.
GameObject* GameObject::FindChild(std::string_view path) const {
    std::string_view head = path;
    std::string_view rest;
    if (auto slash = path.find('/'); slash != std::string_view::npos) {
        head = path.substr(0, slash);
        rest = path.substr(slash + 1);
    }
    for (GameObject* child : _children) {
        if (child->_destroyed || child->_name != head) continue;
        if (rest.empty()) return child;
        if (GameObject* found = child->FindChild(rest)) return found;
    }
    if (rest.empty()) {
        // A bare name also matches deeper descendants, breadth first.
        for (GameObject* child : _children)
            if (!child->_destroyed)
                if (GameObject* found = child->FindChild(path)) return found;
    }
    return nullptr;
}

int GameObject::SiblingIndex() const {
    const auto& list = _parent ? _parent->_children : _scene.Roots();
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void GameObject::SetSiblingIndex(int index) {
    auto& list = _parent ? _parent->_children : _scene.RootList();
    std::erase(list, this);
    // The index counts places among the other siblings, as the object is already out of the list:
    // moving A to 1 in A, B, C gives B, A, C. Larger values are clamped to the end, which
    // SetAsLastSibling relies on.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
}

void GameObject::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void GameObject::SetAsFirstSibling() { SetSiblingIndex(0); }

void GameObject::Destroy() { _scene.Destroy(this); }

void GameObject::AttachComponent(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->_object = this;
    _components.push_back(std::move(component));
    InvalidateLookups();
    _scene.Register(raw);
    // A component added to a destroyed object is marked destroyed as well and skips the refresh;
    // its StartRoutine will then refuse to start anything.
    if (_destroyed) {
        raw->_destroyed = true;
        return;
    }
    _scene.Refresh(raw);
}

// Appends to out without clearing it, each object ahead of its descendants and siblings in list
// order.
void GameObject::CollectSubtree(std::vector<GameObject*>& out) const {
    out.push_back(const_cast<GameObject*>(this));
    for (GameObject* child : _children) child->CollectSubtree(out);
}

}  // namespace Runtime
