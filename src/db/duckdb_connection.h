// Embedded DuckDB through its C API: an owning connection that runs SQL and
// reads results as rows of host values.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/value.h"

namespace tarnwick::db {

// Raised for every failure reported by DuckDB; carries DuckDB's own message.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct QueryResult {
  std::vector<std::string> columns;
  std::vector<std::string> column_types;  // DuckDB's type names, e.g. "DECIMAL(18,3)"
  std::vector<std::vector<shared::Value>> rows;
};

struct ConnectionOptions {
  // ":memory:" or a database file path.
  std::string path = ":memory:";
  // Locked down: no file, network or extension access, and the configuration
  // cannot be changed back from SQL. Used for every statement derived from
  // user text.
  bool locked_down = false;
  bool read_only = false;
};

class Connection {
 public:
  explicit Connection(const ConnectionOptions &options = {});
  ~Connection();
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;
  Connection(Connection &&) noexcept;
  Connection &operator=(Connection &&) noexcept;

  // Runs one or more statements; returns the result of the last one.
  QueryResult query(const std::string &sql);
  // Runs statements whose result is not needed.
  void execute(const std::string &sql) { query(sql); }

  bool locked_down() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string duckdb_library_version();

}  // namespace tarnwick::db
