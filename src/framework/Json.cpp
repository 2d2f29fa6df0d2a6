// The record codecs' shared helpers and the JSON parser and writer behind them, compiled once
// here rather than in every file that reads or writes a record.
#include "framework/Json.h"

#include "rules/KeyLookup.h"

namespace Torvan::Json {

namespace Detail {

void Fail(std::string_view path, std::string_view expected, const Value& got) {
    std::string where = path.empty() ? std::string("value") : "'" + std::string(path) + "'";
    throw ReadError("Error converting " + where + ": expected " + std::string(expected) + ", got " +
                    TypeName(got));
}

void Refuse(std::string_view path, std::string_view why) {
    std::string where = path.empty() ? std::string("value") : "'" + std::string(path) + "'";
    throw ReadError("Error converting " + where + ": " + std::string(why));
}

std::string Join(std::string_view path, std::string_view key) {
    if (path.empty()) return std::string(key);
    return std::string(path) + "." + std::string(key);
}

const Value* Find(const Value& object, std::string_view key) { return Common::FindKey(object, key); }

double ShortestDouble(float f) {
    if (!std::isfinite(f)) return static_cast<double>(f);
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, f);
    double d = 0;
    std::from_chars(buffer, result.ptr, d);
    return d;
}

}  // namespace Detail

std::string Dump(const Value& value) {
    return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

Common::Result<Value> ParseValue(std::string_view text) {
    try {
        return Value::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        return Common::Fail(e.what());
    }
}

}  // namespace Torvan::Json
