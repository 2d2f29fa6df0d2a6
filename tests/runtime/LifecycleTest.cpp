/*
 * Drives a stepped scene by hand and checks when components receive their lifecycle calls, when
 * destroyed objects really disappear, and how lookups follow the hierarchy. Most tests attach a
 * recording component that appends tagged entries to a journal, then compare the whole journal so
 * that a missing, extra or misplaced call fails. Activation and destruction act at once between
 * frames, while destruction requested during a frame waits for its end. The journal has to outlive
 * the scene, because tearing the scene down still triggers callbacks that write to it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Stepper.h"

namespace {

using Runtime::Component;
using Runtime::GameObject;

// Records every lifecycle call into a shared journal.
class Recorder : public Component {
public:
    // The journal is borrowed, not owned, and several recorders may share one. The tag tells their
    // entries apart.
    explicit Recorder(std::vector<std::string>* journal, std::string tag = "r") : _journal(journal), _tag(tag) {}
    int updates = 0, fixedUpdates = 0, lateUpdates = 0;
    bool throwInUpdate = false;

protected:
    void Awake() override { Note("awake"); }
    void OnEnable() override { Note("enable"); }
    void Start() override { Note("start"); }
    void Update() override {
        // Only the first call is noted, which keeps journals short over many steps; the counter
        // holds the full number. It is raised before the throw, so failing updates are counted
        // too.
        if (updates == 0) Note("update");
        ++updates;
        if (throwInUpdate) throw std::runtime_error("update broke");
    }
    void FixedUpdate() override { ++fixedUpdates; }
    void LateUpdate() override {
        if (lateUpdates == 0) Note("late");
        ++lateUpdates;
    }
    void OnDisable() override { Note("disable"); }
    void OnDestroy() override { Note("destroy"); }
    void OnApplicationPause(bool paused) override { Note(paused ? "pause" : "resume"); }

private:
    void Note(const char* what) { _journal->push_back(_tag + ":" + what); }
    std::vector<std::string>* _journal;
    std::string _tag;
};

using Journal = std::vector<std::string>;

TEST(LifecycleTest, FullOrderFromAwakeToDestroy) {
    Journal j;  // outlives the scene, whose teardown still reports
    RuntimeTest::SteppedScene s;
    GameObject* o = s.scene.CreateObject("thing");
    auto* r = o->AddComponent<Recorder>(&j);
    EXPECT_EQ(j, (Journal{"r:awake", "r:enable"}));  // at once: the object is active

    s.Step();
    EXPECT_EQ(j, (Journal{"r:awake", "r:enable", "r:start", "r:update", "r:late"}));

    j.clear();
    s.scene.SetApplicationPaused(true);
    s.scene.SetApplicationPaused(false);
    o->SetActive(false);
    s.Step();
    EXPECT_EQ(r->updates, 1);  // no update while inactive
    o->SetActive(true);
    r->SetEnabled(false);
    o->Destroy();
    // Deactivating gives the first disable and reactivating the enable, without a second awake.
    // SetEnabled(false) gives the last disable, so Destroy finds the component already disabled
    // and adds only destroy.
    EXPECT_EQ(j, (Journal{"r:pause", "r:resume", "r:disable", "r:enable", "r:disable", "r:destroy"}));
    EXPECT_EQ(s.scene.ObjectCount(), 0u);
}

TEST(LifecycleTest, InactiveObjectAwakesOnFirstActivationAndStartsBeforeFirstUpdate) {
    Journal j;  // outlives the scene, whose teardown still reports
    RuntimeTest::SteppedScene s;
    GameObject* parent = s.scene.CreateObject("parent");
    // The child is never switched off itself. It is inactive through its parent, so activating the
    // parent is enough to awaken it.
    parent->SetActive(false);
    GameObject* child = s.scene.CreateObject("child", parent);
    child->AddComponent<Recorder>(&j);
    s.Step();
    EXPECT_TRUE(j.empty());

    parent->SetActive(true);
    EXPECT_EQ(j, (Journal{"r:awake", "r:enable"}));
    s.Step();
    EXPECT_EQ(j, (Journal{"r:awake", "r:enable", "r:start", "r:update", "r:late"}));

    // A disabled component still awakes with its object but is neither enabled nor started.
    static Journal k;
    GameObject* other = s.scene.CreateObject("other");
    other->SetActive(false);
    // This journal is static because it is declared after the scene. A plain local would be
    // destroyed first, and the recorder would write to a dead vector during the scene's teardown.
    auto* r2 = other->AddComponent<Recorder>(&k, "d");
    r2->SetEnabled(false);
    other->SetActive(true);
    s.Step();
    EXPECT_EQ(k, (Journal{"d:awake"}));
    // Destroying a component that never awoke calls nothing.
    static Journal never;
    GameObject* hidden = s.scene.CreateObject("hidden");
    hidden->SetActive(false);
    hidden->AddComponent<Recorder>(&never, "n");
    hidden->Destroy();
    EXPECT_TRUE(never.empty());
}

TEST(LifecycleTest, DestroyDuringFrameIsDeferredAndComponentsAddedInUpdateStartNextFrame) {
    Journal j;  // outlives the scene, whose teardown still reports
    RuntimeTest::SteppedScene s;
    struct Spawner : Component {
        Journal* j = nullptr;
        GameObject* victim = nullptr;
        void Update() override {
            // The pointer is cleared after use, so the spawner acts in one frame only and never
            // touches the victim after it is gone.
            if (!victim) return;
            victim->Destroy();
            EXPECT_TRUE(victim->IsDestroyed());
            // The two objects are the victim and the spawner; "late" is not created until after
            // this check.
            EXPECT_EQ(GetScene().ObjectCount(), 2u);  // still there until the frame ends
            victim = nullptr;
            GetScene().CreateObject("late")->AddComponent<Recorder>(j, "late");
        }
    };
    GameObject* victim = s.scene.CreateObject("victim");
    victim->AddComponent<Recorder>(&j, "v");
    Runtime::Ref<GameObject> ref(victim);
    auto* spawner = s.scene.CreateObject("spawner")->AddComponent<Spawner>();
    spawner->j = &j;
    spawner->victim = victim;

    j.clear();
    s.Step();
    EXPECT_FALSE(ref);
    // The victim was created first, so it starts and updates before the spawner destroys it. It
    // then gets no late update, only disable and destroy at the end of the frame. The new object
    // awakes immediately, but its start waits for the next step.
    EXPECT_EQ(j, (Journal{"v:start", "v:update", "late:awake", "late:enable", "v:disable", "v:destroy"}));
    j.clear();
    s.Step();
    EXPECT_EQ(j, (Journal{"late:start", "late:update", "late:late"}));
}

// A singleton: a duplicate removes itself in Awake and still finishes its set-up.
struct Single : Component {
    // The pointer is shared by the whole process and not tied to a scene, so a test using it must
    // leave it null for whatever runs next.
    static inline Single* instance = nullptr;
    int setups = 0;
    void Awake() override {
        if (!instance) instance = this;
        else if (instance != this) Object().Destroy();
        ++setups;  // runs after the Destroy call: the object must still exist here
    }
    void OnDestroy() override {
        // The check matters when a duplicate is destroyed: without it, the duplicate would clear
        // the pointer to the surviving first instance.
        if (instance == this) instance = nullptr;
    }
};
struct Plain : Component {
    int value = 1;
};

TEST(LifecycleTest, CodeThatDestroysItsOwnObjectBetweenFramesMayGoOnUsingIt) {
    RuntimeTest::SteppedScene s;
    s.scene.CreateObject("first")->AddComponent<Single>();
    GameObject* second = s.scene.CreateObject("second");
    Runtime::Ref<GameObject> ref(second);
    second->AddComponent<Single>();
    EXPECT_FALSE(ref);                      // gone once Awake returned
    EXPECT_EQ(s.scene.ObjectCount(), 1u);

    // The same for a routine started between frames, and for a reply callback in a guard.
    auto* host = s.scene.CreateObject("host")->AddComponent<Plain>();
    int after = 0;
    // The lambda captures nothing and takes pointers as parameters, because a coroutine copies its
    // parameters into its own frame. Captures would stay in the temporary lambda object, which is
    // gone after this statement.
    host->StartRoutine([](Plain* h, int* after) -> Runtime::Routine {
        h->Object().Destroy();
        *after = h->value;  // still valid until the routine suspends
        co_await Runtime::NextFrame();
        ++*after;  // never reached: the routine stopped with its component
    }(host, &after));
    // The routine ran inside StartRoutine up to its first suspension, so it could still read
    // value, which is 1, after destroying its host. The host is gone by the time the call returns,
    // and the step below cannot resume the routine.
    EXPECT_EQ(after, 1);
    EXPECT_EQ(s.scene.ObjectCount(), 1u);
    s.Step();
    EXPECT_EQ(after, 1);

    GameObject* popup = s.scene.CreateObject("popup");
    {
        // The guard holds back destruction until its scope closes. That is why the name can still
        // be read after Destroy, while the count below is already down to the one singleton
        // object.
        Runtime::Scene::DeferDestruction guard(s.scene);
        popup->Destroy();
        EXPECT_EQ(popup->Name(), "popup");
    }
    EXPECT_EQ(s.scene.ObjectCount(), 1u);
    Single::instance = nullptr;
}

TEST(LifecycleTest, FixedUpdateRunsAtFiftyHertzOfScaledTime) {
    Journal j;  // outlives the scene, whose teardown still reports
    RuntimeTest::SteppedScene s;
    auto* r = s.scene.CreateObject("f")->AddComponent<Recorder>(&j);
    s.Step(0.05, 10);  // 0.5 s
    // Fifty hertz means a fixed step of 0.02 s, so 0.5 s holds 25 of them. Each frame of 0.05 s
    // covers two and a half, so the remainder must carry over: dropping it would give only 20.
    EXPECT_EQ(r->fixedUpdates, 25);
    s.scene.GetTime().SetTimeScale(0);
    s.Step(0.05, 10);
    EXPECT_EQ(r->fixedUpdates, 25);
    // A time scale of 0 stops the fixed updates but not the ordinary ones, which ran in all 20
    // frames.
    EXPECT_EQ(r->updates, 20);
}

TEST(LifecycleTest, ThrowingUpdateIsLoggedAndOthersStillRun) {
    Journal j;
    RuntimeTest::SteppedScene s;
    RuntimeTest::LogCapture log;
    auto* bad = s.scene.CreateObject("bad")->AddComponent<Recorder>(&j, "bad");
    bad->throwInUpdate = true;
    auto* good = s.scene.CreateObject("good")->AddComponent<Recorder>(&j, "good");
    s.Step(0.016, 3);
    EXPECT_EQ(good->updates, 3);
    // Throwing in Update neither disables the component nor cancels its late update, and it is
    // logged again in each of the three frames.
    EXPECT_EQ(bad->lateUpdates, 3);
    EXPECT_EQ(log.Errors(), 3);
    // The exception text, "update broke", does not contain "bad", so the match has to come from
    // the logged object's name.
    EXPECT_NE(log.lines[0].second.find("bad"), std::string::npos);
}

TEST(LifecycleTest, HierarchyFindAndReparenting) {
    Journal j;  // outlives the scene, whose teardown still reports
    RuntimeTest::SteppedScene s;
    GameObject* root = s.scene.CreateObject("root");
    GameObject* a = s.scene.CreateObject("a", root);
    GameObject* b = s.scene.CreateObject("b", a);
    b->AddComponent<Recorder>(&j);
    root->transform.localPosition = {10, 0, 0};
    root->transform.localScale = {2, 2, 1};
    b->transform.localPosition = {1, 1, 0};

    EXPECT_EQ(root->FindChild("a/b"), b);
    // A bare name also matches deeper descendants: b is a grandchild of root here.
    EXPECT_EQ(root->FindChild("b"), b);
    EXPECT_EQ(root->FindChild("a/x"), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), b->GetComponent<Recorder>());
    // The root's scale applies before its offset: 10 + 2 * 1 = 12 and 0 + 2 * 1 = 2. The object a
    // between them adds nothing, as it keeps its default transform.
    EXPECT_EQ(b->transform.Position(), (Runtime::Vec3{12, 2, 0}));

    b->SetParent(root, false);
    b->SetParent(b, false);  // refused
    root->SetParent(b);      // refused: b is a descendant
    EXPECT_EQ(b->Parent(), root);
    EXPECT_EQ(root->Parent(), nullptr);

    b->SetParent(nullptr, true);  // detach, keeping the world place
    EXPECT_EQ(b->transform.Position(), (Runtime::Vec3{12, 2, 0}));
    // With no parent left to supply the root's scale of 2, b takes it into its own local scale.
    EXPECT_FLOAT_EQ(b->transform.localScale.x, 2);

    a->SetActive(false);
    // Deactivating a does not hide the recorder, because b was detached from that branch.
    // Reparenting b under the inactive a does hide it, which also produces the r:disable checked
    // below.
    EXPECT_EQ(s.scene.FindObjectsOfType<Recorder>().size(), 1u);
    b->SetParent(a);
    EXPECT_TRUE(s.scene.FindObjectsOfType<Recorder>().empty());
    EXPECT_EQ(s.scene.FindObjectsOfType<Recorder>(true).size(), 1u);  // inactive ones included
    EXPECT_EQ(s.scene.Find("b"), nullptr);
    EXPECT_EQ(s.scene.Find("b", true), b);
    EXPECT_EQ(j.back(), "r:disable");

    // Clearing the scene keeps objects marked to live for the whole run.
    root->KeepAlive();
    s.scene.Clear();
    // Clear removes a together with b beneath it; root stays because it was marked, not because it
    // is a root.
    EXPECT_EQ(s.scene.Roots(), (std::vector<GameObject*>{root}));
}

TEST(LifecycleTest, LookupsSeeComponentsComingAndGoing) {
    struct A : Component {};
    // B derives from A so that the lookups below must match by base type and not just by exact
    // type.
    struct B : A {};
    RuntimeTest::SteppedScene s;
    GameObject* o = s.scene.CreateObject("o");
    EXPECT_EQ(o->GetComponent<A>(), nullptr);  // a miss is remembered...
    EXPECT_TRUE(s.scene.FindObjectsOfType<A>().empty());
    B* b = o->AddComponent<B>();  // ...and forgotten when the components change
    EXPECT_EQ(o->GetComponent<A>(), b);
    EXPECT_EQ(s.scene.FindObjectOfType<A>(), b);
    A* a = s.scene.CreateObject("p")->AddComponent<A>();
    // Results come in creation order, and the earlier empty answer for A must not be reused.
    EXPECT_EQ(s.scene.FindObjectsOfType<A>(), (std::vector<A*>{b, a}));
    // This destroys the component alone. The object o stays, so its remembered lookup has to be
    // dropped as well, or it would return a dangling pointer.
    s.scene.Destroy(b);
    EXPECT_EQ(o->GetComponent<A>(), nullptr);
    EXPECT_EQ(s.scene.FindObjectsOfType<A>(), (std::vector<A*>{a}));
    a->Object().Destroy();
    EXPECT_EQ(s.scene.FindObjectOfType<A>(true), nullptr);
}

TEST(LifecycleTest, TemplatesBuildAFreshCopyEachTime) {
    Journal j;  // outlives the scene, whose teardown still reports
    RuntimeTest::SteppedScene s;
    // The builder runs once per Instantiate, so each copy is made from scratch under the given
    // parent. It holds the journal by reference, which must therefore outlive the template's use.
    Runtime::Template<Recorder> prefab([&j](Runtime::Scene& scene, GameObject* parent) {
        GameObject* o = scene.CreateObject("Coin", parent);
        return o->AddComponent<Recorder>(&j, "coin");
    });
    GameObject* holder = s.scene.CreateObject("holder");
    Recorder* a = prefab.Instantiate(s.scene, holder);
    Recorder* b = prefab.Instantiate(s.scene, holder);
    EXPECT_NE(a, b);
    EXPECT_EQ(holder->Children().size(), 2u);
    // A template without a builder yields an empty result instead of failing.
    EXPECT_FALSE(Runtime::Template<Recorder>().Instantiate(s.scene));
}

}  // namespace
