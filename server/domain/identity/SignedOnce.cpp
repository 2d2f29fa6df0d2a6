/*
 * Records a signature with an insert that skips duplicates, so checking and recording are one
 * statement with no gap between them for a concurrent repeat.
 */
#include "server/domain/identity/SignedOnce.h"

namespace Torvan::Server {

std::optional<Outcome> AcceptOnce(SqlSession& s, const SignedOnce& once) {
    if (once.signature.empty()) return std::nullopt;
    SqlRows recorded = s.Exec(
        "INSERT INTO seen_signatures(signature, expires_ms) VALUES(?,?) ON CONFLICT(signature) DO NOTHING",
        {once.signature, once.validUntilMs});
    // One changed row means the signature was new; a repeat changes none.
    if (recorded.changes == 1) return std::nullopt;
    return Outcome::Fail(Outcome::Kind::Forbidden,
                         "This request was already received: a signed request is accepted once");
}

}  // namespace Torvan::Server
