#pragma once
// Subcommand registry of chesstool. Each tool file registers its subcommands at
// static-initialisation time:
//
//   static const bool registered = ChessTool::RegisterCommand([](CLI::App& app) {
//       auto* sub = app.add_subcommand("perft", "Count leaf nodes of the move tree");
//       ...
//       sub->callback([=] { ChessTool::SetExitCode(Run(...)); });
//   });
#include <CLI/CLI.hpp>

#include <functional>

namespace ChessTool {

using CommandSetup = std::function<void(CLI::App&)>;

// Adds a setup function that is called with the top-level app before parsing.
bool RegisterCommand(CommandSetup setup);

// The exit status main() returns after the chosen subcommand's callback ran.
void SetExitCode(int code);

}  // namespace ChessTool
