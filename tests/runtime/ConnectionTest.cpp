// Connections, Component::Listen and Component::Guard, for every hub kind: a listener that is
// destroyed in the middle of a walk or before a deferred reply never runs, the subscriber count
// returns to where it was, and a connection that outlives its hub is harmless (run under asan).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Stepper.h"
#include "runtime/Hub.h"
#include "runtime/Object.h"
#include "runtime/Scene.h"

namespace {

using Runtime::Component;
using Runtime::Connection;

// A listener.
class Probe : public Component {};

// One hub kind as the table sees it. Every function works on the hub made by `make`.
struct HubKind {
    std::string name;
    // Makes a fresh hub; the returned object owns it.
    std::function<std::shared_ptr<void>()> make;
    // Subscribers (for a command or query: 1 while it has a provider).
    std::function<std::size_t(void* hub)> count;
    // Subscribes `run` through the component's Listen.
    std::function<void(void* hub, Component& listener, std::function<void()> run)> listen;
    // Subscribes `run` through a bare connection.
    std::function<Connection(void* hub, std::function<void()> run)> connect;
    // Subscribes `run` for the hub's life (runs before later subscribers).
    std::function<void(void* hub, std::function<void()> run)> addFirst;
    // Raises the hub (for a command or query: invokes or asks it).
    std::function<void(void* hub)> raise;
    // Whether several subscribers are walked in one raise.
    bool multicast = true;
};

template <typename H>
H& As(void* hub) {
    return *static_cast<H*>(hub);
}

std::vector<HubKind> Kinds() {
    using Sig = Runtime::Signal<int>;
    using Bare = Runtime::Signal<>;
    using Doc = Runtime::Document<std::string>;
    using Cmd = Runtime::Command<int>;
    using Qry = Runtime::Query<int(int)>;
    std::vector<HubKind> kinds;

    kinds.push_back(HubKind{
        "Signal",
        [] { return std::make_shared<Sig>("T.Signal"); },
        [](void* h) { return As<Sig>(h).Count(); },
        [](void* h, Component& c, std::function<void()> run) { c.Listen(As<Sig>(h), [run](int) { run(); }); },
        [](void* h, std::function<void()> run) { return As<Sig>(h).Connect([run](int) { run(); }); },
        [](void* h, std::function<void()> run) { As<Sig>(h).Add([run](int) { run(); }); },
        [](void* h) { As<Sig>(h).Invoke(1); },
    });
    kinds.push_back(HubKind{
        "SignalWithoutEmptyHandler",
        [] { return std::make_shared<Bare>("T.Bare", false); },
        [](void* h) { return As<Bare>(h).Count(); },
        [](void* h, Component& c, std::function<void()> run) { c.Listen(As<Bare>(h), run); },
        [](void* h, std::function<void()> run) { return As<Bare>(h).Connect(run); },
        [](void* h, std::function<void()> run) { As<Bare>(h).Add(run); },
        [](void* h) { As<Bare>(h).Invoke(); },
    });
    kinds.push_back(HubKind{
        "Document",
        [] { return std::make_shared<Doc>("T.Document"); },
        [](void* h) { return As<Doc>(h).Count(); },
        [](void* h, Component& c, std::function<void()> run) {
            c.Listen(As<Doc>(h), [run](const std::string&) { run(); });
        },
        [](void* h, std::function<void()> run) {
            return As<Doc>(h).Connect([run](const std::string&) { run(); });
        },
        [](void* h, std::function<void()> run) { As<Doc>(h).Add([run](const std::string&) { run(); }); },
        [](void* h) { As<Doc>(h).Publish("v"); },
    });
    kinds.push_back(HubKind{
        "Command",
        [] { return std::make_shared<Cmd>("T.Command"); },
        [](void* h) { return std::size_t(As<Cmd>(h).IsAssigned() ? 1 : 0); },
        [](void* h, Component& c, std::function<void()> run) { c.Listen(As<Cmd>(h), [run](int) { run(); }); },
        [](void* h, std::function<void()> run) { return As<Cmd>(h).Connect([run](int) { run(); }); },
        [](void* h, std::function<void()> run) { As<Cmd>(h).Assign([run](int) { run(); }); },
        [](void* h) { As<Cmd>(h).Invoke(1); },
        false,
    });
    kinds.push_back(HubKind{
        "Query",
        [] { return std::make_shared<Qry>("T.Query"); },
        [](void* h) { return std::size_t(As<Qry>(h).IsAssigned() ? 1 : 0); },
        [](void* h, Component& c, std::function<void()> run) {
            c.Listen(As<Qry>(h), [run](int v) {
                run();
                return v;
            });
        },
        [](void* h, std::function<void()> run) {
            return As<Qry>(h).Connect([run](int v) {
                run();
                return v;
            });
        },
        [](void* h, std::function<void()> run) {
            As<Qry>(h).Assign([run](int v) {
                run();
                return v;
            });
        },
        [](void* h) { (void)As<Qry>(h).Ask(1); },
        false,
    });
    return kinds;
}

class ConnectionTable : public ::testing::TestWithParam<HubKind> {
protected:
    RuntimeTest::SteppedScene stepped;
    RuntimeTest::LogCapture log;

