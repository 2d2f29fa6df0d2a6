/*
 * Collects the tool's subcommands and turns the command line into a call of one of them. Command
 * files register a setup function during static initialisation; main runs these setups to declare
 * subcommands and options, then parses. Parsing writes the option values and calls the chosen
 * subcommand's callback, whose result is kept as the exit code that main returns.
 */
#include <CLI/CLI.hpp>

#include <vector>

#include "Command.h"

namespace ChessTool {
namespace {
// A static inside the function is created on first use. Registrations run from initialisers in
// several files, whose order between files is not fixed, so a plain global might not exist yet.
std::vector<CommandSetup>& Registry() {
    static std::vector<CommandSetup> registry;
    return registry;
}
// The parser's callbacks return nothing, so the result of the command is left here for main to
// pick up.
int& ExitCode() {
    static int code = 0;
    return code;
}
}  // namespace

bool RegisterCommand(CommandSetup setup) {
    Registry().push_back(std::move(setup));
    return true;
}

Command Command::Sub(const std::string& name, const std::string& help) {
    return Command(_app->add_subcommand(name, help));
}

Command& Command::RequireSub() {
    _app->require_subcommand(1);
    return *this;
}

Command& Command::Option(const std::string& name, std::string& value, const std::string& help) {
    // The parser keeps a reference to value and writes to it during parsing, so the variable must
    // outlive this call. _last remembers the option for Required.
    _last = _app->add_option(name, value, help);
    return *this;
}

Command& Command::Option(const std::string& name, std::vector<std::string>& values, const std::string& help) {
    _last = _app->add_option(name, values, help);
    return *this;
}

Command& Command::Option(const std::string& name, std::uint64_t& value, const std::string& help) {
    _last = _app->add_option(name, value, help);
    return *this;
}

Command& Command::Option(const std::string& name, int& value, const std::string& help) {
    _last = _app->add_option(name, value, help);
    return *this;
}

Command& Command::Option(const std::string& name, int& value, const std::string& help, int min, int max) {
    _last = _app->add_option(name, value, help)->check(CLI::Range(min, max));
    return *this;
}

Command& Command::Option(const std::string& name, std::vector<int>& values, const std::string& help,
                         int count) {
    // The option takes exactly count values.
    _last = _app->add_option(name, values, help)->expected(count);
    return *this;
}

Command& Command::Choice(const std::string& name, std::string& value, const std::string& help,
                         const std::vector<std::string>& allowed) {
    _last = _app->add_option(name, value, help)->check(CLI::IsMember(allowed));
    return *this;
}

Command& Command::Flag(const std::string& names, bool& value, const std::string& help) {
    _last = _app->add_flag(names, value, help);
    return *this;
}

// Applies to the option or flag added last, so it has to follow that call directly in the chain.
Command& Command::Required() {
    if (_last) _last->required();
    return *this;
}

Command& Command::Run(std::function<int()> run) {
    // The callback runs inside the parse, after the option values have been stored.
    _app->callback([run = std::move(run)] { ExitCode() = run(); });
    return *this;
}

}  // namespace ChessTool

int main(int argc, char** argv) {
    CLI::App app{"chesstool: chess developer tools (move generation, engine, book, levels)"};
    app.require_subcommand(1);
    ChessTool::Command top(&app);
    // The setups must run before the parse, which knows just the subcommands declared by then.
    for (auto& setup : ChessTool::Registry()) setup(top);
    // On a parse error or a help request this macro prints the message and returns from main, so
    // the line below is not reached.
    CLI11_PARSE(app, argc, argv);
    return ChessTool::ExitCode();
}
