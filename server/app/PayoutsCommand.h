#pragma once
// `chesspuzzle-server payouts list|release|refuse`: the payouts held for an operator's review in
// the store that the servers run on. See server/README.md.
#include <CLI/CLI.hpp>

#include <iosfwd>
#include <memory>
#include <optional>

#include "server/transport/ReferenceServer.h"

namespace Torvan::Server {

struct PayoutsCommand;

// Adds the sub-command; its store, data folder and settings options write into `options`, as
// the server's own do.
std::shared_ptr<PayoutsCommand> AddPayoutsCommand(CLI::App& app, ServerOptions& options);

// After parsing: nullopt when the sub-command was not given, else its exit code (0 done, 1 the
// store or the data folder cannot be used, 2 a payout that is not there or not held: nothing was
// changed for it).
std::optional<int> RunPayoutsCommand(const PayoutsCommand& command, std::ostream& out, std::ostream& err);

}  // namespace Torvan::Server
