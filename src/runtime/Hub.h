#pragma once
// Hubs: the named callbacks through which subsystems meet without holding references to each other.
//
//  - Signal<Args...>: multicast. Starts with one empty handler, so raising it is always safe.
//    Handlers run in subscription order; a handler that throws is logged at error level and the
//    walk goes on with the next one. Handlers added during a walk run from the next raise on;
//    handlers removed during a walk are skipped if they have not run yet.
//  - Document<T>: a signal that keeps the last value raised and calls late subscribers at once.
//  - Command<Args...>: one provider, empty until assigned. Invoking an empty command does nothing
//    and reports false.
//  - Query<R(Args...)>: one provider returning a value; empty until assigned (no value then).
//
// Subscribing:
//  - Connect(handler) returns a move-only Connection that unsubscribes when it is destroyed (or
//    Disconnect()ed). It is safe when the hub dies first: it then does nothing. A component keeps
//    its connections with Component::Listen (see Object.h); other owners keep Connection members.
//    For a command or a query, Connect assigns the provider, and the connection puts the command
//    back to its initial provider (empty unless it was made with one) if it is still the provider.
//  - Add(handler) subscribes for the whole life of the hub (or until it is reset): for handlers
//    that live as long as the hub, such as a button's own click handlers.
//  - Guard(life, callback) (and Component::Guard, Lifetime::Guard; runtime/Lifetime.h) wraps an
//    asynchronous reply so it does nothing once its owner is gone.
//
// Every hub registers itself while it lives; ResetHubs() puts every living hub back to its
// initial state (signals: the subscribers they started with; documents: no subscribers and no
// value; commands and queries: the provider they were made with, empty unless given). Tests call
// it (a scene's destruction does not: static services keep their subscriptions across scenes, as
// the analytics sender does). Process-wide state that is not a hub (stores, caches, accounts) may
// register its own reset with a StaticStateReset; ResetStaticState() runs those.
//
// All of them are meant for the main thread.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/Lifetime.h"
#include "runtime/Log.h"

namespace Runtime {

namespace detail {
// Identifies one subscription inside its hub (for its connection). Zero is never a valid id.
using SubscriptionId = std::uint64_t;
}  // namespace detail

// Reports a handler that threw: `what` is the exception's text, or null for an exception that is
// not a std::exception.
using FailureReporter = std::function<void(const char* what)>;

namespace detail {

// Writes the error line for a handler that threw.
void ReportHandlerFailure(const std::string& hubName, const char* what);

// Runs `call(context)` and turns any exception into an error line (or a call of `reporter`, when
// given); returns false when it threw. Compiled once, so each kind of hub does not carry its own
// exception handlers.
bool GuardedCallErased(const std::string& hubName, void (*call)(void* context), void* context,
                       const FailureReporter* reporter);

// Runs `call` and turns any exception into an error line (or a call of `reporter`, when given);
// returns false when it threw.
template <typename F>
bool GuardedCall(const std::string& hubName, F&& call, const FailureReporter* reporter = nullptr) {
    using Callable = std::remove_reference_t<F>;
    return GuardedCallErased(
        hubName, [](void* context) { (*static_cast<Callable*>(context))(); },
        const_cast<void*>(static_cast<const void*>(std::addressof(call))), reporter);
}

// The warning for a command or a query used before a provider was assigned.
void WarnUnassigned(const char* kind, const std::string& shownName, const char* what);

// The part of a hub that its connections reach; owned by the hub, weakly held by connections.
class ConnectionTarget {
public:
    virtual ~ConnectionTarget() = default;
    virtual void Disconnect(detail::SubscriptionId id) = 0;
    virtual bool IsConnected(detail::SubscriptionId id) const = 0;
};

// What a signal keeps, whatever its handlers' type: the subscriptions in order, each holding its
// handler behind a pointer with the function that destroys it. Compiled once for every kind of
// signal; Signal<Args...> only adds the typed handler calls.
class SignalCore final : public ConnectionTarget {
public:
    struct Entry {
        SubscriptionId id = 0;
        const void* identity = nullptr;
        void* handler = nullptr;
        void (*destroy)(void* handler) = nullptr;
        bool removed = false;

        Entry() = default;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry() {
            if (destroy) destroy(handler);
        }
    };

    ~SignalCore() override;

    // Takes the (non-empty) handler; with an identity already subscribed it is dropped and the
    // answer is 0, else the new subscription's id.
    SubscriptionId Add(void* handler, void (*destroy)(void*), const void* identity);
    void Disconnect(SubscriptionId id) override;
    bool IsConnected(SubscriptionId id) const override;
    void Clear();

