// The registry session on a DuckDB database file (or a private in-memory
// database). One handle per file per process is shared by all sessions on
// it; a write transaction holds the file's process-wide write lock from
// begin to commit or rollback, so two writers in one process take turns
// instead of failing with a transaction conflict. Another process holding
// the file makes opening fail with "DATABASE_CONNECTION_FAILED". A writer
// that waits longer than kRegistryWriteWait (another writer never ended its
// transaction) gets RegistryDatabaseError instead of waiting for ever.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "components/registry/dunvell/registry_session.h"
#include "db/duckdb_connection.h"

namespace tarnwick::registry {

// The version of the registry tables that this engine writes.
inline constexpr int64_t kRegistrySchemaVersion = 1;
inline constexpr std::chrono::seconds kRegistryWriteWait{60};

class DuckDbRegistrySession : public RegistrySession {
 public:
  // Opens the registry at `path` (":memory:" for one that is not kept),
  // creating its tables on first use. A file that does not open gives
  // ApplicationException "DATABASE_CONNECTION_FAILED" naming the path; a
  // file written by a newer engine "REGISTRY-SCHEMA-VERSION-UNSUPPORTED".
  static std::shared_ptr<DuckDbRegistrySession> open(const std::string &path);
  // A further session on the same database as `other` (another
  // connection, its own transactions).
  static std::shared_ptr<DuckDbRegistrySession> open_beside(const DuckDbRegistrySession &other);

  explicit DuckDbRegistrySession(std::shared_ptr<db::Database> database, std::string path);
  ~DuckDbRegistrySession() override;

  void begin() override;
  void commit() override;
  void rollback() override;
  bool in_transaction() const override { return con_.in_transaction(); }
  Rows execute(const std::string &sql, const std::vector<Value> &params = {}) override;
  std::string dialect() const override { return "duckdb"; }
  // "<registry file>.key" beside the file; none for an in-memory registry.
  std::string default_key_file() const override;
  bool ephemeral() const override { return in_memory(); }

  const std::string &path() const { return path_; }
  bool in_memory() const { return path_ == ":memory:"; }

  std::string type_name() const override { return "DuckDbRegistrySession"; }
  std::optional<Value> get_attr(std::string_view name) const override;

 private:
  void ensure_schema();

  std::shared_ptr<db::Database> database_;
  std::string path_;
  db::Connection con_;
  std::unique_lock<std::timed_mutex> write_lock_;
};

}  // namespace tarnwick::registry
