/*
 * Shows the payouts held for review and carries out an operator's decision to release or refuse
 * them. AddPayoutsCommand binds the options before parsing, and RunPayoutsCommand afterwards loads
 * the settings, opens the store and calls List or Decide. Both work through the service's Wallet()
 * and report its Outcome. Releasing sends no money from here: the servers do that at a later pass,
 * while a refusal reports the amount given back.
 */
#include "server/app/PayoutsCommand.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>

#include "server/domain/PlayerService.h"
#include "server/domain/Settings.h"

namespace Torvan::Server {

// Must outlive parsing, as the parser fills its fields by reference. Release and refuse share the
// ids list, which is possible because one run takes exactly one sub-command.
struct PayoutsCommand {
    ServerOptions* options = nullptr;
    CLI::App* payouts = nullptr;
    CLI::App* list = nullptr;
    CLI::App* release = nullptr;
    CLI::App* refuse = nullptr;
    std::vector<int64_t> ids;
    bool json = false;
};

namespace {

using nlohmann::json;

// Wall-clock milliseconds since the Unix epoch, the same unit that Time takes apart for display.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Repeated for each sub-command so the options can be written after its name; the values land in
// the same ServerOptions fields whichever one is used.
void StoreOptions(CLI::App& command, ServerOptions& options) {
    command.add_option("--store", options.store,
                       "The servers' store: sqlite:FILE or postgresql://... (the game's embedded backend: "
                       "sqlite:DATA_FOLDER/backend.sqlite)");
    command.add_option("--db", options.databasePath, "SQLite database file (same as --store sqlite:FILE)");
    command.add_option("--data", options.dataDir, "The servers' data folder (default: built-in assets)");
    command.add_option("--settings", options.settingsOverrideJson,
                       "JSON object merged over server/settings.json, as given to the servers");
}

// Formats epoch milliseconds as UTC text, dropping the fraction of a second: 1500 becomes
// 1970-01-01T00:00:01Z. With a four-digit year the result is 20 characters long, the width of the
// CREATED column, and fits the buffer with its closing zero.
std::string Time(int64_t ms) {
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Adds spaces up to width plus one separator. Longer values are printed whole and push the rest of
// the row along, so a long UID or account stays readable.
std::string Pad(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text + " ";
}

int List(PlayerService& players, const PayoutsCommand& c, std::ostream& out, std::ostream& err) {
    Outcome listed = players.Wallet().HeldPayouts();
    if (!listed.ok()) {
        err << "chesspuzzle-server payouts list: " << listed.error << "\n";
        return 1;
    }
    // Handled before the empty case, so JSON output stays JSON even when nothing is held.
    if (c.json) {
        out << listed.body.dump(2) << "\n";
        return 0;
    }
    if (listed.body.empty()) {
        out << "no payout is held for review\n";
        return 0;
    }
    out << Pad("ID", 8) << Pad("STATUS", 8) << Pad("CREATED", 20) << Pad("DEBIT", 8) << Pad("PAID", 8)
        << Pad("UID", 36) << Pad("ACCOUNT", 32) << "REASON\n";
    // The typed get calls throw if a field is missing or has another type, so each row relies on
    // the service supplying all of these fields.
    for (const json& p : listed.body) {
        out << Pad(std::to_string(p["id"].get<int64_t>()), 8) << Pad(p["status"].get<std::string>(), 8)
            << Pad(Time(p["createdMs"].get<int64_t>()), 20) << Pad(std::to_string(p["debit"].get<int64_t>()), 8)
            << Pad(std::to_string(p["amount"].get<int64_t>()), 8) << Pad(p["uid"].get<std::string>(), 36)
            << Pad(p["account"].get<std::string>(), 32) << p["reason"].get<std::string>() << "\n";
    }
    return 0;
}

// Releases or refuses each payout named; a payout that cannot be is reported and the others go on.
int Decide(PlayerService& players, const PayoutsCommand& c, bool release, std::ostream& out, std::ostream& err) {
    // Keeps the highest code seen, not the last one. If payout 4 succeeds, 5 is refused with 2 and
    // 6 fails with 1, the run ends with 2, though 4 stays decided.
    int code = 0;
    for (int64_t id : c.ids) {
        // Each id is decided by its own call with its own timestamp, so an error on one does not
        // undo those before it.
        Outcome done = release ? players.Wallet().ReleasePayout(id, NowMs()) : players.Wallet().RefusePayout(id, NowMs());
        if (!done.ok()) {
            err << "chesspuzzle-server payouts " << (release ? "release" : "refuse") << ": " << done.error << "\n";
            code = std::max(code, done.kind == Outcome::Kind::Failed ? 1 : 2);
            continue;
        }
        if (release) {
            out << "released payout " << id << ": the servers send it at their next payout pass\n";
        } else {
            // The amount comes from the service's result, so the line shows what was given back
            // without computing it here.
            out << "refused payout " << id << ": " << done.body["refunded"].get<int64_t>()
                << " given back to the player's balance\n";
        }
    }
    return code;
}

}  // namespace

// Register this before parsing and keep the returned object until RunPayoutsCommand is done.
std::shared_ptr<PayoutsCommand> AddPayoutsCommand(CLI::App& app, ServerOptions& options) {
    auto c = std::make_shared<PayoutsCommand>();
    c->options = &options;
    c->payouts = app.add_subcommand("payouts", "Payouts held for review: list, release, refuse");
    // Exactly one sub-command is accepted; the last line of RunPayoutsCommand depends on this.
    c->payouts->require_subcommand(1);
    c->list = c->payouts->add_subcommand("list", "The payouts held for review, and why each is held");
    c->list->add_flag("--json", c->json, "Print JSON instead of a table");
    StoreOptions(*c->list, options);
    c->release = c->payouts->add_subcommand("release", "Send held payouts: the servers pay them at their next pass");
    // Bound to a vector, so several ids can follow in one call, as in "release 4 5"; at least one
    // is required.
    c->release->add_option("id", c->ids, "The payouts' ids (from list)")->required();
    StoreOptions(*c->release, options);
    c->refuse = c->payouts->add_subcommand("refuse", "Refuse held payouts: their money goes back to the players");
    c->refuse->add_option("id", c->ids, "The payouts' ids (from list)")->required();
    StoreOptions(*c->refuse, options);
    return c;
}

std::optional<int> RunPayoutsCommand(const PayoutsCommand& c, std::ostream& out, std::ostream& err) {
    // No result means the command was not given, and the caller can go on to its other work.
    if (!c.payouts || !c.payouts->parsed()) return std::nullopt;
    auto loaded = LoadDataPack(c.options->dataDir, c.options->settingsOverrideJson);
    if (!loaded) {
        err << "chesspuzzle-server payouts: " << loaded.Error() << "\n";
        return 1;
    }
    const DataPack& data = *loaded;
    // --store takes precedence, and --db counts only when --store is empty.
    const std::string store = c.options->store.empty() ? c.options->databasePath : c.options->store;
    PlayerService players(data, nullptr);
    if (auto opened = players.Open(store, 2); !opened) {
        const std::string& error = opened.Error();
        // A PostgreSQL URI may hold a password: the store is not echoed.
        err << "chesspuzzle-server payouts: cannot open the store: " << error << "\n";
        return 1;
    }
    if (c.list->parsed()) return List(players, c, out, err);
    // With list ruled out, either release or refuse was parsed, so a false flag here means refuse.
    // A new sub-command needs its own branch above this line, or it would refuse payouts.
    return Decide(players, c, c.release->parsed(), out, err);
}

}  // namespace Torvan::Server
