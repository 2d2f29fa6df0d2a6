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
// All of them are meant for the main thread.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Log.h"

namespace Runtime {

namespace detail {

inline void ReportHandlerFailure(const std::string& hubName, const char* what) {
    std::string line = "hub ";
    line += hubName.empty() ? std::string("(unnamed)") : hubName;
    line += ": handler failed: ";
    line += what;
    LogError(line);
}

// Runs `call` and turns any exception into an error line; returns false when it threw.
template <typename F>
bool GuardedCall(const std::string& hubName, F&& call) {
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        ReportHandlerFailure(hubName, e.what());
    } catch (...) {
        ReportHandlerFailure(hubName, "unknown exception");
    }
    return false;
}

}  // namespace detail

// Identifies one subscription, for removal. Zero is never a valid id.
using HandlerId = std::uint64_t;

template <typename... Args>
class Signal {
public:
    using Handler = std::function<void(Args...)>;

    Signal() : Signal(std::string()) {}
    explicit Signal(std::string name, bool startWithEmptyHandler = true) : _name(std::move(name)) {
        if (startWithEmptyHandler) Add([](Args...) {});
    }

    // Subscribes a handler (empty functions are ignored and get id 0).
    HandlerId Add(Handler handler) {
        if (!handler) return 0;
        auto entry = std::make_shared<Entry>();
        entry->id = ++_nextId;
        entry->handler = std::move(handler);
        _entries.push_back(entry);
        return entry->id;
    }
    HandlerId operator+=(Handler handler) { return Add(std::move(handler)); }

    // Subscribes a handler that removes itself before its first run.
    HandlerId AddOnce(Handler handler) {
        if (!handler) return 0;
        auto id = std::make_shared<HandlerId>(0);
        *id = Add([this, id, h = std::move(handler)](Args... args) {
            Remove(*id);
            h(args...);
        });
        return *id;
    }

    // Unsubscribes; returns whether the id was subscribed.
    bool Remove(HandlerId id) {
        for (auto it = _entries.begin(); it != _entries.end(); ++it) {
            if ((*it)->id == id) {
                (*it)->removed = true;
                _entries.erase(it);
                return true;
            }
        }
        return false;
    }
    bool operator-=(HandlerId id) { return Remove(id); }

    // Replaces every subscriber by this one handler (an empty function leaves no handlers).
    HandlerId Assign(Handler handler) {
        Clear();
        return Add(std::move(handler));
    }

    void Clear() {
        for (auto& entry : _entries) entry->removed = true;
        _entries.clear();
    }

    // Calls every handler in subscription order; returns how many threw.
    int Invoke(const Args&... args) const {
        if (_entries.empty()) return 0;
        // Walk a snapshot, so handlers may subscribe or unsubscribe while it runs.
        std::vector<std::shared_ptr<Entry>> snapshot = _entries;
        int failures = 0;
        for (const auto& entry : snapshot) {
            if (entry->removed) continue;
            if (!detail::GuardedCall(_name, [&] { entry->handler(args...); })) ++failures;
        }
        return failures;
    }
    int operator()(const Args&... args) const { return Invoke(args...); }

    std::size_t Count() const { return _entries.size(); }
    bool Empty() const { return _entries.empty(); }
    const std::string& Name() const { return _name; }

private:
    struct Entry {
        HandlerId id = 0;
        Handler handler;
        bool removed = false;
    };
    std::string _name;
    std::vector<std::shared_ptr<Entry>> _entries;
    HandlerId _nextId = 0;
};

// A signal that delivers a document: it keeps the last value raised and hands it at once to a
// subscriber that arrives late.
template <typename T>
class Document {
public:
    using Handler = std::function<void(const T&)>;

    Document() = default;
    explicit Document(std::string name) : _signal(name, false), _name(std::move(name)) {}

    HandlerId Add(Handler handler) {
        if (!handler) return 0;
        HandlerId id = _signal.Add(handler);
        if (_value) detail::GuardedCall(_name, [&] { handler(*_value); });
        return id;
    }
    HandlerId operator+=(Handler handler) { return Add(std::move(handler)); }
    bool Remove(HandlerId id) { return _signal.Remove(id); }
    bool operator-=(HandlerId id) { return Remove(id); }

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
    void Clear() {
        _signal.Clear();
        _value.reset();
    }
    std::size_t Count() const { return _signal.Count(); }

private:
    Signal<const T&> _signal{std::string(), false};
    std::optional<T> _value;
    std::string _name;
};

// One provider, assigned by its owning controller; empty until then.
template <typename... Args>
class Command {
public:
    using Provider = std::function<void(Args...)>;

    Command() = default;
    explicit Command(std::string name) : _name(std::move(name)) {}

    void Assign(Provider provider) { _provider = std::move(provider); }
    Command& operator=(Provider provider) {
        Assign(std::move(provider));
        return *this;
    }
    void Clear() { _provider = nullptr; }
    bool IsAssigned() const { return static_cast<bool>(_provider); }
    explicit operator bool() const { return IsAssigned(); }

    // Runs the provider; false when there is none (logged as a warning) or it threw (logged as error).
    bool Invoke(const Args&... args) const {
        if (!_provider) {
            LogWarning("command " + (_name.empty() ? std::string("(unnamed)") : _name) +
                       " invoked before a provider was assigned");
            return false;
        }
        Provider provider = _provider;  // the provider may reassign the command while it runs
        return detail::GuardedCall(_name, [&] { provider(args...); });
    }
    bool operator()(const Args&... args) const { return Invoke(args...); }

    const std::string& Name() const { return _name; }

private:
    std::string _name;
    Provider _provider;
};

template <typename Signature>
class Query;

// One provider that answers with a value; no value while empty or when the provider threw.
template <typename R, typename... Args>
class Query<R(Args...)> {
public:
    using Provider = std::function<R(Args...)>;

    Query() = default;
    explicit Query(std::string name) : _name(std::move(name)) {}

    void Assign(Provider provider) { _provider = std::move(provider); }
    Query& operator=(Provider provider) {
        Assign(std::move(provider));
        return *this;
    }
    void Clear() { _provider = nullptr; }
    bool IsAssigned() const { return static_cast<bool>(_provider); }
    explicit operator bool() const { return IsAssigned(); }

    std::optional<R> Ask(const Args&... args) const {
        if (!_provider) {
            LogWarning("query " + (_name.empty() ? std::string("(unnamed)") : _name) +
                       " asked before a provider was assigned");
            return std::nullopt;
        }
        Provider provider = _provider;
        std::optional<R> result;
        detail::GuardedCall(_name, [&] { result.emplace(provider(args...)); });
        return result;
    }
    // The answer, or `fallback` when there is none.
    R AskOr(R fallback, const Args&... args) const {
        std::optional<R> result = Ask(args...);
        return result ? std::move(*result) : std::move(fallback);
    }
    std::optional<R> operator()(const Args&... args) const { return Ask(args...); }

    const std::string& Name() const { return _name; }

private:
    std::string _name;
    Provider _provider;
};

}  // namespace Runtime
