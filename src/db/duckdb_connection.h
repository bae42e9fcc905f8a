// Embedded DuckDB through its C API: an owning connection that runs SQL and
// reads results as rows of host values.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/value.h"

namespace tarnwick::db {

// What kind of failure DuckDB reported: a violated constraint (a duplicate
// key, a NOT NULL column left empty) or anything else.
enum class DatabaseErrorKind { Other, Constraint };

// Raised for every failure reported by DuckDB; carries DuckDB's own message.
class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string &message, DatabaseErrorKind kind = DatabaseErrorKind::Other)
      : std::runtime_error(message), kind_(kind) {}
  DatabaseErrorKind kind() const { return kind_; }
  bool is_constraint() const { return kind_ == DatabaseErrorKind::Constraint; }

 private:
  DatabaseErrorKind kind_;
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
  // Worker threads of the database; 0 keeps DuckDB's default (one per core).
  // Starting those threads is most of what opening a small in-memory
  // database costs.
  int threads = 0;
  // Block size in bytes of a file that the opening creates (a power of two
  // from 16 KiB); 0 keeps DuckDB's default. An existing file keeps its own.
  uint64_t block_size = 0;
};

// One open DuckDB database. Several connections may share it; a database
// file should be opened once per process (DuckDB locks the file against
// other processes, and two handles in one process would not see each
// other's writes): `open_shared_database` keeps that rule.
class Database {
 public:
  explicit Database(const ConnectionOptions &options);
  ~Database();
  Database(const Database &) = delete;
  Database &operator=(const Database &) = delete;

  const ConnectionOptions &options() const { return options_; }
  // Held by writers of the database that must not interleave their
  // transactions (DuckDB's optimistic concurrency would answer the second
  // writer with a conflict).
  std::timed_mutex &write_mutex() { return write_mutex_; }
  void *handle() const { return handle_; }

 private:
  ConnectionOptions options_;
  void *handle_ = nullptr;
  std::timed_mutex write_mutex_;
};

// The process's one handle on the database file `options.path` (found by
// its absolute path), opened on first use and closed with its last user.
// ":memory:" always gives a new private database.
std::shared_ptr<Database> open_shared_database(const ConnectionOptions &options);

class Connection {
 public:
  explicit Connection(const ConnectionOptions &options = {});
  // A connection on an open database.
  explicit Connection(std::shared_ptr<Database> database);
  ~Connection();
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;
  Connection(Connection &&) noexcept;
  Connection &operator=(Connection &&) noexcept;

  // Runs one or more statements; returns the result of the last one.
  QueryResult query(const std::string &sql);
  // Runs statements whose result is not needed.
  void execute(const std::string &sql) { query(sql); }
  // Runs one statement with its `?` parameters bound, in order, to `params`
  // (null, bool, integer, float, text, UUID, timestamp); values are never
  // spliced into the text. Prepared statements are kept per connection by
  // their text.
  QueryResult query(const std::string &sql, const std::vector<shared::Value> &params);

  // Appends `rows` to the table `schema`.`table` through DuckDB's appender,
  // with no SQL per row: each row holds one value per column of the table,
  // in order, of the kinds `query` binds, or a list of those for a LIST
  // column; the column's type converts a value (and a list's element type
  // each element) as a cast would. All rows or none: a failure raises DatabaseError and
  // leaves the table as it was.
  void append_rows(const std::string &schema, const std::string &table,
                   const std::vector<std::vector<shared::Value>> &rows);

  // Explicit transactions. `rollback` outside a transaction does nothing;
  // a failed `commit` leaves no transaction open.
  void begin();
  void commit();
  void rollback();
  bool in_transaction() const;

  bool locked_down() const;

 private:
  void append_in_transaction(const std::string &schema, const std::string &table,
                             const std::vector<std::vector<shared::Value>> &rows);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string duckdb_library_version();

}  // namespace tarnwick::db
