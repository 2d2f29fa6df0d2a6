/*
 * Keeps link handlers in a shared list of slots and calls them when a link is raised. A Connection
 * holds only weak pointers to the list and its slot, so one that outlives its LaunchLinks
 * disconnects without effect. The list has no lock, so subscribing, disconnecting and raising
 * belong on one thread.
 */
#include "platform/LaunchLinks.h"

#include <algorithm>

namespace Platform {

// One slot is allocated per subscription, so its address identifies it; std::function objects
// cannot be compared with each other.
struct LaunchLinks::Connection::Slot {
    Handler handler;
};

LaunchLinks::Connection::Connection(std::weak_ptr<std::vector<std::shared_ptr<Slot>>> slots,
                                    std::shared_ptr<Slot> slot)
    : _slots(std::move(slots)), _slot(slot) {}

LaunchLinks::Connection::Connection(Connection&& other) noexcept
    : _slots(std::move(other._slots)), _slot(std::move(other._slot)) {
    other._slots.reset();
    other._slot.reset();
}

LaunchLinks::Connection& LaunchLinks::Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // The subscription held so far must end first, or its handler would stay listed with no
        // Connection left to remove it.
        Disconnect();
        _slots = std::move(other._slots);
        _slot = std::move(other._slot);
        other._slots.reset();
        other._slot.reset();
    }
    return *this;
}

void LaunchLinks::Connection::Disconnect() {
    auto slots = _slots.lock();
    auto slot = _slot.lock();
    if (slots && slot) slots->erase(std::remove(slots->begin(), slots->end(), slot), slots->end());
    _slots.reset();
    _slot.reset();
}

bool LaunchLinks::Connection::Connected() const {
    return !_slots.expired() && !_slot.expired();
}

LaunchLinks::Connection LaunchLinks::OnLinkActivated(Handler handler) {
    auto slot = std::make_shared<Connection::Slot>();
    slot->handler = std::move(handler);
    _slots->push_back(slot);
    return Connection(_slots, slot);
}

void LaunchLinks::RaiseLinkActivated(const std::string& url) {
    // A copy, so a handler may connect or disconnect; one disconnected meanwhile does not run.
    const std::vector<std::shared_ptr<Connection::Slot>> slots = *_slots;
    for (const auto& slot : slots) {
        // The copied pointers keep a handler alive even if it disconnects itself while running.
        // One added during the raise is not in the copy and first runs on the next raise.
        if (std::find(_slots->begin(), _slots->end(), slot) == _slots->end()) continue;
        if (slot->handler) slot->handler(url);
    }
}

namespace {
LaunchLinks*& Instance() {
    static LaunchLinks* links = nullptr;
    return links;
}
}  // namespace

LaunchLinks* Links() {
    return Instance();
}

void SetLinks(LaunchLinks* links) {
    Instance() = links;
}

}  // namespace Platform