    // Calls `call(handler, context)` for every subscription in order on a snapshot (handlers may
    // subscribe or unsubscribe while it runs), skipping the ones removed meanwhile; the walk holds
    // `core`, so a handler may even destroy the signal. Returns how many threw.
    static int Walk(const std::shared_ptr<SignalCore>& core, void (*call)(void* handler, const void* context),
                    const void* context);

    std::string name;
    FailureReporter reporter;
    std::vector<std::shared_ptr<Entry>> entries;
    SubscriptionId nextId = 0;
};

// A living hub's entry in the process-wide list that ResetHubs() walks.
class HubNode {
public:
    HubNode(const HubNode&) = delete;
    HubNode& operator=(const HubNode&) = delete;

protected:
    HubNode();
    ~HubNode();
    // Puts the hub back to its initial state.
    virtual void ResetHub() = 0;

private:
    friend struct HubRegistry;
    HubNode* _prev = nullptr;
    HubNode* _next = nullptr;
};

}  // namespace detail

// Resets every living hub to its initial state (see the top of this file).
void ResetHubs();

// Runs every registered reset of process-wide state that is not a hub (tests).
void ResetStaticState();

// Registers, for as long as it lives, a reset of process-wide state that is not a hub (a store,
// a cache, an account): ResetStaticState() calls it. Meant as a static object beside that state.
class StaticStateReset {
public:
    explicit StaticStateReset(std::function<void()> reset);
    ~StaticStateReset();
    StaticStateReset(const StaticStateReset&) = delete;
    StaticStateReset& operator=(const StaticStateReset&) = delete;

private:
    friend void ResetStaticState();
    std::function<void()> _reset;
    StaticStateReset* _prev = nullptr;
    StaticStateReset* _next = nullptr;
};

// One subscription: disconnects when destroyed. Move-only; an empty (default) connection does
// nothing. Safe when its hub is gone first.
class [[nodiscard]] Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::ConnectionTarget> target, detail::SubscriptionId id)
        : _target(std::move(target)), _id(id) {}
    Connection(Connection&& other) noexcept
        : _target(std::move(other._target)), _id(std::exchange(other._id, 0)) {
        other._target.reset();
    }
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            Disconnect();
            _target = std::move(other._target);
            other._target.reset();
            _id = std::exchange(other._id, 0);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Disconnect(); }

    // Unsubscribes now (nothing when already done or when the hub is gone).
    void Disconnect() {
        detail::SubscriptionId id = std::exchange(_id, 0);
        std::weak_ptr<detail::ConnectionTarget> target = std::move(_target);
        _target.reset();
        if (id == 0) return;
        if (auto hub = target.lock()) hub->Disconnect(id);
    }
    // Whether the subscription still stands (its hub lives and has not dropped it).
    bool Connected() const {
        auto hub = _target.lock();
        return hub && _id != 0 && hub->IsConnected(_id);
    }
    explicit operator bool() const { return Connected(); }

private:
    std::weak_ptr<detail::ConnectionTarget> _target;
    detail::SubscriptionId _id = 0;
};

template <typename... Args>
class Signal : private detail::HubNode {
public:
    using Handler = std::function<void(Args...)>;

    Signal() : Signal(std::string()) {}
    explicit Signal(std::string name, bool startWithEmptyHandler = true, FailureReporter reporter = {})
        : _core(std::make_shared<detail::SignalCore>()), _startWithEmptyHandler(startWithEmptyHandler) {
        _core->name = std::move(name);
        _core->reporter = std::move(reporter);
        if (_startWithEmptyHandler) Add([](Args...) {});
    }
    // Handlers not yet run by a walk in progress are skipped once the signal is gone.
    ~Signal() { _core->Clear(); }

    // Subscribes a handler until the returned connection goes. Empty functions are ignored (the
    // connection is empty). With an identity, a handler already subscribed with the same identity
    // keeps it from being subscribed twice (the connection is empty then).
    Connection Connect(Handler handler, const void* identity = nullptr) {
        detail::SubscriptionId id = AddId(std::move(handler), identity);
        if (id == 0) return {};
        return Connection(std::weak_ptr<detail::ConnectionTarget>(_core), id);
    }
    // Subscribes a handler that unsubscribes itself before its first run.
    Connection ConnectOnce(Handler handler) {
        detail::SubscriptionId id = AddOnceId(std::move(handler));
        if (id == 0) return {};
        return Connection(std::weak_ptr<detail::ConnectionTarget>(_core), id);
    }

