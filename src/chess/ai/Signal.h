#pragma once
// A small multicast signal for the engine's callbacks (search complete, move chosen,
// abort requested). Handlers run in subscription order. The subscriber list is copied on
// write and swapped in with compare-and-swap, so adding or removing a handler is safe
// while another thread raises the signal; a raise walks the list as it was when it began.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chess/ai/SharedSlot.h"
#include "chess/rules/Log.h"

namespace Chess {

template <typename... Args>
class Signal {
public:
    using Handler = std::function<void(Args...)>;
    using Token = uint64_t;

    Signal() : _handlers(std::make_shared<const List>()) {}
    // A copy starts without subscribers: handlers belong to the object they were added to.
    Signal(const Signal&) : Signal() {}
    Signal& operator=(const Signal&) { return *this; }

    // Adds a handler; the token removes it again.
    Token Add(Handler handler) {
        const Token token = _nextToken.fetch_add(1, std::memory_order_relaxed);
        Update([&](List& list) { list.push_back({token, handler}); });
        return token;
    }

    void Remove(Token token) {
        Update([&](List& list) {
            std::erase_if(list, [&](const Entry& entry) { return entry.token == token; });
        });
    }

    bool HasSubscribers() const { return !_handlers.Load()->empty(); }

    // Calls every handler; one that throws is logged and the walk goes on.
    void Raise(Args... args) const {
        const std::shared_ptr<const List> list = _handlers.Load();
        for (const Entry& entry : *list) {
            try {
                entry.handler(args...);
            } catch (const std::exception& e) {
                Log(std::string("signal handler failed: ") + e.what());
            } catch (...) {
                Log("signal handler failed");
            }
        }
    }

private:
    struct Entry {
        Token token;
        Handler handler;
    };
    using List = std::vector<Entry>;

    template <typename Edit>
    void Update(Edit edit) {
        std::shared_ptr<const List> current = _handlers.Load();
        for (;;) {
            auto next = std::make_shared<List>(*current);
            edit(*next);
            if (_handlers.CompareExchange(current, std::move(next))) return;
        }
    }

    SharedSlot<const List> _handlers;
    std::atomic<Token> _nextToken{1};
};

}  // namespace Chess
