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
// then without regard to case (Common::FindKey); unknown keys are ignored; missing keys keep the
// defaults; a value of the wrong JSON type, or a number with no value in its field's type (a
// fraction or 2^31 for an int, 1e39 for a float: Common::ReadNumber), makes the whole record
// unreadable (the reader reports why).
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
#include "rules/JsonNumber.h"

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
// The same for a value of the right kind that cannot be taken (`why`: a number out of range).
[[noreturn]] void Refuse(std::string_view path, std::string_view why);

std::string Join(std::string_view path, std::string_view key);

// The value stored under `key`: the exact key first, then the first key equal without regard
// to case.
const Value* Find(const Value& object, std::string_view key);

// A 32-bit float written with its shortest text (0.1f goes out as 0.1, not 0.10000000149).
double ShortestDouble(float f);

// A number of the type T, or a failure naming why it has no value in T.
template <class T>
T ReadNumber(const Value& v, std::string_view path, std::string_view expected) {
    if (!v.is_number()) Fail(path, expected, v);
    Common::Result<T> read = Common::ReadNumber<T>(v);
    if (!read) Refuse(path, read.Error());
    return *read;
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
    static void Read(const Value& v, T& out, std::string_view path) { out = Detail::ReadNumber<T>(v, path, "integer"); }
};

template <>
struct Codec<float> {
    static Value Write(float f) { return Detail::ShortestDouble(f); }
    // A number beyond the float's range is refused like a wrong type: it would become an
    // infinity that writes back as null (an enormous balance is not a balance).
    static void Read(const Value& v, float& out, std::string_view path) {
        out = Detail::ReadNumber<float>(v, path, "number");
    }
};

template <>
struct Codec<double> {
    static Value Write(double d) { return d; }
    static void Read(const Value& v, double& out, std::string_view path) {
        out = Detail::ReadNumber<double>(v, path, "number");
    }
};

// Enumerations travel as their numbers.
template <class T>
    requires std::is_enum_v<T>
struct Codec<T> {
    using Underlying = std::underlying_type_t<T>;
    static Value Write(T e) { return static_cast<Underlying>(e); }
    static void Read(const Value& v, T& out, std::string_view path) { out = Detail::ReadNumber<T>(v, path, "integer"); }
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

// Reads an already parsed value into `out` (which keeps its defaults where keys are missing);
// a failure says why the value cannot be read as T.
template <class T>
Common::Result<> Read(const Value& value, T& out) {
    try {
        Codec<T>::Read(value, out, "");
        return {};
    } catch (const std::exception& e) {
        return Common::Fail(e.what());
    }
}

// Parses JSON text; a failure with the parser's message when it is not JSON.
Common::Result<Value> ParseValue(std::string_view text);

inline bool IsBlank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

// Parses JSON text as T: no record (nullopt) for an empty, blank or null text; a failure with
// the parser's or the reader's message when it is not JSON or not readable as T.
//     auto read = Json::Parse<Config>(text);
//     if (!read) Log(read.Error());
//     std::optional<Config> config = read.ValueOr(std::nullopt);
template <class T>
Common::Result<std::optional<T>> Parse(std::string_view text) {
    if (IsBlank(text)) return std::nullopt;
    Common::Result<Value> parsed = ParseValue(text);
    if (!parsed) return Common::Fail(parsed.Error());
    if (parsed->is_null()) return std::nullopt;
    T value{};
    if (Common::Result<> read = Read(*parsed, value); !read) return Common::Fail(read.Error());
    return std::optional<T>(std::move(value));
}

}  // namespace Json
}  // namespace Torvan
