#include "server/app/ServerMain.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "server/app/AuditCommand.h"
#include "server/app/MessagesCommand.h"
#include "server/app/PayoutsCommand.h"
#include "server/app/ServeCommand.h"
#include "server/store/postgres/PgStore.h"

namespace Torvan::Server {

int ServerMain(int argc, char** argv, const std::function<void(ServerOptions&)>& adjust) {
    AddPostgresStore();
    CLI::App app{"Reference backend of the chess puzzle game"};
    ServeOptions options;
    AddServeOptions(app, options);
    // The sub-commands' store, data folder and settings options write into the server's own.
    auto messages = AddMessagesCommand(app, options.server);
    auto audit = AddAuditCommand(app, options.server);
    auto payouts = AddPayoutsCommand(app, options.server);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help is answered with 0; a wrong command line is a usage error.
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (auto code = RunMessagesCommand(*messages, std::cout, std::cerr)) return *code;
    if (auto code = RunAuditCommand(*audit, std::cout, std::cerr)) return *code;
    if (auto code = RunPayoutsCommand(*payouts, std::cout, std::cerr)) return *code;
    return Serve(options, adjust);
}

}  // namespace Torvan::Server
