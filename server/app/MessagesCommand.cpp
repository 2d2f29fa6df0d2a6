/*
 * Lets an operator add, list, inspect and remove messages directly in the store.
 * AddMessagesCommand registers the sub-commands and their options before parsing;
 * RunMessagesCommand then passes control to the one handler that was chosen. Every handler goes
 * through Open, which loads the data folder, picks the store and creates the PlayerService whose
 * Messages() does the work. Handlers get an Outcome back and turn it into text or JSON and an exit
 * code. Adding a message has an extra stage, as the file is read and checked before the store is
 * touched.
 */
#include "server/app/MessagesCommand.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "server/domain/PlayerService.h"
#include "server/domain/Settings.h"

namespace Torvan::Server {

// Holds the parser's handles and the values it fills in. The sub-commands share fields, for
// example guid for records and remove, which works because one run accepts exactly one of them.
struct MessagesCommand {
    ServerOptions* options = nullptr;
    CLI::App* messages = nullptr;
    CLI::App* add = nullptr;
    CLI::App* list = nullptr;
    CLI::App* records = nullptr;
    CLI::App* remove = nullptr;
    std::string uid;
    bool all = false;
    std::string file;
    std::string guid;
    bool json = false;
};

namespace {

using nlohmann::json;

// Upper bound on a message file, so that a wrong path to a huge file is not read into memory
// whole.
constexpr size_t kMaxFileBytes = 1024 * 1024;

// Wall-clock time in milliseconds since the Unix epoch, passed to the message calls that need the
// current time.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The store as the operator named it; a PostgreSQL URI may hold a password, so it is not echoed.
std::string StoreText(const std::string& store) {
    if (store.rfind("postgres", 0) == 0) return "the PostgreSQL store";
    return store.rfind("sqlite:", 0) == 0 ? store : "sqlite:" + store;
}

// Called once for each sub-command, so the options can follow its name on the command line. All
// the copies write into the same ServerOptions fields.
void StoreOptions(CLI::App& command, ServerOptions& options) {
    command.add_option("--store", options.store,
                       "The servers' store: sqlite:FILE or postgresql://... (the game's embedded backend: "
                       "sqlite:DATA_FOLDER/backend.sqlite)");
    command.add_option("--db", options.databasePath, "SQLite database file (same as --store sqlite:FILE)");
    command.add_option("--data", options.dataDir,
                       "The servers' data folder with server/messages.json and server/static/ (default: "
                       "built-in assets)");
    command.add_option("--settings", options.settingsOverrideJson,
                       "JSON object merged over server/settings.json, as given to the servers");
}

// Fills text up to width and adds one separating space, so "all" at width 20 takes 21 characters.
// Longer text is not cut: the row shifts to the right, but ids stay whole and can be copied. Width
// counts bytes.
std::string Pad(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text + " ";
}

// The member order matters: members are destroyed in reverse, so the service goes away before the
// data it was built from.
struct Opened {
    DataPack data;
    bool loaded = false;
    std::unique_ptr<PlayerService> players;
};

// The data folder: the messages file, its pictures and the reward bound.
bool LoadData(const MessagesCommand& c, Opened& opened, std::ostream& err) {
    // Add loads the data for its checks and then calls Open, which comes here again. The flag
    // turns that second call into a no-op, so the message is checked and stored under the same
    // data.
    if (opened.loaded) return true;
    auto loaded = LoadDataPack(c.options->dataDir, c.options->settingsOverrideJson);
    if (!loaded) {
        err << "chesspuzzle-server messages: " << loaded.Error() << "\n";
        return false;
    }
    opened.data = std::move(*loaded);
    opened.loaded = true;
    return true;
}

// The data folder and the store.
bool Open(const MessagesCommand& c, Opened& opened, std::ostream& err, bool& created) {
    if (!LoadData(c, opened, err)) return false;
    std::string store = c.options->store.empty() ? c.options->databasePath : c.options->store;
    // A missing store is refused here, because the operator would otherwise be working on a store
    // nobody named.
    if (store.empty()) {
        err << "chesspuzzle-server messages: give the store with --store sqlite:FILE or --store "
               "postgresql://...\n";
        return false;
    }
    created = false;
    // This has to be looked up before the store is opened, since opening can create the file and
    // the answer would then be lost. For "sqlite:a.db" the 7-character prefix is removed and
    // "a.db" is tested. PostgreSQL stores, in-memory databases and empty paths are not files to
    // look for, so created stays false for them.
    if (store.rfind("postgres", 0) != 0) {
        std::string path = store.rfind("sqlite:", 0) == 0 ? store.substr(7) : store;
        created = !path.empty() && path != ":memory:" && !std::filesystem::exists(path);
    }
    opened.players = std::make_unique<PlayerService>(opened.data, nullptr);
    if (auto ready = opened.players->Open(store, 2); !ready) {
        const std::string& error = ready.Error();
        err << "chesspuzzle-server messages: cannot open " << StoreText(store) << ": " << error << "\n";
        return false;
    }
    return true;
}

// Exit code 2 means the arguments, the file or the message was refused; 1 means the data folder or
// the store could not be used.
int Add(const MessagesCommand& c, std::ostream& out, std::ostream& err) {
    // True when both or neither were given: with --all and a UID it compares true with true, with
    // neither false with false. Only exactly one of them gets past, so a message cannot reach
    // every player because a UID was forgotten.
    if (c.all == !c.uid.empty()) {
        err << "chesspuzzle-server messages add: give either --uid UID (one player) or --all (every "
               "player)\n";
        return 2;
    }
    std::ifstream in(c.file, std::ios::binary);
    if (!in) {
        err << "chesspuzzle-server messages add: cannot read " << c.file << "\n";
        return 2;
    }
    std::string text;
    // Asking for one byte more than the limit reveals an oversized file without reading the rest
    // of it. A file of 1048576 bytes fills all but the last byte and passes; one of 1048577 bytes
    // fills the buffer and is refused.
    text.resize(kMaxFileBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The read normally stops early at the end of the file, so the text is cut to the bytes that
    // really arrived; the padding zeros would otherwise break the JSON parse.
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) {
        err << "chesspuzzle-server messages add: " << c.file << " is larger than 1 MiB\n";
        return 2;
    }
    json message;
    try {
        message = json::parse(text);
    } catch (const json::exception& e) {
        err << "chesspuzzle-server messages add: " << c.file << ": not valid JSON: " << e.what() << "\n";
        return 2;
    }
    // The message is checked before the store is opened: a malformed one leaves no trace.
    Opened opened;
    if (!LoadData(c, opened, err)) return 1;
    // An id is filled in before the check, so the message is checked in the form in which it will
    // be stored. The object test comes first because indexing a JSON array or number by key
    // throws; such input goes unchanged to CheckMessage.
    if (message.is_object() && !message.contains("guid")) message["guid"] = NewMessageGuid();
    MessageLimits limits;
    limits.maxRewardAmount = opened.data.rules.messageRewardMax;
    // Points into opened, which outlives the check; the later Open call does not replace this
    // data.
    limits.staticFiles = &opened.data.staticFiles;
    if (std::string problem = CheckMessage(message, limits); !problem.empty()) {
        err << "chesspuzzle-server messages add: " << c.file << ": " << problem << "\nnothing was written\n";
        return 2;
    }
    bool created = false;
    if (!Open(c, opened, err, created)) return 1;
    // With --all the UID is empty, which is how the message is addressed to every player.
    Outcome added = opened.players->Messages().Add(message, c.uid, NowMs());
    if (!added.ok()) {
        err << "chesspuzzle-server messages add: " << c.file << ": " << added.error << "\n"
            << "nothing was written\n";
        // Separates a failed operation from a refused message, so a script can tell whether
        // changing the file might help.
        return added.kind == Outcome::Kind::Failed ? 1 : 2;
    }
    const std::string store = c.options->store.empty() ? c.options->databasePath : c.options->store;
    if (created) out << "note: " << StoreText(store) << " did not exist; it was created\n";
    // The id is printed because it may have been generated above, and the records and remove
    // commands need it.
    out << "added message " << added.body["guid"].get<std::string>() << " for "
        << (c.uid.empty() ? std::string("every player") : "the player " + c.uid) << " to " << StoreText(store)
        << "\n";
    // The default of true keeps the note quiet unless the result says outright that the player is
    // unknown. The message has been stored either way, so the exit code stays 0.
    if (!added.body.value("knownPlayer", true))
        out << "note: no player with UID " << c.uid
            << " has played on this store yet; the message waits for them\n";
    return 0;
}

// Prints the messages as the service returns them; --json passes its result through unchanged,
// while the table picks out single fields.
int List(const MessagesCommand& c, std::ostream& out, std::ostream& err) {
    Opened opened;
    bool created = false;
    if (!Open(c, opened, err, created)) return 1;
    Outcome listed = opened.players->Messages().List();
    if (!listed.ok()) {
        err << "chesspuzzle-server messages list: " << listed.error << "\n";
        return 1;
    }
    if (c.json) {
        out << listed.body.dump(2) << "\n";
        return 0;
    }
    out << Pad("GUID", 24) << Pad("SOURCE", 6) << Pad("FOR", 20) << Pad("TYPE", 12) << Pad("PRIORITY", 8)
        << Pad("SEEN", 6) << Pad("CLICKED", 7) << "CLAIMED\n";
    for (const json& m : listed.body) {
        // A null uid marks a message for every player and is shown as "all"; calling get for a
        // string on it would throw. The priority is written with dump, which prints the JSON value
        // whatever its type.
        out << Pad(m["guid"].get<std::string>(), 24) << Pad(m["source"].get<std::string>(), 6)
            << Pad(m["uid"].is_null() ? std::string("all") : m["uid"].get<std::string>(), 20)
            << Pad(m["type"].get<std::string>(), 12) << Pad(m["priority"].dump(), 8)
            << Pad(std::to_string(m["seen"].get<int64_t>()), 6)
            << Pad(std::to_string(m["clicked"].get<int64_t>()), 7) << m["claimed"].get<int64_t>() << "\n";
    }
    return 0;
}

int Records(const MessagesCommand& c, std::ostream& out, std::ostream& err) {
    Opened opened;
    bool created = false;
    if (!Open(c, opened, err, created)) return 1;
    Outcome records = opened.players->Messages().Records(c.guid);
    if (!records.ok()) {
        err << "chesspuzzle-server messages records: " << records.error << "\n";
        return 1;
    }
    // This comes before the empty test, so a script that asks for JSON gets the empty result as
    // JSON and not a sentence.
    if (c.json) {
        out << records.body.dump(2) << "\n";
        return 0;
    }
    if (records.body.empty()) {
        out << "no player has seen or used message " << c.guid << " yet\n";
        return 0;
    }
    out << Pad("UID", 40) << Pad("SEEN", 6) << Pad("CLICKED", 7) << "REWARD CLAIMED\n";
    for (const json& r : records.body) {
        out << Pad(r["uid"].get<std::string>(), 40) << Pad(std::to_string(r["seen"].get<int64_t>()), 6)
            << Pad(std::to_string(r["clicked"].get<int64_t>()), 7)
            << (r["rewardClaimed"].get<bool>() ? "yes" : "no") << "\n";
    }
    return 0;
}

// Any refusal gives code 1, including an id the service does not accept. The current time goes
// along with the removal.
int Remove(const MessagesCommand& c, std::ostream& out, std::ostream& err) {
    Opened opened;
    bool created = false;
    if (!Open(c, opened, err, created)) return 1;
    Outcome removed = opened.players->Messages().Remove(c.guid, NowMs());
    if (!removed.ok()) {
        err << "chesspuzzle-server messages remove: " << removed.error << "\n";
        return 1;
    }
    out << "removed message " << c.guid
        << " (players' records of it are kept; its reward can no longer be claimed)\n";
    return 0;
}

}  // namespace

// The options are bound to fields of the returned object and of options, so both must outlive
// parsing.
std::shared_ptr<MessagesCommand> AddMessagesCommand(CLI::App& app, ServerOptions& options) {
    auto c = std::make_shared<MessagesCommand>();
    c->options = &options;
    c->messages =
        app.add_subcommand("messages", "Operator messages in the store: add, list, records, remove");
    // Makes the parser insist on exactly one of the sub-commands, which RunMessagesCommand relies
    // on when it picks a handler.
    c->messages->require_subcommand(1);

    c->add = c->messages->add_subcommand("add", "Add a message for one player or for every player");
    c->add->add_option("--uid", c->uid, "The player (UID) who gets the message");
    c->add->add_flag("--all", c->all, "Every player gets the message");
    c->add->add_option("--file", c->file, "The message: a JSON object as in server/messages.json")
        ->required();
    StoreOptions(*c->add, options);

    c->list =
        c->messages->add_subcommand("list", "The messages players get, with how many saw and used each");
    c->list->add_flag("--json", c->json, "Print JSON instead of a table");
    StoreOptions(*c->list, options);

    c->records =
        c->messages->add_subcommand("records", "Each player's seen, clicked and claimed record of a message");
    c->records->add_option("guid", c->guid, "The message's id")->required();
    c->records->add_flag("--json", c->json, "Print JSON instead of a table");
    StoreOptions(*c->records, options);

    c->remove = c->messages->add_subcommand("remove", "Take a stored message off every player's list");
    c->remove->add_option("guid", c->guid, "The message's id")->required();
    StoreOptions(*c->remove, options);
    return c;
}

// At most one branch below applies. The handlers' own codes are returned unchanged.
std::optional<int> RunMessagesCommand(const MessagesCommand& c, std::ostream& out, std::ostream& err) {
    if (!c.messages->parsed()) return std::nullopt;
    if (c.add->parsed()) return Add(c, out, err);
    if (c.list->parsed()) return List(c, out, err);
    if (c.records->parsed()) return Records(c, out, err);
    if (c.remove->parsed()) return Remove(c, out, err);
    // A fallback for when no sub-command was parsed, which the parser's own requirement already
    // rules out.
    return 2;
}

}  // namespace Torvan::Server
