// The registry session on a DuckDB database file (or a private in-memory
// database). One handle per file per process is shared by all sessions on
// it; a write transaction holds the file's process-wide write lock from
// begin to commit or rollback, so two writers in one process take turns
// instead of failing with a transaction conflict. DuckDB lets one process
// hold a file at a time, so a session holds it only while it works: from
// its first statement to the next commit or rollback (reads outside a
// transaction keep it until then, or until the session ends). Opening a file another process holds is tried
// again until the wait bound of TARNWICK_REGISTRY_LOCK_WAIT (seconds,
// default 10) has passed, then refused with UserException "REGISTRY-BUSY"
// naming the holder. A writer that waits longer than kRegistryWriteWait
// (another writer of this process never ended its transaction) gets
// RegistryDatabaseError instead of waiting for ever.
//
// A file registry is created owner-only (0600), like its key file and its
// write-ahead log. Closing does not checkpoint: the writes gather in the
// log, checkpointed by DuckDB once it passes 1 MB. DuckDB gives every
// checkpointed append its own row group (and block), so after a write a
// file over 1 MB whose tables are spread over too many row groups has them
// rewritten; files of older engines (a checkpoint per request) shrink so.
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
inline constexpr uint64_t kRegistryBlockSize = 16384;
// A table spread over more row groups than this (beyond twice those its
// rows need) is rewritten after a write.
inline constexpr int64_t kRegistryRowGroupsBeforeCompaction = 8;
// Files smaller than this are not looked at for compaction.
inline constexpr uintmax_t kRegistryCompactionFileSize = 1024 * 1024;
inline constexpr const char *kRegistryLockWaitSetting = "TARNWICK_REGISTRY_LOCK_WAIT";
inline constexpr std::chrono::milliseconds kRegistryLockWaitDefault{10000};

// The wait bound for a registry file held by another process, from
// TARNWICK_REGISTRY_LOCK_WAIT (seconds, a decimal number; 0 does not wait);
// a text that is not a number of seconds is refused with UserException
// "REGISTRY-OPTION-INVALID".
std::chrono::milliseconds registry_lock_wait();

class DuckDbRegistrySession : public RegistrySession {
 public:
  // Opens the registry at `path` (":memory:" for one that is not kept),
  // creating its tables on first use. An existing file, or an in-memory
  // registry, is opened (and its schema made or checked) at the first
  // statement. A file that does not open gives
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
  bool in_transaction() const override { return con_ && con_->in_transaction(); }
  Rows execute(const std::string &sql, const std::vector<Value> &params = {}) override;
  std::string dialect() const override { return "duckdb"; }
  // "<registry file>.key" beside the file; none for an in-memory registry.
  std::string default_key_file() const override;
  bool ephemeral() const override { return in_memory(); }
  // Through DuckDB's appender: no statement per row.
  bool appends_in_bulk() const override { return true; }
  void append_rows(const std::string &table, const std::vector<Row> &rows) override;

  const std::string &path() const { return path_; }
  bool in_memory() const { return path_ == ":memory:"; }
  // Whether the database has been opened (a session opens it at its first
  // statement; an in-memory one, or one beside it, keeps it from then on).
  bool opened() const;

  std::string type_name() const override { return "DuckDbRegistrySession"; }
  std::optional<Value> get_attr(std::string_view name) const override;

 private:
  void ensure_schema();
  // Rewrites the tables spread over too many row groups (after a commit).
  void compact_if_fragmented();
  // The connection, opening the file (waiting for another process to let
  // it go) when the session does not hold it.
  db::Connection &connection();
  // Lets the file go outside a transaction; an in-memory database is kept.
  void release();

  // The private database of an in-memory registry, made at the first
  // statement of any session on it.
  struct MemoryDatabase {
    std::mutex mutex;
    std::shared_ptr<db::Database> database;
  };
  std::shared_ptr<db::Database> open_database();

  std::shared_ptr<db::Database> database_;
  std::shared_ptr<MemoryDatabase> memory_;
  std::string path_;
  std::unique_ptr<db::Connection> con_;
  bool schema_checked_ = false;
  std::unique_lock<std::timed_mutex> write_lock_;
};

}  // namespace tarnwick::registry