    // Subscribes a handler for the life of the signal (until it is cleared or reset). With an
    // identity, as Connect. To unsubscribe earlier, use Connect.
    void Add(Handler handler, const void* identity = nullptr) { AddId(std::move(handler), identity); }
    void operator+=(Handler handler) { Add(std::move(handler)); }
    // The same, for one run only.
    void AddOnce(Handler handler) { AddOnceId(std::move(handler)); }

    // Replaces every subscriber by this one handler for the life of the signal (an empty function
    // leaves no handlers).
    void Assign(Handler handler) {
        Clear();
        Add(std::move(handler));
    }

    // Drops every subscriber (also the starting empty handler).
    void Clear() { _core->Clear(); }
    // Back to the subscribers it started with.
    void ResetToInitial() {
        Clear();
        if (_startWithEmptyHandler) Add([](Args...) {});
    }

    // Calls every handler in subscription order; returns how many threw.
    int Invoke(const Args&... args) const {
        if (_core->entries.empty()) return 0;
        auto call = [&](void* handler) { (*static_cast<Handler*>(handler))(args...); };
        return detail::SignalCore::Walk(
            _core,
            [](void* handler, const void* context) {
                (*static_cast<const decltype(call)*>(context))(handler);
            },
            &call);
    }
    int operator()(const Args&... args) const { return Invoke(args...); }

    std::size_t Count() const { return _core->entries.size(); }
    bool Empty() const { return _core->entries.empty(); }
    const std::string& Name() const { return _core->name; }

private:
    static void DestroyHandler(void* handler) { delete static_cast<Handler*>(handler); }

    detail::SubscriptionId AddId(Handler handler, const void* identity) {
        if (!handler) return 0;
        return _core->Add(new Handler(std::move(handler)), &DestroyHandler, identity);
    }

    detail::SubscriptionId AddOnceId(Handler handler) {
        if (!handler) return 0;
        auto id = std::make_shared<detail::SubscriptionId>(0);
        std::weak_ptr<detail::SignalCore> core = _core;
        *id = AddId(
            [core, id, h = std::move(handler)](Args... args) {
                if (auto c = core.lock()) c->Disconnect(*id);
                h(args...);
            },
            nullptr);
        return *id;
    }

    void ResetHub() override { ResetToInitial(); }

    std::shared_ptr<detail::SignalCore> _core;
    bool _startWithEmptyHandler;
};

// A signal that delivers a document: it keeps the last value raised and hands it at once to a
// subscriber that arrives late.
template <typename T>
class Document : private detail::HubNode {
public:
    using Handler = std::function<void(const T&)>;

    Document() = default;
    explicit Document(std::string name) : _signal(name, false), _name(std::move(name)) {}

    // Subscribes until the connection goes; a value already published reaches the handler at once.
    Connection Connect(Handler handler) {
        if (!handler) return {};
        Connection connection = _signal.Connect(handler);
        if (_value) {
            T current = *_value;
            detail::GuardedCall(_name, [&] { handler(current); });
        }
        return connection;
    }
    // Subscribes for the life of the document (until it is cleared or reset).
    void Add(Handler handler) {
        if (!handler) return;
        _signal.Add(handler);
        if (_value) {
            T current = *_value;
            detail::GuardedCall(_name, [&] { handler(current); });
        }
    }
    void operator+=(Handler handler) { Add(std::move(handler)); }

    // Stores the value and walks the subscribers with it.
    int Publish(T value) {
        _value = std::move(value);
        // Copy: a handler may publish again while the walk runs.
        T current = *_value;
        return _signal.Invoke(current);
    }

    bool HasValue() const { return _value.has_value(); }
    const std::optional<T>& Value() const { return _value; }
    // Forgets the value (subscribers stay).
    void Reset() { _value.reset(); }
    // Forgets the value and every subscriber: the initial state.
    void Clear() {
        _signal.Clear();
        _value.reset();
    }
    void ResetToInitial() { Clear(); }
    std::size_t Count() const { return _signal.Count(); }

private:
    void ResetHub() override { ResetToInitial(); }

    Signal<const T&> _signal{std::string(), false};
    std::optional<T> _value;
    std::string _name;
};

namespace detail {

// The provider slot of a command or a query, reached by the connection that assigned it. The
// providers are kept as shared, never changed values of the hub's function type (empty = no
// provider), so the slot and the hub's bookkeeping are compiled once in Hub.cpp for every kind
// of command and query; callers copy the function out before running it.
struct ProviderSlot final : ConnectionTarget {
    std::shared_ptr<const void> provider;
    std::shared_ptr<const void> initial;
    detail::SubscriptionId generation = 0;

