// DuckDB-file registry session and the registry tables.
#include "components/registry/dunvell/duckdb_registry_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "components/registry/dunvell/error_codes.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

namespace tarnwick::registry {

using shared::ApplicationException;
using shared::UserException;

namespace {

// The same tables on every backend. `position` is a double: positions are
// placed between neighbours by halving.
struct RegistryTable {
  const char *name;
  const char *columns;
};
constexpr RegistryTable kTables[] = {
    {"registry_schema", "(version BIGINT NOT NULL)"},
    {"features", R"SQL((
  id UUID PRIMARY KEY,
  project_id VARCHAR NOT NULL,
  name VARCHAR NOT NULL,
  function VARCHAR NOT NULL,
  params JSON,
  status VARCHAR NOT NULL,
  position DOUBLE,
  description VARCHAR,
  meta JSON,
  created_at TIMESTAMP,
  created_by VARCHAR,
  updated_at TIMESTAMP,
  updated_by VARCHAR,
  unnamed_dependencies JSON,
  UNIQUE (project_id, name)
))SQL"},
    {"features_computed", R"SQL((
  id UUID PRIMARY KEY,
  project_id VARCHAR NOT NULL,
  datatype VARCHAR NOT NULL,
  signature VARCHAR,
  dependencies JSON,
  restrictions JSON,
  properties JSON,
  inputs JSON,
  formula VARCHAR
))SQL"},
};

std::string schema_sql() {
  std::string sql;
  for (const RegistryTable &t : kTables) sql += std::string("CREATE TABLE IF NOT EXISTS ") + t.name + " " + t.columns + ";\n";
  return sql;
}

// DuckDB's answer when another process holds the file: "... Conflicting
// lock is held in <program> (PID <n>) by user <name>. See also ...".
constexpr std::string_view kLockHeld = "Conflicting lock is held in ";

bool is_lock_conflict(const std::string &message) {
  return message.find(kLockHeld) != std::string::npos || message.find("Could not set lock on file") != std::string::npos;
}

// "<program> (PID <n>) by user <name>" from DuckDB's message.
std::string lock_holder(const std::string &message) {
  size_t at = message.find(kLockHeld);
  if (at == std::string::npos) return "";
  std::string holder = message.substr(at + kLockHeld.size());
  for (std::string_view end : {". See also", "\n"}) holder = holder.substr(0, holder.find(end));
  while (!holder.empty() && (holder.back() == '.' || holder.back() == ' ')) holder.pop_back();
  return holder;
}

// Opens the file, trying again while another process holds it. Processes
// that have waited longer try more often (a pause of 60 ms shrinking to
// 10 ms over the first 3 s, with a random part so that they do not retry in
// step): the file goes to them first more often than not, which keeps the
// longest wait near the number of waiters times a holder's turn.
std::shared_ptr<db::Database> open_waiting(const db::ConnectionOptions &options) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + registry_lock_wait();
  const auto start = clock::now();
  std::minstd_rand jitter(static_cast<unsigned>(start.time_since_epoch().count()) ^
                          static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
  for (;;) {
    try {
      return db::open_shared_database(options);
    } catch (const db::DatabaseError &e) {
      const std::string message = e.what();
      if (!is_lock_conflict(message)) throw;
      const auto now = clock::now();
      if (now >= deadline) {
        const std::string holder = lock_holder(message);
        throw UserException(codes::kRegistryBusy,
                            "registry busy: the registry file '" + options.path + "' is held by " +
                                (holder.empty() ? std::string("another process") : holder) + "; waited " +
                                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(registry_lock_wait()).count()) +
                                " ms (set " + kRegistryLockWaitSetting + " to wait longer)");
      }
      const int64_t waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
      const int64_t pause = std::max<int64_t>(10, 60 - waited / 60);
      const auto sleep = std::chrono::milliseconds(pause * 3 / 4 + static_cast<int64_t>(jitter() % (pause / 2 + 1)));
      std::this_thread::sleep_for(std::min<clock::duration>(sleep, deadline - now));
    }
  }
}

