#include "server/store/Store.h"

#include <cstdlib>

#include "server/store/postgres/PgStore.h"
#include "server/store/sqlite/SqliteStore.h"

namespace Torvan::Server {

namespace {

const SqlValue& Cell(const std::vector<std::vector<SqlValue>>& rows, size_t row, size_t column) {
    if (row >= rows.size() || column >= rows[row].size()) throw SqlError("no such row or column in a result");
    return rows[row][column];
}

}  // namespace

int64_t SqlRows::Int(size_t row, size_t column) const {
    const SqlValue& value = Cell(_rows, row, column);
    if (auto* i = std::get_if<int64_t>(&value)) return *i;
    if (auto* d = std::get_if<double>(&value)) return static_cast<int64_t>(*d);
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

std::unique_ptr<Store> OpenStore(const std::string& store, int poolSize, std::string& error) {
    if (store.rfind("postgresql://", 0) == 0 || store.rfind("postgres://", 0) == 0) {
        return OpenPgStore(store, poolSize, error);
    }
    std::string path = store;
    if (path.rfind("sqlite:", 0) == 0) path = path.substr(7);
    if (path == ":memory:") path.clear();
    return OpenSqliteStore(path, poolSize, error);
}

}  // namespace Torvan::Server
