#pragma once
// `chesspuzzle-server audit`: every balance against its ledger, and every payout against the
// payment service's record of what it paid. See server/README.md.
#include <CLI/CLI.hpp>

#include <iosfwd>
#include <memory>
#include <optional>

#include "server/transport/ReferenceServer.h"

namespace Torvan::Server {

struct AuditCommand;
// Adds the sub-command; its store options write into `options`, as the server's own do.
std::shared_ptr<AuditCommand> AddAuditCommand(CLI::App& app, ServerOptions& options);
// After parsing: nullopt when the sub-command was not given, else its exit code (0 every check
// passed, 1 a check failed or the store or a record cannot be read).
std::optional<int> RunAuditCommand(const AuditCommand& command, std::ostream& out, std::ostream& err);

}  // namespace Torvan::Server
