/*
 * Turns a store address into an open store and reads result cells as the type the caller asks for.
 * Added engines sit in one process-wide table behind a mutex; an address that none of them matches
 * falls through to the built-in SQLite engine. An engine must therefore be added before an address
 * of its own is opened.
 */
#include "server/store/Store.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "server/store/sqlite/SqliteStore.h"

namespace Torvan::Server {

namespace {

struct Engines {
    std::mutex mutex;
    std::vector<std::pair<std::string, StoreEngine>> byScheme;
};

// Built on first use, so an engine can be added even while other static objects are still being
// constructed.
Engines& AddedEngines() {
    static Engines engines;
    return engines;
}

const SqlValue& Cell(const std::vector<std::vector<SqlValue>>& rows, size_t row, size_t column) {
    if (row >= rows.size() || column >= rows[row].size()) throw SqlError("no such row or column in a result");
    return rows[row][column];
}

}  // namespace

int64_t SqlRows::Int(size_t row, size_t column) const {
    const SqlValue& value = Cell(_rows, row, column);
    if (auto* i = std::get_if<int64_t>(&value)) return *i;
    if (auto* d = std::get_if<double>(&value)) return static_cast<int64_t>(*d);
    // The PostgreSQL engine delivers each non-null cell as text, so numbers are parsed here: "42"
    // gives 42, text without a leading number gives 0, as NULL does.
    if (auto* s = std::get_if<std::string>(&value)) return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

double SqlRows::Double(size_t row, size_t column) const {
    const SqlValue& value = Cell(_rows, row, column);
    if (auto* d = std::get_if<double>(&value)) return *d;
    if (auto* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
    if (auto* s = std::get_if<std::string>(&value)) return std::strtod(s->c_str(), nullptr);
    return 0;
}

std::string SqlRows::Text(size_t row, size_t column) const {
    const SqlValue& value = Cell(_rows, row, column);
    if (auto* s = std::get_if<std::string>(&value)) return *s;
    if (auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&value)) return std::to_string(*d);
    return {};
}

bool SqlRows::IsNull(size_t row, size_t column) const {
    return std::holds_alternative<std::nullptr_t>(Cell(_rows, row, column));
}

void AddStoreEngine(std::string scheme, StoreEngine open) {
    Engines& engines = AddedEngines();
    std::lock_guard lock(engines.mutex);
    for (auto& [known, engine] : engines.byScheme) {
        if (known == scheme) {
            // Adding a scheme again replaces its engine.
            engine = open;
            return;
        }
    }
    engines.byScheme.emplace_back(std::move(scheme), open);
}

Common::Result<std::unique_ptr<Store>> OpenStore(const std::string& store, int poolSize) {
    StoreEngine engine = nullptr;
    {
        Engines& engines = AddedEngines();
        std::lock_guard lock(engines.mutex);
        for (const auto& [scheme, open] : engines.byScheme) {
            if (store.rfind(scheme, 0) == 0) engine = open;
        }
    }
    // Called after the lock is released, so a slow connect does not hold up other users of the
    // table.
    if (engine) return engine(store, poolSize);
    // An engine's address this program has no engine for is refused, not taken for a file name.
    const size_t scheme = store.find("://");
    if (scheme != std::string::npos && scheme > 0 &&
        store.find_first_not_of("abcdefghijklmnopqrstuvwxyz+.-") == scheme) {
        return Common::Fail("this program has no store for " + store.substr(0, scheme + 3) + " addresses");
    }
    std::string path = store;
    if (path.rfind("sqlite:", 0) == 0) path = path.substr(7);
    // An empty path stands for the in-memory database, so "sqlite::memory:" ends up here as "".
    if (path == ":memory:") path.clear();
    return OpenSqliteStore(path, poolSize);
}

}  // namespace Torvan::Server
