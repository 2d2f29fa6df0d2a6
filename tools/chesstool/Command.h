#pragma once
// Subcommand registry of chesstool. Each tool file registers its subcommands at
// static-initialisation time:
//
//   static const bool registered = ChessTool::RegisterCommand([](ChessTool::Command& app) {
//       auto sub = app.Sub("perft", "Count leaf nodes of the move tree");
//       sub.Option("--depth", options->depth, "Depth in plies", 1, 20);
//       ...
//       sub.Run([=] { return Run(...); });
//   });
//
// The command-line library stays behind this class, in main.cpp: it is a large header-only
// library, and compiling it into every tool file made chesstool the slowest target to build.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace ChessTool {

class Command {
public:
    explicit Command(CLI::App* app) : _app(app) {}

    // A subcommand below this one.
    Command Sub(const std::string& name, const std::string& help);
    // Exactly one subcommand must be given.
    Command& RequireSub();

    // Options; a name without leading dashes is positional.
    Command& Option(const std::string& name, std::string& value, const std::string& help);
    Command& Option(const std::string& name, std::vector<std::string>& values, const std::string& help);
    Command& Option(const std::string& name, std::uint64_t& value, const std::string& help);
    Command& Option(const std::string& name, int& value, const std::string& help);
    // An integer that must lie in [min, max].
    Command& Option(const std::string& name, int& value, const std::string& help, int min, int max);
    // Exactly `count` integers.
    Command& Option(const std::string& name, std::vector<int>& values, const std::string& help, int count);
    // A text that must be one of `allowed`.
    Command& Choice(const std::string& name, std::string& value, const std::string& help,
                    const std::vector<std::string>& allowed);
    // A switch; "--x,!--no-x" gives it a negation.
    Command& Flag(const std::string& names, bool& value, const std::string& help);
    // The option added last must be given.
    Command& Required();

    // What the command does; its result is chesstool's exit status.
    Command& Run(std::function<int()> run);

private:
    CLI::App* _app;
    CLI::Option* _last = nullptr;
};

using CommandSetup = std::function<void(Command&)>;

// Adds a setup function that is called with the top-level command before parsing.
bool RegisterCommand(CommandSetup setup);

}  // namespace ChessTool
