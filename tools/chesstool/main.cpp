#include "Command.h"

#include <vector>

namespace ChessTool {
namespace {
std::vector<CommandSetup>& Registry() {
    static std::vector<CommandSetup> registry;
    return registry;
}
int& ExitCode() {
    static int code = 0;
    return code;
}
}  // namespace

bool RegisterCommand(CommandSetup setup) {
    Registry().push_back(std::move(setup));
    return true;
}

void SetExitCode(int code) { ExitCode() = code; }

}  // namespace ChessTool

int main(int argc, char** argv) {
    CLI::App app{"chesstool: chess developer tools (move generation, engine, book, levels)"};
    app.require_subcommand(1);
    for (auto& setup : ChessTool::Registry()) setup(app);
    CLI11_PARSE(app, argc, argv);
    return ChessTool::ExitCode();
}
