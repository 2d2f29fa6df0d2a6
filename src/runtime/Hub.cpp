/*
 * Holds the type-independent half of the hubs: the process-wide list of living hubs, the
 * subscriptions behind signals, and the single-provider slot behind commands and queries. Hubs
 * link themselves on construction, which lets ResetHubs put them back oldest first. A raised
 * signal goes through SignalCore::Walk to GuardedCallErased, which turns exceptions into log lines
 * or reporter calls. Resets of other process-wide state sit in a second list with its own mutex.
 * Both lists release their mutex before running resets, since those may create or destroy members.
 */
#include "runtime/Hub.h"

#include <algorithm>
#include <mutex>

namespace Runtime {

namespace detail {

// The living hubs, as an intrusive list: constant-initialised, so it is there before the first
// static hub registers and after the last one leaves.
struct HubRegistry {
    static std::mutex& Mutex() {
        // Constant initialisation makes the mutex usable from the constructors of static hubs,
        // whatever order they run in.
        static constinit std::mutex mutex;
        return mutex;
    }
    static inline constinit HubNode* head = nullptr;
    // The hubs a ResetHubs() in progress has still to reset; a hub that goes during it leaves it.
    static inline constinit std::vector<HubNode*>* walk = nullptr;

    static void Link(HubNode* node) {
        std::lock_guard lock(Mutex());
        node->_next = head;
        if (head) head->_prev = node;
        head = node;
    }
    static void Unlink(HubNode* node) {
        std::lock_guard lock(Mutex());
        if (node->_prev) {
            node->_prev->_next = node->_next;
        } else if (head == node) {
            head = node->_next;
        }
        if (node->_next) node->_next->_prev = node->_prev;
        node->_prev = node->_next = nullptr;
        // Nulling the slot instead of erasing it keeps the index in ResetAll valid; its loop skips
        // nulls.
        if (walk) std::replace(walk->begin(), walk->end(), node, static_cast<HubNode*>(nullptr));
    }
    // Works on a snapshot, so hubs created while it runs are not reset. If A, B and C were made in
    // that order, the list reads C, B, A and the reversal restores A, B, C.
    static void ResetAll() {
        std::vector<HubNode*> pending;
        {
            std::lock_guard lock(Mutex());
            if (walk) return;  // a reset that resets again: the outer walk does it
            for (HubNode* node = head; node; node = node->_next) pending.push_back(node);
            // Oldest first, so hubs reset in the order they were made.
            std::reverse(pending.begin(), pending.end());
            walk = &pending;
        }
        // Without the lock: a reset drops handlers, whose captures may destroy other hubs.
        for (std::size_t i = 0; i < pending.size(); ++i) {
            HubNode* node = nullptr;
            {
                // Read afresh on each pass, because an earlier reset may have destroyed this hub
                // and nulled its slot.
                std::lock_guard lock(Mutex());
                node = pending[i];
            }
            if (node) node->ResetHub();
        }
        std::lock_guard lock(Mutex());
        walk = nullptr;
    }
};

void ReportHandlerFailure(const std::string& hubName, const char* what) {
    std::string line = "hub ";
    line += hubName.empty() ? std::string("(unnamed)") : hubName;
    line += ": handler failed: ";
    line += what;
    LogError(line);
}

bool GuardedCallErased(const std::string& hubName, void (*call)(void* context), void* context,
                       const FailureReporter* reporter) {
    try {
        call(context);
        return true;
    } catch (const std::exception& e) {
        if (reporter && *reporter) {
            (*reporter)(e.what());
        } else {
            ReportHandlerFailure(hubName, e.what());
        }
    } catch (...) {
        if (reporter && *reporter) {
            (*reporter)(nullptr);
        } else {
            ReportHandlerFailure(hubName, "unknown exception");
        }
    }
    return false;
}

void WarnUnassigned(const char* kind, const std::string& shownName, const char* what) {
    LogWarning(kind + shownName + what);
}

SignalCore::~SignalCore() = default;

// Once the entry holds the handler, it is destroyed with the entry, even on the duplicate return.
// Ids start at 1, which leaves 0 free to mean refused. A null identity skips the duplicate check.
SubscriptionId SignalCore::Add(void* handler, void (*destroy)(void*), const void* identity) {
    auto entry = std::make_shared<Entry>();
    entry->handler = handler;
    entry->destroy = destroy;
    if (identity) {
        for (const auto& e : entries)
            if (e->identity == identity) return 0;  // `entry` drops the handler
    }
    entry->id = ++nextId;
    entry->identity = identity;
    entries.push_back(std::move(entry));
    return nextId;
}

// The removed flag reaches walks already under way, whose snapshots still share the entry; erasing
// alone would affect later walks only. An unknown id changes nothing.
void SignalCore::Disconnect(SubscriptionId id) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if ((*it)->id == id) {
            (*it)->removed = true;
            // Keep the handler alive until the end of this call: it may be the one running (a
            // one-shot handler disconnects itself).
            std::shared_ptr<Entry> keep = *it;
            entries.erase(it);
            return;
        }
    }
}

