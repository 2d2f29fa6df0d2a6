#pragma once
// Mapping between plain wire records and JSON text.
//
// A record declares its fields once (framework/Record.h), with the JSON key and the member:
//
//     struct CountryResponse {
//         std::string country;
//         TORVAN_RECORD(CountryResponse, country)
//     };
//     struct AddToWalletPayload : BaseWalletPayload {
//         std::string requestType = "add";
//         float amountToAdd = 0;
//         TORVAN_RECORD_DERIVED(AddToWalletPayload, BaseWalletPayload, requestType, amountToAdd)
//     };
//
// (or by hand: `static auto Fields() { return std::make_tuple(Torvan::Field("key", &T::member)); }`).
//
// Writing emits every field with its exact key in declaration order, base fields first; an
// absent optional is null; enumerations are numbers. Reading matches each key exactly first,
// then without regard to case; unknown keys are ignored; missing keys keep the defaults; a
// value of the wrong JSON type makes the whole record unreadable (the reader reports why).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/Record.h"

namespace Torvan {

namespace Json {

using Value = nlohmann::ordered_json;

// Thrown inside the reader only; the public entry points turn it into an error text.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <class T>
concept Record = requires { T::Fields(); };

template <class T>
struct Codec;

namespace Detail {

inline const char* TypeName(const Value& v) { return v.type_name(); }

[[noreturn]] void Fail(std::string_view path, std::string_view expected, const Value& got);

std::string Join(std::string_view path, std::string_view key);

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return false;
    }
    return true;
}

// The value stored under `key`: the exact key first, then the first key equal without regard
// to case.
const Value* Find(const Value& object, std::string_view key);

// A 32-bit float written with its shortest text (0.1f goes out as 0.1, not 0.10000000149).
double ShortestDouble(float f);

template <class Integer>
Integer ReadInteger(const Value& v, std::string_view path) {
    if (v.is_number_integer() || v.is_number_unsigned()) {
        if (v.is_number_unsigned()) {
            auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<Integer>::max())) Fail(path, "integer in range", v);
            return static_cast<Integer>(u);
        }
        auto i = v.get<int64_t>();
        if constexpr (std::is_signed_v<Integer>) {
            if (i < static_cast<int64_t>(std::numeric_limits<Integer>::min()) ||
                i > static_cast<int64_t>(std::numeric_limits<Integer>::max()))
                Fail(path, "integer in range", v);
        } else {
            if (i < 0 || static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<Integer>::max()))
                Fail(path, "integer in range", v);
        }
        return static_cast<Integer>(i);
    }
    if (v.is_number_float()) {
        // 3.0 is an integer on the wire; 3.5 is not.
        double d = v.get<double>();
        if (!std::isfinite(d) || std::floor(d) != d || d < static_cast<double>(std::numeric_limits<Integer>::min()) ||
            d > static_cast<double>(std::numeric_limits<Integer>::max()))
            Fail(path, "integer", v);
        return static_cast<Integer>(d);
    }
    Fail(path, "integer", v);
}

}  // namespace Detail

// ---- codecs ----------------------------------------------------------------------------

template <>
struct Codec<std::string> {
    static Value Write(const std::string& s) { return s; }
    // A null string reads as empty: this member type has no null of its own.
    static void Read(const Value& v, std::string& out, std::string_view path) {
        if (v.is_null()) {
            out.clear();
        } else if (v.is_string()) {
            out = v.get<std::string>();
        } else {
            Detail::Fail(path, "string", v);
        }
    }
};

template <>
struct Codec<bool> {
    static Value Write(bool b) { return b; }
    static void Read(const Value& v, bool& out, std::string_view path) {
        if (!v.is_boolean()) Detail::Fail(path, "boolean", v);
        out = v.get<bool>();
    }
};

template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Codec<T> {
    static Value Write(T i) { return i; }
    static void Read(const Value& v, T& out, std::string_view path) { out = Detail::ReadInteger<T>(v, path); }
};

template <>
struct Codec<float> {
    static Value Write(float f) { return Detail::ShortestDouble(f); }
    // A number beyond the float's range is refused like a wrong type: it would become an
    // infinity that writes back as null (an enormous balance is not a balance).
    static void Read(const Value& v, float& out, std::string_view path) {
        if (!v.is_number()) Detail::Fail(path, "number", v);
        const double d = v.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
            Detail::Fail(path, "number in range", v);
        out = static_cast<float>(d);
    }
};

template <>
struct Codec<double> {
    static Value Write(double d) { return d; }
    static void Read(const Value& v, double& out, std::string_view path) {
        if (!v.is_number()) Detail::Fail(path, "number", v);
        out = v.get<double>();
        if (!std::isfinite(out)) Detail::Fail(path, "number in range", v);
    }
};

// Enumerations travel as their numbers.
template <class T>
    requires std::is_enum_v<T>