    ~ProviderSlot() override;
    detail::SubscriptionId Set(std::shared_ptr<const void> next);
    void Disconnect(detail::SubscriptionId id) override;
    bool IsConnected(detail::SubscriptionId id) const override;
};

// What a command and a query share, whatever their provider's type: one provider, the one it was
// made with, assignment, connections that give the initial provider back, and the reset.
class ProviderHubBase : private HubNode {
public:
    void Clear();
    void ResetToInitial();
    bool IsAssigned() const { return static_cast<bool>(_slot->provider); }
    explicit operator bool() const { return IsAssigned(); }

    const std::string& Name() const { return _name; }

protected:
    ProviderHubBase(std::string name, std::shared_ptr<const void> initial);
    ~ProviderHubBase();
    void AssignErased(std::shared_ptr<const void> provider);
    Connection ConnectErased(std::shared_ptr<const void> provider);
    const void* CurrentErased() const { return _slot->provider.get(); }
    // For the "used before a provider was assigned" warnings.
    std::string ShownName() const;

private:
    void ResetHub() override;

    std::string _name;
    std::shared_ptr<ProviderSlot> _slot;
};

template <typename ProviderT>
class ProviderHub : public ProviderHubBase {
public:
    using Provider = ProviderT;

    void Assign(Provider provider) { AssignErased(Share(std::move(provider))); }
    // Assigns the provider until the connection goes: then, if it is still the provider, the
    // hub goes back to its initial provider.
    Connection Connect(Provider provider) {
        if (!provider) return {};
        return ConnectErased(Share(std::move(provider)));
    }

protected:
    ProviderHub(std::string name, Provider initial)
        : ProviderHubBase(std::move(name), Share(std::move(initial))) {}
    // Only while IsAssigned().
    const Provider& Current() const { return *static_cast<const Provider*>(CurrentErased()); }

private:
    static std::shared_ptr<const void> Share(Provider provider) {
        if (!provider) return nullptr;
        return std::make_shared<const Provider>(std::move(provider));
    }
};

}  // namespace detail

// One provider, assigned by its owning controller; empty until then (or the initial provider it
// was made with).
template <typename... Args>
class Command : public detail::ProviderHub<std::function<void(Args...)>> {
    using Base = detail::ProviderHub<std::function<void(Args...)>>;

public:
    using Provider = typename Base::Provider;

    Command() : Command(std::string()) {}
    explicit Command(std::string name, Provider initial = {}) : Base(std::move(name), std::move(initial)) {}

    Command& operator=(Provider provider) {
        this->Assign(std::move(provider));
        return *this;
    }

    // Runs the provider; false when there is none (logged as a warning) or it threw (logged as error).
    bool Invoke(const Args&... args) const {
        if (!this->IsAssigned()) {
            detail::WarnUnassigned("command ", this->ShownName(), " invoked before a provider was assigned");
            return false;
        }
        Provider provider = this->Current();  // the provider may reassign the command while it runs
        return detail::GuardedCall(this->Name(), [&] { provider(args...); });
    }
    bool operator()(const Args&... args) const { return Invoke(args...); }
};

template <typename Signature>
class Query;

// One provider that answers with a value; no value while empty or when the provider threw.
template <typename R, typename... Args>
class Query<R(Args...)> : public detail::ProviderHub<std::function<R(Args...)>> {
    using Base = detail::ProviderHub<std::function<R(Args...)>>;

public:
    using Provider = typename Base::Provider;

    Query() : Query(std::string()) {}
    explicit Query(std::string name, Provider initial = {}) : Base(std::move(name), std::move(initial)) {}

    Query& operator=(Provider provider) {
        this->Assign(std::move(provider));
        return *this;
    }

    std::optional<R> Ask(const Args&... args) const {
        if (!this->IsAssigned()) {
            detail::WarnUnassigned("query ", this->ShownName(), " asked before a provider was assigned");
            return std::nullopt;
        }
        Provider provider = this->Current();
        std::optional<R> result;
        detail::GuardedCall(this->Name(), [&] { result.emplace(provider(args...)); });
        return result;
    }
    // The answer, or `fallback` when there is none.
    R AskOr(R fallback, const Args&... args) const {
        std::optional<R> result = Ask(args...);
        return result ? std::move(*result) : std::move(fallback);
    }
    std::optional<R> operator()(const Args&... args) const { return Ask(args...); }
};

}  // namespace Runtime
