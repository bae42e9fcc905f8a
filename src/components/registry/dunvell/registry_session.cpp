// Reads shared by every registry session backend.
#include "components/registry/dunvell/registry_session.h"

namespace tarnwick::registry {

// Builds the shared reads and the fallback insert on execute() alone, so they follow each
// backend's own transaction and error rules. Finding a second row requires the whole result, so
// callers should keep the query narrow.
std::optional<Row> RegistrySession::one_or_none(const std::string &sql, const std::vector<Value> &params) {
  Rows r = execute(sql, params);
  if (r.rows.empty()) return std::nullopt;
  if (r.rows.size() > 1)
    throw RegistryDatabaseError("Multiple rows were found when one or none was required",
                                RegistryDatabaseError::Kind::MultipleRows);
  return std::move(r.rows[0]);
}

// Further rows are ignored here, unlike in one_or_none.
Value RegistrySession::scalar(const std::string &sql, const std::vector<Value> &params) {
  Rows r = execute(sql, params);
  if (r.rows.empty() || r.rows[0].empty()) return Value();
  return r.rows[0][0];
}

void RegistrySession::append_rows(const std::string &table, const std::vector<Row> &rows) {
  // This also protects front() below. The first row sets the placeholder count: three cells give
  // "VALUES (?, ?, ?)".
  if (rows.empty()) return;
  std::string sql = "INSERT INTO " + table + " VALUES (";
  for (size_t i = 0; i < rows.front().size(); ++i) sql += i ? ", ?" : "?";
  sql += ")";
  for (const Row &row : rows) execute(sql, row);
}

}  // namespace tarnwick::registry