struct Codec<T> {
    using Underlying = std::underlying_type_t<T>;
    static Value Write(T e) { return static_cast<Underlying>(e); }
    static void Read(const Value& v, T& out, std::string_view path) {
        out = static_cast<T>(Detail::ReadInteger<Underlying>(v, path));
    }
};

template <class T>
struct Codec<std::optional<T>> {
    static Value Write(const std::optional<T>& o) { return o ? Codec<T>::Write(*o) : Value(nullptr); }
    static void Read(const Value& v, std::optional<T>& out, std::string_view path) {
        if (v.is_null()) {
            out.reset();
            return;
        }
        T value{};
        Codec<T>::Read(v, value, path);
        out = std::move(value);
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static Value Write(const std::vector<T>& list) {
        Value array = Value::array();
        for (const auto& item : list) array.push_back(Codec<T>::Write(item));
        return array;
    }
    static void Read(const Value& v, std::vector<T>& out, std::string_view path) {
        if (v.is_null()) {
            out.clear();
            return;
        }
        if (!v.is_array()) Detail::Fail(path, "array", v);
        std::vector<T> result;
        result.reserve(v.size());
        size_t index = 0;
        for (const auto& item : v) {
            T value{};
            Codec<T>::Read(item, value, std::string(path) + "[" + std::to_string(index++) + "]");
            result.push_back(std::move(value));
        }
        out = std::move(result);
    }
};

template <class T>
struct Codec<std::map<std::string, T>> {
    static Value Write(const std::map<std::string, T>& map) {
        Value object = Value::object();
        for (const auto& [key, value] : map) object[key] = Codec<T>::Write(value);
        return object;
    }
    static void Read(const Value& v, std::map<std::string, T>& out, std::string_view path) {
        if (v.is_null()) {
            out.clear();
            return;
        }
        if (!v.is_object()) Detail::Fail(path, "object", v);
        std::map<std::string, T> result;
        for (auto it = v.begin(); it != v.end(); ++it) {
            T value{};
            Codec<T>::Read(it.value(), value, Detail::Join(path, it.key()));
            result.emplace(it.key(), std::move(value));
        }
        out = std::move(result);
    }
};

// Untyped JSON passes through unchanged.
template <>
struct Codec<Value> {
    static Value Write(const Value& v) { return v; }
    static void Read(const Value& v, Value& out, std::string_view) { out = v; }
};

template <Record T>
struct Codec<T> {
    static Value Write(const T& record) {
        Value object = Value::object();
        std::apply(
            [&](const auto&... field) {
                ((object[field.name] = Codec<std::remove_cvref_t<decltype(record.*(field.member))>>::Write(
                      record.*(field.member))),
                 ...);
            },
            T::Fields());
        return object;
    }
    // A null record keeps its defaults (this member type has no null; use std::optional for that).
    static void Read(const Value& v, T& record, std::string_view path) {
        if (v.is_null()) return;
        if (!v.is_object()) Detail::Fail(path, "object", v);
        std::apply(
            [&](const auto&... field) {
                (
                    [&] {
                        if (const Value* found = Detail::Find(v, field.name)) {
                            Codec<std::remove_cvref_t<decltype(record.*(field.member))>>::Read(
                                *found, record.*(field.member), Detail::Join(path, field.name));
                        }
                    }(),
                    ...);
            },
            T::Fields());
    }
};

// ---- entry points ----------------------------------------------------------------------

template <class T>
Value ToValue(const T& value) {
    return Codec<T>::Write(value);
}

// Compact JSON text; invalid UTF-8 in strings is replaced rather than failing the write.
std::string Dump(const Value& value);

template <class T>
std::string Write(const T& value) {
    return Dump(ToValue(value));
}

// Reads an already parsed value into `out` (which keeps its defaults where keys are missing).
// Returns an empty text on success, else why the value cannot be read as T.
template <class T>
std::string Read(const Value& value, T& out) {
    try {
        Codec<T>::Read(value, out, "");
        return {};
    } catch (const ReadError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Parses JSON text: nullopt with an empty error when the text is empty or null; nullopt with
// the parser's message when it is not JSON or not readable as T.
template <class T>
struct ParseResult {
    std::optional<T> value;
    std::string error;
    bool Ok() const { return error.empty(); }
};

// Parses JSON text; nullopt with the parser's message in `error` (when given) when it is not JSON.
std::optional<Value> ParseValue(std::string_view text, std::string* error);

inline bool IsBlank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

template <class T>
ParseResult<T> Parse(std::string_view text) {
    ParseResult<T> result;
    if (IsBlank(text)) return result;
    auto parsed = ParseValue(text, &result.error);
    if (!parsed) return result;
    if (parsed->is_null()) return result;
    T value{};
    result.error = Read(*parsed, value);
    if (result.error.empty()) result.value = std::move(value);
    return result;
}

}  // namespace Json
}  // namespace Torvan