RegistryDatabaseError translate(const db::DatabaseError &e) {
  return RegistryDatabaseError(e.what(), e.is_constraint() ? RegistryDatabaseError::Kind::Constraint
                                                           : RegistryDatabaseError::Kind::Other);
}

}  // namespace

std::chrono::milliseconds registry_lock_wait() {
  const char *text = std::getenv(kRegistryLockWaitSetting);
  if (!text || !*text) return kRegistryLockWaitDefault;
  char *end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(seconds >= 0) || seconds > 86400)
    throw UserException(codes::kRegistryOptionInvalid, std::string(kRegistryLockWaitSetting) +
                                                           " must be a number of seconds from 0 to 86400, not '" +
                                                           text + "'");
  return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

std::shared_ptr<DuckDbRegistrySession> DuckDbRegistrySession::open(const std::string &path) {
  const bool in_memory = path.empty() || path == ":memory:";
  std::error_code ec;
  const bool created = !in_memory && !std::filesystem::exists(path, ec);
  // An existing file is opened at the session's first statement (and its
  // schema checked then): a process holds it only while it works. An
  // in-memory registry is made there too: most requests read no stored
  // feature, and making one costs far more than translating a query.
  if (in_memory) return std::make_shared<DuckDbRegistrySession>(nullptr, ":memory:");
  if (!created) return std::make_shared<DuckDbRegistrySession>(nullptr, path);
  // A new file is made under a name of its own and linked into place only
  // once its tables are written and checkpointed: another process making or
  // opening the same file meanwhile never sees one half made (DuckDB refuses
  // a file without its header as "not a valid DuckDB database file").
  bool made_here = false;
  std::random_device seed;
  const std::string staging = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(seed());
  auto drop_staging = [&staging] {
    std::error_code ignored;
    std::filesystem::remove(staging, ignored);
    std::filesystem::remove(staging + ".wal", ignored);
  };
  try {
    std::shared_ptr<db::Database> database;
    try {
      db::ConnectionOptions options;
      options.path = staging;
      options.threads = 1;
      // Registry rows are a handful per request: small blocks keep the file
      // small (the size is fixed when the file is made).
      options.block_size = kRegistryBlockSize;
      database = open_waiting(options);
    } catch (const db::DatabaseError &e) {
      throw ApplicationException(codes::kDatabaseConnectionFailed,
                                 "Could not open the registry database '" + path + "': " + e.what());
    }
    // Owner-only, like its key file: DuckDB makes the file with the umask's mode.
    ::chmod(staging.c_str(), S_IRUSR | S_IWUSR);
    {
      DuckDbRegistrySession made(std::move(database), staging);
      made.connection().execute("CHECKPOINT");
      made.release();
    }
    if (::link(staging.c_str(), path.c_str()) == 0) {
      made_here = true;
    } else {
      const int error = errno;
      // EEXIST: another process made the file first, and it is whole; a
      // file system without hard links takes a rename instead.
      if (error != EEXIST) {
        if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS)
          throw ApplicationException(codes::kDatabaseConnectionFailed, "Could not make the registry database '" +
                                                                           path + "': " + std::strerror(error));
        if (!std::filesystem::exists(path, ec)) {
          if (::rename(staging.c_str(), path.c_str()) != 0)
            throw ApplicationException(codes::kDatabaseConnectionFailed, "Could not make the registry database '" +
                                                                             path + "': " + std::strerror(errno));
          made_here = true;
        }
      }
    }
  } catch (...) {
    drop_staging();
    throw;
  }
  drop_staging();
  // Made: the file is opened at the session's first statement, as an
  // existing one is; the tables of a file made here need no check.
  auto session = std::make_shared<DuckDbRegistrySession>(nullptr, path);
  session->schema_checked_ = made_here;
  return session;
}

std::shared_ptr<DuckDbRegistrySession> DuckDbRegistrySession::open_beside(const DuckDbRegistrySession &other) {
  auto session = std::make_shared<DuckDbRegistrySession>(other.database_, other.path_);
  // Both sessions see the one private database, whichever makes it first.
  session->memory_ = other.memory_;
  return session;
}

