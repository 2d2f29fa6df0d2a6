#pragma once
// The one reader of JSON numbers into C++ numbers, for every number the game and the backend
// read from JSON. A number that has no value in the target type is refused with the reason,
// never cast: converting a double outside an integer's range (1e30, 2^63 into an int64) is
// undefined behaviour, and an integer outside it wraps (3000000000 into an int is -1294967296).
//
//  - into an integer: a whole number within the type's range; a fraction (2.5) is refused, a
//    whole number written with a fraction (3.0) is taken; a negative number into an unsigned
//    type is out of its range;
//  - into a float or double: a finite number whose size fits the type (1e300 is no float);
//    integers are taken at the nearest value the type holds.
//
//     Common::Result<int> amount = Common::ReadNumber<int>(json["amountPerWin"]);
//     if (!amount) return Fail("amountPerWin: " + amount.Error());
//
// ReadNumber works on any nlohmann JSON value type (json, ordered_json); the From* functions
// take the three kinds of number a JSON parser gives. Enumerations are read as their numbers.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "rules/Result.h"

namespace Common {

namespace Detail {

template <class T>
using NumberOf =
    typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;

// "3000000000 is out of range (-2147483648 to 2147483647)" for the type of `low` and `high`.
Failure OutOfRange(const std::string& value, const std::string& low, const std::string& high);
Failure OutOfFloatRange(double value, int bits);
Failure NotWhole(double value);
Failure NotFinite(double value);
Failure NotANumber(const char* typeName);
std::string NumberText(double value);

template <class T>
Failure IntegerOutOfRange(const std::string& value) {
    using L = std::numeric_limits<T>;
    return OutOfRange(value, std::to_string(L::min()), std::to_string(L::max()));
}

}  // namespace Detail

template <class T>
Result<T> NumberFromInteger(std::int64_t value) {
    using N = Detail::NumberOf<T>;
    static_assert(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, "a number type");
    if constexpr (std::is_floating_point_v<N>) {
        return static_cast<T>(static_cast<N>(value));
    } else {
        if (std::cmp_less(value, std::numeric_limits<N>::min()) ||
            std::cmp_greater(value, std::numeric_limits<N>::max()))
            return Detail::IntegerOutOfRange<N>(std::to_string(value));
        return static_cast<T>(static_cast<N>(value));
    }
}

template <class T>
Result<T> NumberFromUnsigned(std::uint64_t value) {
    using N = Detail::NumberOf<T>;
    static_assert(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, "a number type");
    if constexpr (std::is_floating_point_v<N>) {
        return static_cast<T>(static_cast<N>(value));
    } else {
        if (std::cmp_greater(value, std::numeric_limits<N>::max()))
            return Detail::IntegerOutOfRange<N>(std::to_string(value));
        return static_cast<T>(static_cast<N>(value));
    }
}

template <class T>
Result<T> NumberFromDouble(double value) {
    using N = Detail::NumberOf<T>;
    static_assert(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, "a number type");
    if (!std::isfinite(value)) return Detail::NotFinite(value);
    if constexpr (std::is_floating_point_v<N>) {
        if constexpr (sizeof(N) < sizeof(double)) {
            if (std::fabs(value) > static_cast<double>(std::numeric_limits<N>::max()))
                return Detail::OutOfFloatRange(value, static_cast<int>(sizeof(N) * 8));
        }
        return static_cast<T>(static_cast<N>(value));
    } else {
        if (std::trunc(value) != value) return Detail::NotWhole(value);
        // The type's bounds are -2^digits (signed) or 0, and 2^digits, both exact in a double;
        // the upper one itself is past the largest value.
        const double high = std::ldexp(1.0, std::numeric_limits<N>::digits);
        const double low = std::is_signed_v<N> ? -high : 0.0;
        if (value < low || value >= high) return Detail::IntegerOutOfRange<N>(Detail::NumberText(value));
        return static_cast<T>(static_cast<N>(value));
    }
}

// A JSON value as T; anything but a number (a string, null, true) is refused as well.
template <class T, class Json>
Result<T> ReadNumber(const Json& value) {
    if (value.is_number_unsigned()) return NumberFromUnsigned<T>(value.template get<std::uint64_t>());
    if (value.is_number_integer()) return NumberFromInteger<T>(value.template get<std::int64_t>());
    if (value.is_number_float()) return NumberFromDouble<T>(value.template get<double>());
    return Detail::NotANumber(value.type_name());
}

}  // namespace Common
