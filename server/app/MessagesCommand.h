#pragma once
// `chesspuzzle-server messages add|list|records|remove`: an operator's messages in the store
// that the servers (and the game's embedded backend) run on. See server/README.md.
#include <CLI/CLI.hpp>

#include <iosfwd>
#include <memory>
#include <optional>

#include "server/transport/ReferenceServer.h"

namespace Torvan::Server {

struct MessagesCommand;

// Adds the sub-command to the server's command line. Its store, data folder and settings
// options write into `options`, as the server's own do.
std::shared_ptr<MessagesCommand> AddMessagesCommand(CLI::App& app, ServerOptions& options);

// After parsing: nullopt when the sub-command was not given, else its exit code (0 done, 1 the
// store or the data folder cannot be used or the message is not there, 2 a malformed message
// or a refused id: nothing was written).
std::optional<int> RunMessagesCommand(const MessagesCommand& command, std::ostream& out, std::ostream& err);

}  // namespace Torvan::Server