DuckDbRegistrySession::DuckDbRegistrySession(std::shared_ptr<db::Database> database, std::string path)
    : database_(std::move(database)), path_(std::move(path)) {
  if (in_memory()) {
    memory_ = std::make_shared<MemoryDatabase>();
    memory_->database = database_;
  }
}

std::shared_ptr<db::Database> DuckDbRegistrySession::open_database() {
  // Registry statements read or write a handful of rows: one thread runs
  // them, and starting DuckDB's workers is most of what an open costs.
  if (!memory_) return open_waiting(db::ConnectionOptions{.path = path_, .threads = 1});
  std::lock_guard lock(memory_->mutex);
  if (!memory_->database) memory_->database = open_waiting(db::ConnectionOptions{.path = ":memory:", .threads = 1});
  return memory_->database;
}

bool DuckDbRegistrySession::opened() const {
  return database_ != nullptr || (memory_ && memory_->database != nullptr);
}

DuckDbRegistrySession::~DuckDbRegistrySession() {
  try {
    rollback();
  } catch (...) {
  }
}

db::Connection &DuckDbRegistrySession::connection() {
  if (con_) return *con_;
  if (!database_) {
    try {
      database_ = open_database();
    } catch (const db::DatabaseError &e) {
      throw ApplicationException(codes::kDatabaseConnectionFailed,
                                 "Could not open the registry database '" + path_ + "': " + e.what());
    }
  }
  con_ = std::make_unique<db::Connection>(database_);
  try {
    // Registry statements read or write a handful of rows: running each on
    // one thread saves the hand-over to DuckDB's worker threads.
    con_->execute("SET threads = 1");
    // A checkpoint on every close (every request) both costs most of the
    // time a process holds the file and leaves a row group per write: the
    // writes gather in the log instead, checkpointed once it passes 1 MB.
    if (!in_memory()) con_->execute("PRAGMA disable_checkpoint_on_shutdown; SET wal_autocheckpoint = '1MB'");
    if (!schema_checked_) ensure_schema();
  } catch (...) {
    con_.reset();
    database_.reset();
    throw;
  }
  schema_checked_ = true;
  return *con_;
}

void DuckDbRegistrySession::release() {
  if (in_memory() || in_transaction()) return;
  const bool held = con_ != nullptr;
  con_.reset();
  database_.reset();
  // The write-ahead log holds the rows as the file does: owner-only too.
  if (held) ::chmod((path_ + ".wal").c_str(), S_IRUSR | S_IWUSR);
}

// Creates the tables of a new file and refuses a file of a newer engine.
// A file made by this engine has them: that is one read, under no lock, so
// that a session's first statement never waits for another session of this
// process in the middle of its write.
void DuckDbRegistrySession::ensure_schema() {
  db::Connection &con = *con_;
  try {
    const bool tables = con.query("SELECT count(*) FROM duckdb_tables() WHERE database_name = current_database() "
                                  "AND table_name IN ('registry_schema', 'features', 'features_computed')",
                                  {})
                            .rows.at(0)
                            .at(0)
                            .as_int() == 3;
    if (!tables) {
      std::unique_lock<std::timed_mutex> lock(database_->write_mutex(), kRegistryWriteWait);
      if (!lock.owns_lock())
        throw RegistryDatabaseError("the registry database '" + path_ + "' is held by another writer of this process");
      con.begin();
      try {
        con.execute(schema_sql());
        if (con.query("SELECT count(*) FROM registry_schema", {}).rows.at(0).at(0).as_int() == 0)
          con.query("INSERT INTO registry_schema VALUES (?)", {Value(kRegistrySchemaVersion)});
        con.commit();
      } catch (...) {
        con.rollback();
        throw;
      }
    }
    const Value version = con.query("SELECT max(version) FROM registry_schema", {}).rows.at(0).at(0);
    if (!version.is_null() && version.as_int() > kRegistrySchemaVersion)
      throw ApplicationException(codes::kRegistrySchemaVersionUnsupported,
                                 "The registry database '" + path_ + "' has schema version " +
                                     std::to_string(version.as_int()) + "; this engine reads up to version " +
                                     std::to_string(kRegistrySchemaVersion));
  } catch (const db::DatabaseError &e) {
    throw ApplicationException(codes::kDatabaseConnectionFailed,
                               "Could not prepare the registry database '" + path_ + "': " + e.what());
  }
}

