#pragma once
// A shared_ptr slot that one thread replaces while others read it. The pointer copy is
// guarded by a compare-and-swap flag held only for the copy itself (a few nanoseconds),
// with acquire/release ordering, so readers see a complete object and never a torn
// pointer. (The standard's atomic<shared_ptr> of our library is not understood by the
// thread sanitizer.)
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace Chess {

template <typename T>
class SharedSlot {
public:
    SharedSlot() = default;
    explicit SharedSlot(std::shared_ptr<T> value) : _value(std::move(value)) {}
    SharedSlot(const SharedSlot&) = delete;
    SharedSlot& operator=(const SharedSlot&) = delete;

    std::shared_ptr<T> Load() const {
        Acquire();
        std::shared_ptr<T> copy = _value;
        Release();
        return copy;
    }

    void Store(std::shared_ptr<T> value) {
        Acquire();
        _value.swap(value);
        Release();
        // The previous object is released here, outside the guard.
    }

    // Replaces the value if it still equals expected; false (and expected updated) if not.
    bool CompareExchange(std::shared_ptr<T>& expected, std::shared_ptr<T> desired) {
        Acquire();
        const bool same = _value == expected;
        if (same) {
            _value.swap(desired);
        } else {
            expected = _value;
        }
        Release();
        return same;
    }

private:
    void Acquire() const {
        bool expected = false;
        while (!_busy.compare_exchange_weak(expected, true, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
            expected = false;
            std::this_thread::yield();
        }
    }
    void Release() const { _busy.store(false, std::memory_order_release); }

    mutable std::atomic<bool> _busy{false};
    std::shared_ptr<T> _value;
};

}  // namespace Chess
