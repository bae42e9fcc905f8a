// The database session under a registry store: one transaction at a time,
// statements with bound parameters only, and errors sorted into constraint
// violations and everything else. A backend (a DuckDB file, a PostgreSQL
// server) implements the few virtual operations; the store's logic is
// written once against this interface.
//
// Statements use `?` placeholders and the SQL both backends accept; a
// backend whose driver numbers its placeholders rewrites them itself.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/value.h"

namespace tarnwick::registry {

using shared::Value;
using Row = std::vector<Value>;

struct Rows {
  std::vector<std::string> columns;
  std::vector<Row> rows;
};

// Any failure of the database layer.
class RegistryDatabaseError : public std::runtime_error {
 public:
  // Programming: the statement itself is wrong (an unknown table or column,
  // a syntax error, a missing right).
  enum class Kind { Other, Constraint, Programming, MultipleRows };
  explicit RegistryDatabaseError(const std::string &message, Kind kind = Kind::Other)
      : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }
  bool is_constraint() const { return kind_ == Kind::Constraint; }

 private:
  Kind kind_;
};

class RegistrySession : public shared::HostObject {
 public:
  // Opens a write transaction unless one is open. A write transaction is
  // the only one a session keeps open; it lasts until commit or rollback.
  virtual void begin() = 0;
  virtual void commit() = 0;
  // Discards the open transaction; without one it does nothing.
  virtual void rollback() = 0;
  virtual bool in_transaction() const = 0;
  // Whether the open transaction has failed and takes no further statement
  // before a rollback (a backend whose failed statements end the
  // transaction by themselves never is).
  virtual bool in_failed_transaction() const { return false; }
  // Runs one statement; its `?` placeholders take `params` in order.
  virtual Rows execute(const std::string &sql, const std::vector<Value> &params = {}) = 0;
  // The backend's name ("duckdb", "postgres").
  virtual std::string dialect() const = 0;
  // The key file for credentials at rest that the backend creates on first
  // need when none is configured, or empty when it makes none (a server
  // database then requires a configured key).
  virtual std::string default_key_file() const { return ""; }
  // Whether the database is gone with the process (nothing it holds is kept).
  virtual bool ephemeral() const { return false; }

  // Whether `append_rows` writes its rows without a statement per row: a
  // writer of many rows then takes it instead of one INSERT per row.
  virtual bool appends_in_bulk() const { return false; }
  // Appends `rows` to `table` inside the open transaction; each row holds a
  // value for every column of the table, in the table's order. A failure
  // raises RegistryDatabaseError, and which row failed may not be known;
  // the transaction is then to be rolled back. Without a bulk path of the
  // backend, one INSERT per row.
  virtual void append_rows(const std::string &table, const std::vector<Row> &rows);

  // The one row of the result, none when empty; more than one row raises
  // RegistryDatabaseError with Kind::MultipleRows.
  std::optional<Row> one_or_none(const std::string &sql, const std::vector<Value> &params = {});
  // The first column of the first row, or null when there is no row.
  Value scalar(const std::string &sql, const std::vector<Value> &params = {});

  std::string type_name() const override { return "RegistrySession"; }
};

using RegistrySessionPtr = std::shared_ptr<RegistrySession>;

}  // namespace tarnwick::registry