void DuckDbRegistrySession::begin() {
  if (in_transaction()) return;
  db::Connection &con = connection();
  std::unique_lock<std::timed_mutex> lock(database_->write_mutex(), kRegistryWriteWait);
  if (!lock.owns_lock())
    throw RegistryDatabaseError("the registry database '" + path_ + "' is held by another writer of this process");
  try {
    con.begin();
  } catch (const db::DatabaseError &e) {
    throw translate(e);
  }
  write_lock_ = std::move(lock);
}

void DuckDbRegistrySession::commit() {
  if (!in_transaction()) return;
  {
    struct Release {
      std::unique_lock<std::timed_mutex> &lock;
      ~Release() {
        if (lock.owns_lock()) lock.unlock();
      }
    } release{write_lock_};
    try {
      con_->commit();
    } catch (const db::DatabaseError &e) {
      throw translate(e);
    }
    compact_if_fragmented();
  }
  // The write is done: other processes may have the file.
  release();
}

void DuckDbRegistrySession::compact_if_fragmented() {
  if (in_memory()) return;
  // Counting row groups costs more than the write itself: a small file is
  // left as it is.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path_, ec);
  if (ec || size < kRegistryCompactionFileSize) return;
  // The rows are kept either way: a compaction that fails is rolled back
  // and tried again after a later write.
  db::Connection &con = *con_;
  try {
    for (const RegistryTable &t : kTables) {
      // A full row group holds 122,880 rows: a large table needs its groups.
      db::QueryResult groups = con.query(std::string("SELECT count(DISTINCT row_group_id), (SELECT count(*) FROM ") +
                                         t.name + ") FROM pragma_storage_info('" + t.name + "')");
      if (groups.rows.empty()) continue;
      const int64_t needed = (groups.rows[0][1].as_int() + 122879) / 122880;
      if (groups.rows[0][0].as_int() <= kRegistryRowGroupsBeforeCompaction + 2 * needed) continue;
      const std::string name = t.name, fresh = name + "_compacted";
      con.begin();
      try {
        con.execute("CREATE TABLE " + fresh + " " + t.columns + ";\nINSERT INTO " + fresh + " SELECT * FROM " + name +
                    ";\nDROP TABLE " + name + ";\nALTER TABLE " + fresh + " RENAME TO " + name + ";");
        con.commit();
      } catch (...) {
        con.rollback();
        throw;
      }
    }
  } catch (const std::exception &e) {
    shared::log::get_logger("registry.duckdb")
        .warning("Registry compaction failed", {{"path", Value(path_)}, {"error", Value(std::string(e.what()))}});
  }
}

void DuckDbRegistrySession::rollback() {
  if (!con_) return;
  {
    struct Release {
      std::unique_lock<std::timed_mutex> &lock;
      ~Release() {
        if (lock.owns_lock()) lock.unlock();
      }
    } release{write_lock_};
    try {
      con_->rollback();
    } catch (const db::DatabaseError &e) {
      throw translate(e);
    }
  }
  release();
}

Rows DuckDbRegistrySession::execute(const std::string &sql, const std::vector<Value> &params) {
  try {
    db::QueryResult r = connection().query(sql, params);
    return Rows{std::move(r.columns), std::move(r.rows)};
  } catch (const db::DatabaseError &e) {
    throw translate(e);
  }
}

void DuckDbRegistrySession::append_rows(const std::string &table, const std::vector<Row> &rows) {
  if (rows.empty()) return;
  try {
    connection().append_rows("main", table, rows);
  } catch (const db::DatabaseError &e) {
    throw translate(e);
  }
}

std::string DuckDbRegistrySession::default_key_file() const {
  if (in_memory()) return "";
  return path_ + ".key";
}

std::optional<Value> DuckDbRegistrySession::get_attr(std::string_view name) const {
  if (name == "path") return Value(path_);
  if (name == "dialect") return Value(dialect());
  return std::nullopt;
}

}  // namespace tarnwick::registry
