#pragma once
// The life token of an owner (a component, a scene object, a plain object such as a player or a
// network client): replies that arrive later than their owner may live hold its token, weakly,
// and do nothing once it has expired. The one token of the runtime and of the code above it.
//
//     class Client {
//         void Fetch() { http.Send(request, _life.Guard([this](const Reply& r) { Use(r); })); }
//         Runtime::Lifetime _life;  // last member: it expires before the others go
//     };
#include <functional>
#include <memory>
#include <utility>

namespace Runtime {

// Wraps a callback (any callable) so that it does nothing once `life` has expired: for replies
// that arrive later than their owner may live. What the callback returns is dropped.
template <typename F>
auto Guard(std::weak_ptr<const int> life, F callback) {
    return [life = std::move(life), callback = std::move(callback)](auto&&... args) mutable {
        if (life.expired()) return;
        std::invoke(callback, std::forward<decltype(args)>(args)...);
    };
}

// Expires when its owner is destroyed (or when End() is called). A copy has a life of its own,
// so a copied owner never shares its original's replies.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }

    std::weak_ptr<const int> Token() const { return _life; }
    // Guards a callback by this lifetime (see Runtime::Guard).
    template <typename F>
    auto Guard(F callback) const {
        return Runtime::Guard(Token(), std::move(callback));
    }
    void End() { _life.reset(); }
    bool Ended() const { return !_life; }

private:
    std::shared_ptr<const int> _life = std::make_shared<const int>(0);
};

}  // namespace Runtime
