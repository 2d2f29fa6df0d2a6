#include "runtime/Hub.h"

#include <algorithm>
#include <mutex>

namespace Runtime {

namespace detail {

// The living hubs, as an intrusive list: constant-initialised, so it is there before the first
// static hub registers and after the last one leaves.
struct HubRegistry {
    static std::mutex& Mutex() {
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
        if (walk) std::replace(walk->begin(), walk->end(), node, static_cast<HubNode*>(nullptr));
    }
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
                std::lock_guard lock(Mutex());
                node = pending[i];
            }
            if (node) node->ResetHub();
        }
        std::lock_guard lock(Mutex());
        walk = nullptr;
    }
};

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
        for (StaticStateReset* r = StaticResets::head; r; r = r->_next) resets.push_back(r->_reset);
    }
    // Oldest registration first.
    std::reverse(resets.begin(), resets.end());
    for (auto& reset : resets)
        if (reset) reset();
}

}  // namespace Runtime
