#pragma once
// The one shape of a fallible call at a library boundary: a value, or an error text saying why
// there is none. Result<> (Result<void>) is the value-less form: success, or an error text.
//
//     Common::Result<int> ParsePort(std::string_view text) {
//         if (text.empty()) return Common::Fail("no port given");
//         return 8080;
//     }
//     Common::Result<> Save(const Record& record) {
//         if (!Write(record)) return Common::Fail("the disk is full");
//         return {};  // success
//     }
//
//     auto port = ParsePort(text);
//     if (!port) Log("cannot start: " + port.Error());
//     else Listen(*port);
//
// A result must be looked at ([[nodiscard]]). Taking the value of a failure is a programming
// error: it stops the process with the error text rather than returning garbage. A failure
// passes up as `return Common::Fail(other.Error());`.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace Common {

// Why a call failed; made with Fail(). Converts to a failed Result of any type.
struct Failure {
    std::string text;
};

inline Failure Fail(std::string text) {
    return Failure{std::move(text)};
}

namespace Detail {
// Writes "what" and the error text to standard error and aborts.
[[noreturn]] void ValueOfFailure(const std::string& error);
}  // namespace Detail

template <class T = void>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<std::remove_cv_t<T>, Failure>, "a result holds a value, not a failure");

public:
    // A success holding `value` (anything a T is made from: `return "text";` for a string).
    template <class U = T>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Failure> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result>) Result(U&& value)
        : _state(std::in_place_index<0>, std::forward<U>(value)) {}
    // A failure.
    Result(Failure failure) : _state(std::in_place_index<1>, std::move(failure.text)) {}

    bool Ok() const { return _state.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // The error text; empty for a success.
    const std::string& Error() const {
        static const std::string none;
        return Ok() ? none : std::get<1>(_state);
    }

    const T& Value() const& { return Check(), std::get<0>(_state); }
    T& Value() & { return Check(), std::get<0>(_state); }
    T&& Value() && { return Check(), std::get<0>(std::move(_state)); }
    const T& operator*() const& { return Value(); }
    T& operator*() & { return Value(); }
    T&& operator*() && { return std::move(*this).Value(); }
    const T* operator->() const { return &Value(); }
    T* operator->() { return &Value(); }

    // The value, or `fallback` for a failure.
    T ValueOr(T fallback) const& {
        if (const T* value = std::get_if<0>(&_state)) return *value;
        return fallback;
    }
    T ValueOr(T fallback) && {
        if (T* value = std::get_if<0>(&_state)) return std::move(*value);
        return fallback;
    }

private:
    void Check() const {
        if (!Ok()) Detail::ValueOfFailure(std::get<1>(_state));
    }

    std::variant<T, std::string> _state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    // Success.
    Result() = default;
    // A failure.
    Result(Failure failure) : _error(std::move(failure.text)), _failed(true) {}

    bool Ok() const { return !_failed; }
    explicit operator bool() const { return Ok(); }
    // The error text; empty for a success.
    const std::string& Error() const { return _error; }

private:
    std::string _error;
    bool _failed = false;
};

}  // namespace Common
