#pragma once
// A signed request that changes money is accepted once: its signature is recorded in the
// operation's own transaction, and the same bytes sent again while the signature is valid are
// refused. A request that changed nothing (refused by a rule) leaves no record.
#include <cstdint>
#include <optional>
#include <string>

#include "server/domain/Outcome.h"
#include "server/store/Store.h"

namespace Torvan::Server {

// The signature of a signed request that changes money. Empty: a caller that signs nothing (the
// operator's commands, tests of the rules).
struct SignedOnce {
    std::string signature;
    int64_t validUntilMs = 0;
};

// Records the signature; the refusal (Forbidden) when it was seen before.
std::optional<Outcome> AcceptOnce(SqlSession& s, const SignedOnce& once);

}  // namespace Torvan::Server
