#pragma once
// chesspuzzle-server's command line: the server's own options (ServeCommand.h) and the
// operator's sub-commands (messages, audit).
#include <functional>

#include "server/transport/ReferenceServer.h"

namespace Torvan::Server {

// Parses the command line and runs what it names; the exit code (2: a wrong command line).
// `adjust` is handed to Serve.
int ServerMain(int argc, char** argv, const std::function<void(ServerOptions&)>& adjust = {});

}  // namespace Torvan::Server