bool SignalCore::IsConnected(SubscriptionId id) const {
    for (const auto& e : entries)
        if (e->id == id) return true;
    return false;
}

// Empties the list before any handler is destroyed, because their captures may call back into this
// core. The flags make a walk in progress skip the rest, while its snapshot keeps those handlers
// alive until it ends.
void SignalCore::Clear() {
    auto dropped = std::move(entries);
    entries.clear();
    for (auto& entry : dropped) entry->removed = true;
}

int SignalCore::Walk(const std::shared_ptr<SignalCore>& core,
                     void (*call)(void* handler, const void* context), const void* context) {
    // Our own hold: `core` may be the member of a signal that a handler destroys.
    std::shared_ptr<SignalCore> held = core;
    // Sharing the entries keeps the iteration valid when a handler changes the list. With A, B and
    // C subscribed, if A removes B and adds D, this walk runs A and C, and D waits for the next.
    std::vector<std::shared_ptr<Entry>> snapshot = held->entries;
    struct Step {
        void (*call)(void*, const void*);
        void* handler;
        const void* context;
    };
    int failures = 0;
    for (const auto& entry : snapshot) {
        if (entry->removed) continue;
        Step step{call, entry->handler, context};
        auto run = [](void* s) {
            auto* st = static_cast<Step*>(s);
            st->call(st->handler, st->context);
        };
        if (!GuardedCallErased(held->name, run, &step, &held->reporter)) ++failures;
    }
    return failures;
}

ProviderSlot::~ProviderSlot() = default;

SubscriptionId ProviderSlot::Set(std::shared_ptr<const void> next) {
    provider = std::move(next);
    return ++generation;
}

// Only the latest assignment can be undone. The constructor takes generation 1; connecting X gives
// 2 and then Y gives 3, so dropping X's connection does nothing, while dropping Y's restores the
// initial provider as generation 4.
void ProviderSlot::Disconnect(SubscriptionId id) {
    if (id == generation) Set(initial);
}

bool ProviderSlot::IsConnected(SubscriptionId id) const {
    return id == generation && static_cast<bool>(provider);
}

ProviderHubBase::ProviderHubBase(std::string name, std::shared_ptr<const void> initial)
    : _name(std::move(name)), _slot(std::make_shared<ProviderSlot>()) {
    _slot->initial = std::move(initial);
    _slot->Set(_slot->initial);
}

ProviderHubBase::~ProviderHubBase() = default;

void ProviderHubBase::AssignErased(std::shared_ptr<const void> provider) {
    _slot->Set(std::move(provider));
}

Connection ProviderHubBase::ConnectErased(std::shared_ptr<const void> provider) {
    SubscriptionId id = _slot->Set(std::move(provider));
    return Connection(std::weak_ptr<ConnectionTarget>(_slot), id);
}

// Leaves the hub unassigned even if it was made with a provider; the slot keeps that initial one
// for a later ResetToInitial.
void ProviderHubBase::Clear() {
    _slot->Set(nullptr);
}

void ProviderHubBase::ResetToInitial() {
    _slot->Set(_slot->initial);
}

std::string ProviderHubBase::ShownName() const {
    return _name.empty() ? std::string("(unnamed)") : _name;
}

void ProviderHubBase::ResetHub() {
    ResetToInitial();
}

HubNode::HubNode() {
    HubRegistry::Link(this);
}
HubNode::~HubNode() {
    HubRegistry::Unlink(this);
}

}  // namespace detail

void ResetHubs() {
    detail::HubRegistry::ResetAll();
}

namespace {

struct StaticResets {
    static std::mutex& Mutex() {
        static constinit std::mutex mutex;
        return mutex;
    }
    static inline constinit StaticStateReset* head = nullptr;
};

}  // namespace

StaticStateReset::StaticStateReset(std::function<void()> reset) : _reset(std::move(reset)) {
    std::lock_guard lock(StaticResets::Mutex());
    _next = StaticResets::head;
    if (_next) _next->_prev = this;
    StaticResets::head = this;
}

StaticStateReset::~StaticStateReset() {
    std::lock_guard lock(StaticResets::Mutex());
    if (_prev) {
        _prev->_next = _next;
    } else if (StaticResets::head == this) {
        StaticResets::head = _next;
    }
    if (_next) _next->_prev = _prev;
}

void ResetStaticState() {
    std::vector<std::function<void()>> resets;
    {
        std::lock_guard lock(StaticResets::Mutex());
        // Copies the functions rather than the nodes, so a reset can register or unregister a
        // StaticStateReset without deadlocking on the mutex or disturbing the loop below.
        for (StaticStateReset* r = StaticResets::head; r; r = r->_next) resets.push_back(r->_reset);
    }
    // Oldest registration first.
    std::reverse(resets.begin(), resets.end());
    for (auto& reset : resets)
        if (reset) reset();
}

}  // namespace Runtime
