#pragma once
// The result of one operation of the backend's domains, before the transport decides how to
// say it: a reply body, or a kind of failure with its text.
#include <nlohmann/json.hpp>

#include <string>

namespace Torvan::Server {

struct Outcome {
    enum class Kind { Ok, BadRequest, Forbidden, NotFound, Refused, Failed };
    Kind kind = Kind::Ok;
    std::string error;
    nlohmann::json body;

    static Outcome Success(nlohmann::json body) { return {Kind::Ok, {}, std::move(body)}; }
    static Outcome Fail(Kind kind, std::string error) { return {kind, std::move(error), nullptr}; }
    bool ok() const { return kind == Kind::Ok; }
};

inline Outcome Refused(std::string text) {
    return Outcome::Fail(Outcome::Kind::Refused, std::move(text));
}

}  // namespace Torvan::Server
