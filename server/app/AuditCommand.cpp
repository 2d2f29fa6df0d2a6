/*
 * Checks the store's player balances and its payouts, prints the figures as text or JSON, and
 * turns the verdict into an exit code. AddAuditCommand must run before the command line is parsed,
 * because it gives the parser the variables to fill; RunAuditCommand reads them afterwards. The
 * run loads the settings and the payment records first, then opens the store, collects every
 * figure, and only then prints. An input that cannot be read therefore ends the run with code 1
 * and no partial report.
 */
#include "server/app/AuditCommand.h"

#include <nlohmann/json.hpp>

#include <iostream>

#include "server/domain/PlayerService.h"
#include "server/domain/Settings.h"
#include "server/domain/wallet/PayoutAudit.h"

namespace Torvan::Server {

using nlohmann::json;

// Carries the parsed values from AddAuditCommand to RunAuditCommand. The parser writes into these
// fields by reference, so the object has to stay alive, at the same address, until parsing is
// over; that is why it is held by a shared_ptr.
struct AuditCommand {
    ServerOptions* options = nullptr;
    CLI::App* audit = nullptr;
    std::vector<std::string> records;
    bool json = false;
};

// The caller keeps both the returned pointer and the options object alive through parsing, since
// the options registered here refer to fields of both.
std::shared_ptr<AuditCommand> AddAuditCommand(CLI::App& app, ServerOptions& options) {
    auto command = std::make_shared<AuditCommand>();
    command->options = &options;
    command->audit = app.add_subcommand(
        "audit", "Checks every balance against its ledger and every payout against the payment service's record");
    command->audit->add_option("--store", options.store, "The servers' store: sqlite:FILE or postgresql://...");
    command->audit->add_option("--db", options.databasePath, "SQLite database file (same as --store sqlite:FILE)");
    command->audit->add_option("--settings", options.settingsOverrideJson,
                               "JSON object merged over server/settings.json, as given to the servers");
    command->audit->add_option("--payout-record", command->records,
                               "The payment service's record of its payments (JSON lines), repeatable");
    command->audit->add_flag("--json", command->json, "Print the figures as one JSON object");
    return command;
}

std::optional<int> RunAuditCommand(const AuditCommand& c, std::ostream& out, std::ostream& err) {
    // An empty result tells the caller that another command was asked for, which is different from
    // code 0, an audit that passed.
    if (!c.audit || !c.audit->parsed()) return std::nullopt;
    auto loaded = LoadDataPack(c.options->dataDir, c.options->settingsOverrideJson);
    if (!loaded) {
        err << "chesspuzzle-server audit: " << loaded.Error() << "\n";
        return 1;
    }
    const DataPack& data = *loaded;
    std::vector<RecordedPayment> record;
    for (const std::string& path : c.records) {
        // One unreadable record stops the whole audit, since payouts checked against part of the
        // payments would give a misleading result.
        auto read = ReadPaymentRecord(path);
        if (!read) {
            err << "chesspuzzle-server audit: " << read.Error() << "\n";
            return 1;
        }
        record.insert(record.end(), read->begin(), read->end());
    }
    PlayerService players(data, nullptr);
    // --store wins when both options are given; --db is used only when --store is empty.
    const std::string store = c.options->store.empty() ? c.options->databasePath : c.options->store;
    if (auto opened = players.Open(store, 2); !opened) {
        const std::string& error = opened.Error();
        err << "chesspuzzle-server audit: " << error << "\n";
        return 1;
    }
    const PlayerService::Audit balances = players.RunAudit();
    std::vector<PayoutCount> counts;
    PayoutAuditResult payouts;
    try {
        counts = CountPayouts(players.Storage());
        // Without a --payout-record file the comparison is skipped and the result keeps its
        // defaults, so the verdict then rests on the balances alone.
        if (!c.records.empty()) payouts = AuditPayouts(players.Storage(), record);
    } catch (const SqlError& e) {
        err << "chesspuzzle-server audit: the store cannot be read: " << e.what() << "\n";
        return 1;
    }
    // A negative mismatch count means the balance audit could not run, so the test is for exactly
    // 0: -1 fails just as 3 does. One payout problem also fails the audit, even when all balances
    // agree.
    const bool ok = balances.mismatched == 0 && payouts.problems.empty();
    if (c.json) {
        // Starting from an explicit object makes a store with no payouts print {} here instead of
        // null.
        json states = json::object();
        for (const PayoutCount& count : counts) states[count.state] = {{"count", count.count}, {"amount", count.amount}};
        json report = {{"ok", ok},
                       {"players", balances.players},
                       {"mismatchedBalances", balances.mismatched},
                       {"ledgerTotal", balances.ledgerTotal},
                       {"balanceTotal", balances.balanceTotal},
                       {"payouts", states}};
        // The key is left out when no record was given, so a reader can tell "not compared" from a
        // record holding 0 payments.
        if (!c.records.empty()) {
            report["paymentRecord"] = {{"payments", record.size()},
                                       {"matched", payouts.matched},
                                       {"pendingPaid", payouts.pendingPaid},
                                       {"pendingUnpaid", payouts.pendingUnpaid},
                                       {"problems", payouts.problems}};
        }
        out << report.dump(2) << "\n";
        return ok ? 0 : 1;
    }
    out << "balances: " << balances.players << " players, "
        << (balances.mismatched < 0 ? std::string("the audit could not run")
                                    : std::to_string(balances.mismatched) + " differ from their ledger")
        << " (ledger total " << balances.ledgerTotal << ", balances total " << balances.balanceTotal << ")\n";
    out << "payouts:";
    for (const PayoutCount& count : counts) out << " " << count.state << " " << count.count << " (" << count.amount << ")";
    out << "\n";
    if (!c.records.empty()) {
        out << "payment record: " << record.size() << " payments; " << payouts.matched << " of " << payouts.payouts
            << " payouts agree, " << payouts.pendingPaid << " pending ones were paid (the recovery pass marks them), "
            << payouts.pendingUnpaid << " pending ones were not paid yet\n";
        for (const std::string& problem : payouts.problems) out << "  " << problem << "\n";
    }
    out << (ok ? "audit: OK" : "audit: FAILED") << "\n";
    return ok ? 0 : 1;
}

}  // namespace Torvan::Server