    Probe* MakeProbe(const char* name) { return stepped.scene.CreateObject(name)->AddComponent<Probe>(); }
};

// The kinds that walk several subscribers in one raise (a command or a query has one provider:
// there is no walk for a listener to be destroyed in).
std::vector<HubKind> WalkingKinds() {
    std::vector<HubKind> kinds;
    for (HubKind& kind : Kinds())
        if (kind.multicast) kinds.push_back(std::move(kind));
    return kinds;
}

class WalkTable : public ConnectionTable {};

// A listener destroyed by an earlier handler of the same walk is skipped; the count returns.
TEST_P(WalkTable, ListenerDestroyedInTheMiddleOfAWalkNeverRuns) {
    const HubKind& kind = GetParam();
    auto hub = kind.make();
    const std::size_t before = kind.count(hub.get());

    Probe* victim = MakeProbe("victim");
    int victimRuns = 0, killerRuns = 0;
    kind.addFirst(hub.get(), [&] {
        ++killerRuns;
        if (victim) {
            victim->Object().Destroy();  // between frames: destroyed at once
            victim = nullptr;
        }
    });
    const std::size_t withKiller = kind.count(hub.get());
    kind.listen(hub.get(), *victim, [&] { ++victimRuns; });
    EXPECT_EQ(kind.count(hub.get()), withKiller + 1);

    kind.raise(hub.get());
    EXPECT_EQ(killerRuns, 1);
    EXPECT_EQ(victimRuns, 0);
    EXPECT_EQ(kind.count(hub.get()), withKiller);
    kind.raise(hub.get());
    EXPECT_EQ(victimRuns, 0);
    EXPECT_GE(withKiller, before);
}

// A bare connection dropped by an earlier handler of the same walk is skipped too.
TEST_P(WalkTable, ConnectionDroppedInTheMiddleOfAWalkNeverRuns) {
    const HubKind& kind = GetParam();
    auto hub = kind.make();
    Connection later;
    int laterRuns = 0;
    kind.addFirst(hub.get(), [&] { later.Disconnect(); });
    const std::size_t withDropper = kind.count(hub.get());
    later = kind.connect(hub.get(), [&] { ++laterRuns; });
    ASSERT_TRUE(later.Connected());
    kind.raise(hub.get());
    EXPECT_EQ(laterRuns, 0);
    EXPECT_FALSE(later.Connected());
    EXPECT_EQ(kind.count(hub.get()), withDropper);
}

// The listener's handler starts an asynchronous request whose reply is guarded by the
// listener; the listener is destroyed before the reply comes: the reply never runs, and the
// listener's subscription is gone.
TEST_P(ConnectionTable, ListenerDestroyedBeforeADeferredReplyNeverRunsIt) {
    const HubKind& kind = GetParam();
    auto hub = kind.make();
    const std::size_t before = kind.count(hub.get());

    Probe* listener = MakeProbe("listener");
    std::vector<std::function<void(const std::string&)>> pendingReplies;
    int replies = 0, runs = 0;
    kind.listen(hub.get(), *listener, [&] {
        ++runs;
        pendingReplies.push_back(listener->Guard([&](const std::string&) { ++replies; }));
    });
    kind.raise(hub.get());
    ASSERT_EQ(runs, 1);
    ASSERT_EQ(pendingReplies.size(), 1u);

    listener->Object().Destroy();
    EXPECT_EQ(kind.count(hub.get()), before);
    for (auto& reply : pendingReplies) reply("late");
    EXPECT_EQ(replies, 0);

    kind.raise(hub.get());
    EXPECT_EQ(runs, 1);
}

// The same reply, when the listener still lives, runs.
TEST_P(ConnectionTable, GuardedReplyRunsWhileTheListenerLives) {
    const HubKind& kind = GetParam();
    auto hub = kind.make();
    Probe* listener = MakeProbe("listener");
    std::function<void(const std::string&)> reply;
    std::string got;
    kind.listen(hub.get(), *listener,
                [&] { reply = listener->Guard([&](const std::string& v) { got = v; }); });
    kind.raise(hub.get());
    reply("answer");
    EXPECT_EQ(got, "answer");
}

// A destroyed listener, a dropped connection: the count goes back to where it was.
TEST_P(ConnectionTable, CountReturnsWhenListenersAndConnectionsGo) {
    const HubKind& kind = GetParam();
    auto hub = kind.make();
    const std::size_t before = kind.count(hub.get());
    Probe* listener = MakeProbe("listener");
    kind.listen(hub.get(), *listener, [] {});
    {
        Connection connection = kind.connect(hub.get(), [] {});
        EXPECT_TRUE(connection.Connected());
        if (kind.multicast) {
            EXPECT_EQ(kind.count(hub.get()), before + 2);
        }
    }
    if (kind.multicast) {
        EXPECT_EQ(kind.count(hub.get()), before + 1);
    } else {
        // The bare connection replaced the listener's provider, then took it away with it.
        EXPECT_EQ(kind.count(hub.get()), before);
    }
    listener->Object().Destroy();
    EXPECT_EQ(kind.count(hub.get()), before);
}

// Moving a connection keeps one subscription; destroying the moved-to one ends it.
TEST_P(ConnectionTable, MovedConnectionKeepsOneSubscription) {
    const HubKind& kind = GetParam();
    auto hub = kind.make();
    const std::size_t before = kind.count(hub.get());
    int runs = 0;
    Connection first = kind.connect(hub.get(), [&] { ++runs; });
    Connection second = std::move(first);
    EXPECT_FALSE(first.Connected());  // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_TRUE(second.Connected());
    kind.raise(hub.get());
    EXPECT_EQ(runs, 1);
    second = Connection();
    EXPECT_EQ(kind.count(hub.get()), before);
    kind.raise(hub.get());
    EXPECT_EQ(runs, 1);
}

// The hub dies first: the connection (and a component listening to it) must not touch it.
TEST_P(ConnectionTable, ConnectionOutlivingItsHubIsSafe) {
    const HubKind& kind = GetParam();
    auto hub = kind.make();
    Connection connection = kind.connect(hub.get(), [] {});
    Probe* listener = MakeProbe("listener");
    kind.listen(hub.get(), *listener, [] {});
    hub.reset();
    EXPECT_FALSE(connection.Connected());
    connection.Disconnect();
    Connection moved = std::move(connection);
    listener->Object().Destroy();  // drops its connection to the dead hub
}

// ResetHubs puts the hub back to its initial state: listeners' subscriptions are gone (their
// connections then drop nothing).
TEST_P(ConnectionTable, ResetHubsReturnsToTheInitialState) {
    const HubKind& kind = GetParam();
    auto hub = kind.make();
    const std::size_t before = kind.count(hub.get());
    int runs = 0;
    Connection connection = kind.connect(hub.get(), [&] { ++runs; });
    kind.addFirst(hub.get(), [&] { ++runs; });
    Runtime::ResetHubs();
    EXPECT_EQ(kind.count(hub.get()), before);
    EXPECT_FALSE(connection.Connected());
    kind.raise(hub.get());
    EXPECT_EQ(runs, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryHubKind, ConnectionTable, ::testing::ValuesIn(Kinds()),
                         [](const ::testing::TestParamInfo<HubKind>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(EveryWalkingHubKind, WalkTable, ::testing::ValuesIn(WalkingKinds()),
                         [](const ::testing::TestParamInfo<HubKind>& info) { return info.param.name; });

// ---- single cases ----------------------------------------------------------------------------

// A button's click signal is a member: the button goes first, then the listener.
class ClickSource : public Component {
public:
    Runtime::Signal<> onClick{"ClickSource.onClick", false};
};

TEST(Connection, ListenerOfAMemberSignalOutlivingItsOwnerIsSafe) {
    RuntimeTest::SteppedScene stepped;
    auto* button = stepped.scene.CreateObject("button")->AddComponent<ClickSource>();
    auto* listener = stepped.scene.CreateObject("listener")->AddComponent<Probe>();
    int clicks = 0;
    listener->Listen(button->onClick, [&] { ++clicks; });
    button->onClick();
    EXPECT_EQ(clicks, 1);
    button->Object().Destroy();
    stepped.Step();
    listener->Object().Destroy();
    stepped.Step();
}

// A handler that destroys the signal it is called from: the rest of the walk is skipped.
TEST(Connection, SignalDestroyedByItsOwnHandlerStopsTheWalk) {
    auto signal = std::make_unique<Runtime::Signal<>>("Doomed", false);
    int later = 0;
    signal->Add([&] { signal.reset(); });
    signal->Add([&] { ++later; });
    Connection c = signal->Connect([&] { ++later; });
    signal->Invoke();
    EXPECT_EQ(later, 0);
    EXPECT_FALSE(c.Connected());
}

// Destroyed during a frame: the listener still hears raises until its OnDestroy at the end of the
// frame (as a hand-written removal in OnDestroy did), but its guarded replies stop at once.
TEST(Connection, DestroyedDuringAFrameListensUntilItsOnDestroy) {
    RuntimeTest::SteppedScene stepped;
    Runtime::Signal<> signal("Frame", false);

    class Killer : public Component {
    public:
        std::function<void()> onUpdate;

    protected:
        void Update() override {
            if (onUpdate) onUpdate();
        }
    };
    auto* listener = stepped.scene.CreateObject("listener")->AddComponent<Probe>();
    auto* killer = stepped.scene.CreateObject("killer")->AddComponent<Killer>();
    int heard = 0, replied = 0;
    listener->Listen(signal, [&] { ++heard; });
    auto reply = listener->Guard([&] { ++replied; });
    killer->onUpdate = [&] {
        if (!listener) return;
        listener->Object().Destroy();
        listener = nullptr;
        signal();  // same frame, before the end-of-frame destruction
        reply();
    };
    stepped.Step();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(replied, 0);
    EXPECT_EQ(signal.Count(), 0u);
}

TEST(Connection, IdentityKeepsAHandlerFromBeingSubscribedTwice) {
    Runtime::Signal<int> signal("Identity", false);
    static const char identity = 0;
    int runs = 0;
    Connection first = signal.Connect([&](int) { ++runs; }, &identity);
    Connection second = signal.Connect([&](int) { ++runs; }, &identity);
    signal.Add([&](int) { ++runs; }, &identity);
    EXPECT_TRUE(first.Connected());
    EXPECT_FALSE(second.Connected());
    signal(1);
    EXPECT_EQ(runs, 1);
    first.Disconnect();
    Connection third = signal.Connect([&](int) { runs += 10; }, &identity);
    signal(1);
    EXPECT_EQ(runs, 11);
}

TEST(Connection, OneShotConnectionRunsOnceAndCanBeDroppedBefore) {
    Runtime::Signal<> signal("Once", false);
    int runs = 0;
    Connection once = signal.ConnectOnce([&] { ++runs; });
    signal();
    signal();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(once.Connected());
    Connection dropped = signal.ConnectOnce([&] { ++runs; });
    dropped.Disconnect();
    signal();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(signal.Count(), 0u);
}

// A command's connection gives the command back to its initial provider, and only if it is still
// the provider.
TEST(Connection, CommandConnectionRestoresTheInitialProviderOnlyIfStillItsOwn) {
    std::vector<std::string> calls;
    Runtime::Command<> command("WithDefault", [&] { calls.push_back("initial"); });
    {
        Connection mine = command.Connect([&] { calls.push_back("mine"); });
        command();
    }
    command();
    Connection mine = command.Connect([&] { calls.push_back("mine"); });
    command.Assign([&] { calls.push_back("other"); });
    EXPECT_FALSE(mine.Connected());
    mine.Disconnect();
    command();
    Runtime::ResetHubs();
    command();
    EXPECT_EQ(calls, (std::vector<std::string>{"mine", "initial", "other", "initial"}));
}

TEST(Connection, ResetHubsForgetsADocumentsValueAndRestoresTheEmptyHandler) {
    Runtime::Document<int> doc("Doc");
    Runtime::Signal<> withEmpty("WithEmpty");
    doc.Publish(3);
    doc.Add([](int) {});
    withEmpty.Add([] {});
    ASSERT_EQ(withEmpty.Count(), 2u);
    Runtime::ResetHubs();
    EXPECT_FALSE(doc.HasValue());
    EXPECT_EQ(doc.Count(), 0u);
    EXPECT_EQ(withEmpty.Count(), 1u);
    EXPECT_EQ(withEmpty.Invoke(), 0);
}

TEST(Connection, ResetHubsSurvivesAResetThatDestroysAnotherHub) {
    Runtime::Signal<> holder("Holder", false);
    auto doomed = std::make_shared<Runtime::Signal<>>("Doomed", false);
    // Resetting `holder` drops the last owner of `doomed` while the walk still has it to do.
    holder.Add([keep = doomed] {});
    std::weak_ptr<Runtime::Signal<>> watch = doomed;
    doomed.reset();
    Runtime::ResetHubs();
    EXPECT_TRUE(watch.expired());
}

TEST(Connection, StaticStateResetsRunUntilTheirRegistrationGoes) {
    int resets = 0;
    {
        Runtime::StaticStateReset registration([&] { ++resets; });
        Runtime::ResetStaticState();
        EXPECT_EQ(resets, 1);
    }
    Runtime::ResetStaticState();
    EXPECT_EQ(resets, 1);
}

}  // namespace
